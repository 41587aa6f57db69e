// Notifications: what the notify command makes of the page's values, when it shows nothing, and the way a click
// takes back to the main page.

#include <gtest/gtest.h>

#include <thread>

#include "fakes/page.h"
#include "fenster/fenster.h"
#include "meldung/toast_id.h"
#include "meldung/meldung.h"
#include "meldung/notifier.h"
#include "sprache/sprache.h"

namespace vk {
namespace {

using fakes::send_command;
using nlohmann::json;

// With a multibyte piece, the byte length is times multiplied by the piece's size, which the
// byte-limit rows depend on.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct Notify : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
    (void)meldung::toast_app_id.set(meldung::choose_toast_app_id());
    // The click tests below rely on this to turn t.notifier.click into queued targets and window
    // calls.
    meldung::listen_for_clicks(t.notifier, t.app.wartend);
  }

  // The notification that a notify command with these arguments puts on screen.
  meldung::Meldung shown_for(json args) {
    // The fixture's notifier keeps every earlier notification, so counting before and after picks
    // out the one this command added.
    const auto before = t.notifier.shown().size();
    const auto answer = send_command(t, "main", "notify", std::move(args));
    EXPECT_EQ(answer.ok, json(true)) << answer.error.value_or("");
    const auto shown = t.notifier.shown();
    // Returns an empty Meldung after recording the failure, so a table loop goes on and reports
    // its remaining rows.
    if (shown.size() != before + 1) {
      ADD_FAILURE() << "no notification shown";
      return {};
    }
    return shown.back().meldung;
  }

  fakes::TestApp t;
};

// A target is kept only if it starts with one slash, not two, and is at most 200 bytes. Anything
// else, including null or a missing key, becomes "/".
TEST_F(Notify, TargetIsKeptOnlyWhenItIsAnInAppPathOfAtMost200Bytes) {
  // One slash plus 199 letters is exactly 200 bytes, the longest target that is kept.
  const std::string longest = "/" + repeat("a", 199);
  const struct {
    json target;
    std::string expected;
    const char* why;
  } rows[] = {
      {"/partien/12", "/partien/12", "an in-app path"},
      {"/", "/", "the start page"},
      {longest, longest, "exactly 200 bytes"},
      {longest + "a", "/", "201 bytes"},
      {"/" + repeat("\xC3\xA4", 100), "/", "101 characters but 201 bytes"},
      {"//evil.example/x", "/", "another host"},
      {"partien/12", "/", "no leading slash"},
      {"https://evil.example/", "/", "an address"},
      {"", "/", "empty"},
      {nullptr, "/", "null counts as missing"},
      {"/x\n\\y", "/x\n\\y", "nothing else is checked here; the page tests the path again"},
  };
  // The last row shows the check stops at prefix and length: a newline and a backslash pass
  // through untouched.
  for (const auto& row : rows) {
    EXPECT_EQ(shown_for({{"title", "t"}, {"text", "x"}, {"target", row.target}}).target, row.expected) << row.why;
  }
  // A table row always carries the target key, so the case with no key at all is sent separately.
  EXPECT_EQ(shown_for({{"title", "t"}, {"text", "x"}}).target, "/") << "missing";
}

// Title and text are cut at 100 and 300 UTF-8 characters. So 301 four-byte characters become 300,
// which is 1200 bytes and still kept whole.
TEST_F(Notify, TitleAndTextAreCutByCharactersAndOtherwiseLeftAlone) {
  const struct {
    std::string title, text;
    std::string expected_title, expected_text;
    const char* why;
  } rows[] = {
      {repeat("t", 150), repeat("x", 400), repeat("t", 100), repeat("x", 300), "too long"},
      {repeat("t", 100), repeat("x", 300), repeat("t", 100), repeat("x", 300), "exactly at the limits"},
      {repeat("\xC3\xA4", 150), repeat("\xF0\x9F\x90\xB4", 301), repeat("\xC3\xA4", 100),
       repeat("\xF0\x9F\x90\xB4", 300), "characters, not bytes"},
      {"  Zug\t", " <b>e4</b> & d5\n", "  Zug\t", " <b>e4</b> & d5\n", "no trimming, no removal"},
      {"", "", "", "", "empty"},
  };
  for (const auto& row : rows) {
    // A fixed "/" target keeps the target rule out of these rows.
    const auto meldung = shown_for({{"title", row.title}, {"text", row.text}, {"target", "/"}});
    EXPECT_EQ(meldung.title, row.expected_title) << row.why;
    EXPECT_EQ(meldung.text, row.expected_text) << row.why;
  }
}

