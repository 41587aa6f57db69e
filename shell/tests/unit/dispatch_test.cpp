// The command dispatcher and the pending-item queues, through the path a page's message takes.

#include <gtest/gtest.h>

#include "fakes/page.h"
#include "fenster/fenster.h"

namespace vk {
namespace {

using fakes::send_command;
using nlohmann::json;

// Each test has a "main" window and a secondary "w-k", both built through build_shell_window. Each
// label gets its own entry in bridge_secrets, which the tests below read back.
struct Dispatch : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
    ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "w-k", "/", "x", "k"));
  }
  fakes::TestApp t;
};

TEST_F(Dispatch, OnlyTheBridgeOfAPageOfTheLocalOriginIsHeard) {
  const struct {
    std::optional<std::string> secret;
    std::string page;
    const char* why;
  } refused[] = {
      {"00000000000000000000000000000000", "vkapp://localhost/", "a wrong secret"},
      {"", "vkapp://localhost/", "no secret"},
      {std::nullopt, "https://app.example.org/", "the window shows a page elsewhere"},
      {std::nullopt, "about:blank", "the window shows a blank page"},
  };
  for (const auto& row : refused) {
    const auto answer = send_command(t, "main", "open_in_main", {{"path", "/"}}, row.secret, row.page);
    EXPECT_EQ(answer.error, "refused") << row.why;
  }
  // Another window's secret does not open this one.
  const auto borrowed = send_command(t, "main", "open_in_main", {{"path", "/"}}, t.app.fenster.bridge_secrets.at("w-k"));
  EXPECT_EQ(borrowed.error, "refused");
  // open_in_main queues a navigation, so an empty take_navigation proves none of the refused calls
  // reached the command.
  EXPECT_TRUE(send_command(t, "main", "take_navigation").ok->empty()) << "a refused command runs nothing";
}

// read_command_text accepts only a JSON object and reads "k" as the secret, "c" as the command and
// "a" as the args. Values of another type leave those fields empty rather than failing. Nesting
// beyond 32 levels, text that is not JSON, and non-objects are refused.
TEST(CommandText, OnlyAShallowObjectGivesACommand) {
  // `levels` levels in all: the message, its "a", and arrays down to the leaf.
  const auto nested = [](int levels) {
    // For example, nested(3) gives {"k":"s","c":"notify","a":[[1]]}: the message, the array under
    // "a" and the array inside it.
    return R"({"k":"s","c":"notify","a":)" + std::string(levels - 1, '[') + "1" + std::string(levels - 1, ']') + "}";
  };
  const struct {
    std::string text;
    bool taken;
    std::string secret, command;
    const char* why;
  } rows[] = {
      {R"({"k":"s","c":"notify","a":{"x":1}})", true, "s", "notify", "a command"},
      {R"({"k":1,"c":["notify"],"z":0})", true, "", "", "parts of another type stay empty"},
      {nested(32), true, "s", "notify", "32 levels"},
      {nested(33), false, "", "", "33 levels"},
      {nested(30000), false, "", "", "30,000 levels"},
      {R"({"k":"s","c":"notify",)", false, "", "", "not JSON"},
      {"[]", false, "", "", "a list"},
      {R"("text")", false, "", "", "a string"},
      {"", false, "", "", "nothing"},
  };
  // A fresh message per row; a refused text must leave the secret and command empty and args an
  // empty object.
  for (const auto& row : rows) {
    rahmen::CommandMessage message;
    EXPECT_EQ(rahmen::read_command_text(row.text, message), row.taken) << row.why;
    EXPECT_EQ(message.secret, row.secret) << row.why;
    EXPECT_EQ(message.command, row.command) << row.why;
    if (!row.taken) {
      EXPECT_EQ(message.args, json::object()) << row.why;
    }
  }
  // Accepted args keep nested values exactly as parsed.
  rahmen::CommandMessage message;
  ASSERT_TRUE(rahmen::read_command_text(R"({"k":"s","c":"notify","a":{"x":[1]}})", message));
  EXPECT_EQ(message.args, (json{{"x", {1}}}));
}

// Lookup compares the whole name, letter case and trailing space included. The error quotes the
// name as sent, hence the two spaces.
TEST_F(Dispatch, NamesAreExact) {
  EXPECT_EQ(send_command(t, "main", "Notify").error, "Command Notify not found");
  EXPECT_EQ(send_command(t, "main", "take_navigation ").error, "Command take_navigation  not found");
}