TEST_F(Notify, SenderIsTheProductUnderTheApplicationId) {
  const auto meldung = shown_for({{"title", "veldaKorrin"}, {"text", "Anna zog e4"}, {"target", "/partien/1"}});
  EXPECT_EQ(meldung.app_name, "veldaKorrin");
  // desktop_entry must equal the same id the fixture set, so the sender matches the application
  // id.
  EXPECT_EQ(meldung.desktop_entry, meldung::choose_toast_app_id());
}

// A server may drop an action without a label and then report no click, so the click carries the tray's "open" text
// in the language the page last set, and the notification the program's icon.
TEST_F(Notify, TheClickGoesOutNamedInTheShellLanguageBesideTheProgramsIcon) {
  // language_index is global, so it is saved here and put back at the end.
  const auto saved = sprache::language_index.load();
  const struct {
    const char* lang;
    const char* label;
  } rows[] = {{"de", "Öffnen"}, {"fr-CA", "Ouvrir"}, {"ru", "Открыть"}, {"en", "Open"}};
  for (const auto& row : rows) {
    ASSERT_TRUE(send_command(t, "main", "set_language", {{"lang", row.lang}}).ok) << row.lang;
    const auto meldung = shown_for({{"title", "t"}, {"text", "x"}, {"target", "/partien/4711"}});
    // The actions are the "default" key followed by the localised open label. fr-CA gets the
    // French label, so a region suffix does not have to match exactly.
    EXPECT_EQ(meldung::actions_of(meldung), (std::vector<std::string>{"default", row.label})) << row.lang;
    EXPECT_EQ(meldung.icon, meldung::choose_toast_app_id()) << row.lang;
  }
  sprache::language_index = saved;
}

// notify_as with no id or an empty id returns false and shows nothing. A notifier that refuses
// makes the command answer ok false rather than an error.
TEST_F(Notify, ShowsNothingWithoutAnApplicationIdAndAnswersFalseWhenRefused) {
  EXPECT_FALSE(meldung::notify_as(t.notifier, t.context, t.app.orte, std::nullopt, "t", "x", "/"));
  EXPECT_FALSE(meldung::notify_as(t.notifier, t.context, t.app.orte, "", "t", "x", "/"));
  EXPECT_TRUE(t.notifier.shown().empty()) << "no id, no notification";

  // accepts is the fake notifier's switch for refusing a notification.
  t.notifier.accepts = false;
  EXPECT_EQ(send_command(t, "main", "notify", {{"title", "t"}, {"text", "x"}}).ok, json(false));
}

TEST_F(Notify, ArgumentsAreTakenByKey) {
  const auto missing = send_command(t, "main", "notify", {{"text", "x"}});
  ASSERT_TRUE(missing.error);
  // Each word only has to appear somewhere in the error, so the wording around it may vary.
  for (const char* word : {"`title`", "notify", "missing required key title"}) {
    EXPECT_NE(missing.error->find(word), std::string::npos) << *missing.error << " lacks " << word;
  }
  const auto mistyped = send_command(t, "main", "notify", {{"title", "t"}, {"text", "x"}, {"target", 5}});
  ASSERT_TRUE(mistyped.error);
  // A number given for target is reported by key name, and neither bad call shows a notification.
  EXPECT_NE(mistyped.error->find("`target`"), std::string::npos) << *mistyped.error;
  EXPECT_TRUE(t.notifier.shown().empty());
}