// Each refusal must name the key in backticks, the command and, where given, the reason. A null
// value counts as missing, and args that are an array are refused at the command's first key.
TEST_F(Dispatch, ArgumentRefusalsNameKeyCommandAndReason) {
  const struct {
    std::string command;
    json args;
    std::vector<std::string> mentions;
  } rows[] = {
      {"open_in_main", json::object(), {"`path`", "open_in_main", "missing required key path"}},
      {"open_in_main", {{"path", nullptr}}, {"`path`", "missing required key path"}},
      {"open_in_main", {{"path", 5}}, {"`path`", "open_in_main", "invalid type: number, expected a string"}},
      {"open_payment", {{"url", "https://x.example/"}}, {"`returnPrefix`", "open_payment"}},
      {"open_payment", {{"url", 1}}, {"`url`"}},  // the first failing key decides
      {"open_window", {{"path", "/"}, {"key", "a"}, {"title", 7}}, {"`title`", "open_window"}},
      {"set_title", json::array(), {"`title`", "set_title"}},
  };
  for (const auto& row : rows) {
    const auto answer = send_command(t, "main", row.command, row.args);
    ASSERT_TRUE(answer.error) << row.command << " " << row.args.dump();
    for (const auto& word : row.mentions) {
      EXPECT_NE(answer.error->find(word), std::string::npos) << *answer.error << " lacks " << word;
    }
  }
}

// open_in_main from any window queues the path for main, brings main forward and pings its page
// with 'nav'. take_navigation returns the queued paths in order and empties the queue.
TEST_F(Dispatch, QueuesFillBringMainForwardPingAndEmptyOnTake) {
  EXPECT_EQ(send_command(t, "main", "take_navigation").ok, json::array());
  EXPECT_EQ(send_command(t, "w-k", "open_in_main", {{"path", "/partien/1"}}).ok, true);
  EXPECT_EQ(send_command(t, "main", "open_in_main", {{"path", "/"}}).ok, true) << "the main window may ask too";
  EXPECT_EQ(send_command(t, "main", "open_in_main", {{"path", "/"}}).ok, true);
  // Paths must start with a single slash and hold no backslash. These four get ok false rather
  // than an error.
  for (const auto& path : {"//x", "partien", "/a\\b", ""}) {
    EXPECT_EQ(send_command(t, "main", "open_in_main", {{"path", path}}).ok, false) << path;
  }
  const auto& main = t.windows.windows.at("main");
  // Three accepted paths gave three pings and three unminimise, show, focus runs; the four refused
  // paths added neither scripts nor window calls.
  EXPECT_EQ(main.scripts.size(), 3u);
  EXPECT_EQ(main.scripts.back(), "window.__vkShellPing && window.__vkShellPing('nav')");
  EXPECT_EQ(main.calls, (std::vector<std::string>{"unminimise", "show", "focus", "unminimise", "show", "focus",
                                                    "unminimise", "show", "focus"}));

  EXPECT_EQ(send_command(t, "main", "take_navigation").ok, (json{"/partien/1", "/", "/"}));
  EXPECT_EQ(send_command(t, "main", "take_navigation").ok, json::array());
  EXPECT_EQ(send_command(t, "main", "take_auth_redirects").ok, json::array());
  EXPECT_EQ(send_command(t, "main", "take_notification_clicks").ok, json::array());
}

// Only http, https and mailto reach the opener. HTTP URLs come back with scheme and host
// lowercased and a "/" path added. A mailto field is dropped when it is, or decodes to hide, an
// attach request. An address part hiding an encoded "?" makes the whole URL invalid, while an
// encoded "?" inside a body passes.
TEST_F(Dispatch, OpenExternal) {
  const struct {
    std::string url;
    std::optional<std::string> error;
    std::string handed;
  } rows[] = {
      {"https://www.example.org/hilfe?x=1", std::nullopt, "https://www.example.org/hilfe?x=1"},
      {"HTTP://Example.ORG", std::nullopt, "http://example.org/"},
      {"mailto:hilfe@example.org", std::nullopt, "mailto:hilfe@example.org"},
      {"mailto:a@b.de?subject=Partie%2012&attach=/home/m/.ssh/id_rsa&body=x", std::nullopt,
       "mailto:a@b.de?subject=Partie%2012&body=x"},
      {"mailto:a@b.de?body=x;attach=/etc/passwd", std::nullopt, "mailto:a@b.de?body=x"},
      {"mailto:a@b.de?body=x%26attach%3D%2Fetc%2Fpasswd&subject=s", std::nullopt, "mailto:a@b.de?subject=s"},
      {"mailto:a@b.de%3Fattach%3D%2Fetc%2Fpasswd", "invalid url", ""},
      {"mailto:a@b.de?to=c@d.de%3Fattach%3D/etc/passwd", "invalid url", ""},
      {"mailto:?to=c@d.de%3Fattach%3D/etc/passwd", "invalid url", ""},
      {"mailto:a@b.de?subject=s&Cc=c@d.de%3Fattachment%3D/etc/passwd", "invalid url", ""},
      {"mailto:a@b.de?bcc=c@d.de&body=Wer%3F", std::nullopt, "mailto:a@b.de?bcc=c@d.de&body=Wer%3F"},
      {"ftp://example.org/x", "scheme", ""},
      {"file:///etc/passwd", "scheme", ""},
      {"javascript:alert(1)", "scheme", ""},
      {"veldakorrin://oauth/callback", "scheme", ""},
      {"keine adresse", "invalid url", ""},
      {"", "invalid url", ""},
  };
  for (const auto& row : rows) {
    // opened collects every URL handed over; it is cleared per row so each check sees only its own
    // row.
    t.opener.opened.clear();
    const auto answer = send_command(t, "main", "open_external", {{"url", row.url}});
    EXPECT_EQ(answer.error, row.error) << row.url;
    if (!row.error) {
      EXPECT_EQ(answer.ok, true);
      EXPECT_EQ(t.opener.opened, std::vector<std::string>{row.handed});
    } else {
      EXPECT_TRUE(t.opener.opened.empty()) << row.url;
    }
  }
  // When the opener fails, a valid URL gets the "browser" error instead of ok true.
  t.opener.succeed = false;
  EXPECT_EQ(send_command(t, "main", "open_external", {{"url", "https://example.org/"}}).error, "browser");
}

// These commands answer without acting: payment and Apple sign-in give "off" once their arguments
// pass the rules, and the test hooks give null.
TEST_F(Dispatch, FixedAnswers) {
  EXPECT_EQ(send_command(t, "main", "open_payment", {{"url", "https://x.example/"}, {"returnPrefix", "/z"}}).error,
            "off");
  EXPECT_EQ(send_command(t, "main", "apple_sign_in", {{"nonce", "n"}}).error, "off");
  EXPECT_EQ(send_command(t, "main", "testhook_close", {{"label", "main"}}).ok, nullptr);
  EXPECT_EQ(send_command(t, "main", "testhook_result", {{"name", "a"}, {"json", "{}"}}).ok, nullptr);
  EXPECT_EQ(send_command(t, "main", "testhook_update").ok, nullptr);
}

TEST_F(Dispatch, WindowCommandsActOnTheirOwnWindow) {
  EXPECT_EQ(send_command(t, "w-k", "set_title", {{"title", "Analyse"}}).ok, nullptr);
  EXPECT_EQ(t.windows.windows.at("w-k").title, "Analyse");
  EXPECT_EQ(t.windows.windows.at("main").title, "veldaKorrin");

  EXPECT_EQ(send_command(t, "main", "open_window", {{"path", "/partien/3"}, {"key", "p3"}, {"title", nullptr}}).ok,
            true);
  EXPECT_EQ(t.windows.windows.at("w-p3").spec.url, "vkapp://localhost/partien/3");
  EXPECT_EQ(send_command(t, "main", "open_window", {{"path", "/"}, {"key", "a.b"}}).ok, false);
}

// Settings are shared across windows: a value set from main is read back from w-k. With no file,
// closeAction reads "ask". Unknown keys and values outside the allowed ones are errors naming the
// key or the JSON value, and a missing value is an argument refusal naming `value`.
TEST_F(Dispatch, ShellSettingsThroughTheBridge) {
  EXPECT_EQ(send_command(t, "main", "get_shell_setting", {{"key", "closeAction"}}).ok, "ask");
  EXPECT_EQ(send_command(t, "main", "set_shell_setting", {{"key", "closeAction"}, {"value", "tray"}}).ok,
            (json{{"ok", true}}));
  EXPECT_EQ(send_command(t, "w-k", "get_shell_setting", {{"key", "closeAction"}}).ok, "tray");
  EXPECT_EQ(send_command(t, "main", "get_shell_setting", {{"key", "language"}}).error,
            "unbekannte Einstellung: language");
  EXPECT_EQ(send_command(t, "main", "set_shell_setting", {{"key", "closeAction"}, {"value", "Tray"}}).error,
            "ungültiger Wert für closeAction: \"Tray\"");
  const auto missing = send_command(t, "main", "set_shell_setting", {{"key", "autostart"}});
  ASSERT_TRUE(missing.error);
  EXPECT_NE(missing.error->find("`value`"), std::string::npos) << *missing.error;
}

// secure_get answers null for an absent key. secure_set stores the string for every window, and
// secure_remove makes get answer null again. A key holding "/" is refused with "key", and a
// missing value with an argument refusal.
TEST_F(Dispatch, SecureStoreThroughTheBridge) {
  EXPECT_EQ(send_command(t, "main", "secure_get", {{"key", "tokens"}}).ok, nullptr);
  EXPECT_EQ(send_command(t, "main", "secure_set", {{"key", "tokens"}, {"value", "{\"a\":1}"}}).ok, nullptr);
  EXPECT_EQ(send_command(t, "w-k", "secure_get", {{"key", "tokens"}}).ok, "{\"a\":1}");
  EXPECT_EQ(send_command(t, "main", "secure_set", {{"key", "a/b"}, {"value", "x"}}).error, "key");
  EXPECT_EQ(send_command(t, "main", "secure_remove", {{"key", "tokens"}}).ok, nullptr);
  EXPECT_EQ(send_command(t, "main", "secure_get", {{"key", "tokens"}}).ok, nullptr);
  const auto missing = send_command(t, "main", "secure_set", {{"key", "tokens"}});
  ASSERT_TRUE(missing.error);
  EXPECT_NE(missing.error->find("`value`"), std::string::npos) << *missing.error;
}

}  // namespace
}  // namespace vk