TEST_F(Notify, EveryClickQueuesItsTargetBringsTheMainWindowForwardAndPings) {
  // Hiding main first means every valid click must bring it forward again. Three notifications,
  // two sharing a target, check both order and duplicates.
  t.windows.hide("main");
  ASSERT_EQ(send_command(t, "main", "notify", {{"title", "t"}, {"text", "a"}, {"target", "/partien/12"}}).ok,
            json(true));
  ASSERT_EQ(send_command(t, "main", "notify", {{"title", "t"}, {"text", "b"}, {"target", "/partien/12"}}).ok,
            json(true));
  ASSERT_EQ(send_command(t, "main", "notify", {{"title", "t"}, {"text", "c"}, {"target", "/nachrichten"}}).ok,
            json(true));
  const auto shown = t.notifier.shown();
  ASSERT_EQ(shown.size(), 3u);
  auto& main_window = *t.windows.find("main");
  // Clearing drops the calls recorded while the window was built and hidden, leaving only what the
  // clicks cause.
  main_window.calls.clear();

  // The server reports clicks on a thread of its own.
  std::thread server([&] {
    // Clicks arrive in a different order from the showing order. Id 4711 belongs to no shown
    // notification and must change nothing.
    t.notifier.click(shown[0].id);
    t.notifier.click(shown[2].id);
    t.notifier.click(shown[1].id);
    t.notifier.click(4711);  // not one of ours
  });
  server.join();
  // Clicks reported on the server thread reach the window only once the main thread's pending work
  // runs.
  t.main_thread.run_pending();

  EXPECT_TRUE(main_window.visible);
  // Three valid clicks give three unminimise, show, focus triples; the unknown id adds none.
  EXPECT_EQ(main_window.calls, (std::vector<std::string>{"unminimise", "show", "focus", "unminimise", "show", "focus",
                                                          "unminimise", "show", "focus"}));
  // Each valid click also runs the ping script in the page once.
  EXPECT_EQ(std::ranges::count(main_window.scripts, "window.__vkShellPing && window.__vkShellPing('click')"), 3);
  // Targets come back in click order with duplicates kept, and taking them empties the queue, as
  // the second take shows.
  EXPECT_EQ(send_command(t, "main", "take_notification_clicks").ok,
            json({"/partien/12", "/nachrichten", "/partien/12"}))
      << "equal targets twice, in click order";
  EXPECT_EQ(send_command(t, "main", "take_notification_clicks").ok, json::array());
}

// A click does not forget its notification, so it can be clicked twice. Only close forgets it, and
// the click after close adds nothing.
TEST_F(Notify, ANotificationThatStaysCanBeClickedAgainUntilItCloses) {
  ASSERT_EQ(send_command(t, "main", "notify", {{"title", "t"}, {"text", "a"}, {"target", "/turniere"}}).ok, json(true));
  const auto id = t.notifier.shown().back().id;
  t.notifier.click(id);
  t.notifier.click(id);
  t.notifier.close(id);
  t.notifier.click(id);
  t.main_thread.run_pending();
  EXPECT_EQ(send_command(t, "main", "take_notification_clicks").ok, json({"/turniere", "/turniere"}));
}

// Remembering max_entries plus ten ids pushes out the ten oldest, ids 1 to 10, leaving 11 as the
// oldest.
TEST(Klickziele, ForgetsClosedAndOldestEntriesAndTakesBackReusedIds) {
  meldung::Klickziele ziele;
  for (std::uint32_t id = 1; id <= meldung::Klickziele::max_entries + 10; ++id) ziele.remember(id, "/" + std::to_string(id));
  EXPECT_EQ(ziele.size(), meldung::Klickziele::max_entries);
  EXPECT_EQ(ziele.clicked(10), std::nullopt) << "the oldest went first";
  EXPECT_EQ(ziele.clicked(11), "/11");
  // Closing 11 drops it. Remembering 12 again replaces its target in place instead of adding a
  // second entry, so the size ends one below the maximum.
  ziele.closed(11);
  EXPECT_EQ(ziele.clicked(11), std::nullopt);
  ziele.remember(12, "/neu");
  EXPECT_EQ(ziele.clicked(12), "/neu") << "a server may give an id again";
  EXPECT_EQ(ziele.size(), meldung::Klickziele::max_entries - 1);
}

// Only angle brackets and the ampersand are escaped, and an existing entity is escaped again.
// Quotes, UTF-8 bytes and newlines pass unchanged.
TEST(MarkupEscape, OnlyWhatAMarkupServerWouldReadIsEscaped) {
  const struct {
    std::string in, out;
  } rows[] = {
      {"Anna zog e4", "Anna zog e4"},
      {"<b>fett</b>", "&lt;b&gt;fett&lt;/b&gt;"},
      {"Remis & Sieg", "Remis &amp; Sieg"},
      {"&amp;", "&amp;amp;"},
      {"\"Zitat\" 'x'", "\"Zitat\" 'x'"},
      {"\xC3\xA4\n", "\xC3\xA4\n"},
  };
  for (const auto& row : rows) EXPECT_EQ(meldung::escape_markup(row.in), row.out) << row.in;
}

}  // namespace
}  // namespace vk
