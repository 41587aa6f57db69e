// Closing the main window: the close action, the question put to the page, its answers and the watchdog; and the
// end of the program when the last secondary window goes with nothing left to return to.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "infobereich/close_request.h"
#include "einstellungen/settings.h"
#include "fakes/fake_desktop.h"
#include "fakes/page.h"
#include "infobereich/infobereich.h"

namespace vk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The watchdog delay that the fixture and every fresh app use. Tests wait three delays to see that
// nothing happened and ten delays to see that the program ended, so timing jitter does not flip a
// result.
constexpr auto delay = 100ms;

// Each test starts with one visible "main" window whose window events go to
// infobereich::on_window_event, the handler a real close goes through. The destructor sleeps three
// delays so that any pending watchdog fires while t is still alive.
struct CloseFixture : ::testing::Test {
  CloseFixture() {
    // Set before any close, so every request in these tests runs its watchdog on the short delay.
    t.app.infobereich.close_request.watchdog_delay = delay;
    open("main");
    t.app.fenster.bridge_secrets["main"] = "geheim";  // the main page's commands are trusted
    // This routes the fake window list's events into the close logic. The handler's result tells
    // the window list whether it took the close over (true, the window stays) or lets it go ahead
    // (false).
    t.windows.events = [this](const rahmen::WindowEventInfo& info) { return infobereich::on_window_event(t.app.infobereich, info); };
  }
  // A watchdog still waiting would wake after the application is gone.
  ~CloseFixture() override { std::this_thread::sleep_for(delay * 3); }
  void open(const std::string& label, bool visible = true) {
    rahmen::WindowSpec spec;
    spec.label = label;
    spec.url = "vkapp://localhost/";
    spec.visible = visible;
    ASSERT_TRUE(t.windows.build(spec));
  }
  // Stores the closeAction that the next close reads. The value is any JSON, so wrong kinds and
  // spellings can be stored to reach the fallback.
  void set_close_action(const json& value) { ASSERT_TRUE(einstellungen::write_setting(t.app.orte, "closeAction", value)); }
  // Fires close_requested for main through the routed hook, as the user closing the window would.
  // It returns true when the close logic keeps the window open.
  bool close_main() { return t.windows.events({"main", rahmen::WindowEvent::close_requested}); }
  // Every script the shell has run in main, in order. Each question put to the page appears here
  // as one __vkCloseRequest call.
  std::vector<std::string> scripts() { return t.windows.find("main")->scripts; }
  // Sends the page's reply through the dispatcher as main, so the command's argument rules apply.
  // id and answer go as raw JSON, which lets tests send ids of the wrong kind.
  fakes::Answer answer(json id, json reply) {
    return fakes::send_command(t, "main", "close_request_answer", {{"id", id}, {"answer", reply}});
  }
  // Tells the shell the page has put the question on screen. From then on the watchdog no longer
  // ends the program.
  fakes::Answer shown() { return fakes::send_command(t, "main", "close_request_shown"); }
  // Pumps the main thread for `span` and tells whether the program was asked to end meanwhile.
  bool ended_within(std::chrono::milliseconds span) {
    // quit_code stays -1 until the program is asked to end. Any other value (0 in these tests)
    // stops the pump early.
    return t.main_thread.pump_until([&] { return t.main_thread.quit_code.load() != -1; }, span);
  }
  // The id of the request awaiting an answer, or 0 when none. Ids start at 1, so 0 never names a
  // real request.
  std::uint64_t pending() const { return t.app.infobereich.close_request.pending_id.load(); }

  fakes::TestApp t;
};

// The exact scripts the shell runs to ask the page. The first argument is the request id and the
// second tells whether the tray is offered. The && guard makes the call do nothing on a page that
// lacks the function.
const std::string ask_1 = "window.__vkCloseRequest && window.__vkCloseRequest(1, true)";
const std::string ask_2 = "window.__vkCloseRequest && window.__vkCloseRequest(2, true)";
const std::string ask_1_without_tray = "window.__vkCloseRequest && window.__vkCloseRequest(1, false)";

TEST_F(CloseFixture, CloseActionDecidesWhatClosingMainDoes) {
  // Each case gives the stored setting and what one close must do. ends means quit_code becomes 0,
  // to_tray means the tray is built and main hidden, and asks means one question script with id 1.
  struct Case {
    std::optional<json> stored;  // nothing: no settings file
    bool ends;
    bool to_tray;
    bool asks;
    bool host = true;        // the desktop shows the tray icon
    bool minimises = false;  // the main window is minimised
  };
  // Only the exact lowercase strings "quit", "tray" and "ask" act as themselves. A missing file,
  // another spelling or a non-string all fall back to asking.
  const Case cases[] = {
      {json("quit"), true, false, false},
      {json("tray"), false, true, false},
      {json("ask"), false, false, true},
      {std::nullopt, false, false, true},
      {json("Quit"), false, false, true},  // not exactly one of the three: ask
      {json(1), false, false, true},
      // Without a tray host "tray" minimises, and the question is told not to offer the tray.
      {json("tray"), false, false, false, false, true},
      {json("ask"), false, false, true, false},
      {json("quit"), true, false, false, false},
  };
  // A fresh TestApp per case keeps ids, tray state and settings from leaking between cases. It is
  // not wired to the events hook, so on_window_event is called directly.
  for (const auto& c : cases) {
    fakes::TestApp fresh;
    fresh.app.infobereich.close_request.watchdog_delay = delay;
    rahmen::WindowSpec spec;
    spec.label = "main";
    ASSERT_TRUE(fresh.windows.build(spec));
    if (c.stored) {
      ASSERT_TRUE(einstellungen::write_setting(fresh.app.orte, "closeAction", *c.stored));
    }
    fresh.tray.host = c.host;
    const std::string what = (c.stored ? c.stored->dump() : "no file") + (c.host ? "" : " without a tray host");

    EXPECT_TRUE(infobereich::on_window_event(fresh.app.infobereich, {"main", rahmen::WindowEvent::close_requested}))
        << what << ": the main window always stays open";
    // Runs what the close posted to the main thread, so its effects are in place before the checks
    // below.
    fresh.main_thread.run_pending();
    EXPECT_EQ(fresh.main_thread.quit_code.load(), c.ends ? 0 : -1) << what;
    EXPECT_EQ(fresh.tray.built, c.to_tray) << what;
    // Main is hidden only when the close went to the tray; asking and minimising leave it visible.
    EXPECT_EQ(fresh.windows.is_visible("main"), !c.to_tray) << what;
    const auto& asked = c.host ? ask_1 : ask_1_without_tray;
    EXPECT_EQ(fresh.windows.find("main")->scripts, c.asks ? std::vector<std::string>{asked} : std::vector<std::string>{})
        << what;
    using Calls = std::vector<std::string>;
    // The expected window calls per path. Without a tray host it is minimise, for the tray it is
    // hide, and before a question it is unminimise, show, focus. Quitting touches the window not
    // at all.
    const Calls calls = c.minimises ? Calls{"minimise"}
                        : c.to_tray ? Calls{"hide"}
                        : c.asks    ? Calls{"unminimise", "show", "focus"}
                                    : Calls{};
    EXPECT_EQ(fresh.windows.find("main")->calls, calls) << what;
    // Asking sets both counters: pending_id takes the handed-out id 1 and next_id moves on to 2.
    EXPECT_EQ(fresh.app.infobereich.close_request.pending_id.load(), c.asks ? 1u : 0u) << what;
    EXPECT_EQ(fresh.app.infobereich.close_request.next_id.load(), c.asks ? 2u : 1u) << what << ": only a question takes an id";
    // The fresh app dies at the end of this iteration, so its watchdog must have fired before
    // then.
    std::this_thread::sleep_for(delay * 3);  // the watchdog goes before the application does
  }
}

// Calls are cleared after hiding, so exactly these three calls prove that even a hidden main is
// brought forward before the question script runs.
TEST_F(CloseFixture, AskingBringsMainForwardFirst) {
  t.windows.hide("main");
  t.windows.find("main")->calls.clear();
  close_main();
  EXPECT_EQ(t.windows.find("main")->calls, (std::vector<std::string>{"unminimise", "show", "focus"}));
  EXPECT_EQ(scripts(), std::vector<std::string>{ask_1});
}

// A cancel spends id 1: the next close asks with id 2, so a late answer for 1 cannot touch the new
// request.
TEST_F(CloseFixture, CancelKeepsTheProgramAndTheNextCloseTakesTheNextId) {
  close_main();
  EXPECT_EQ(answer(1, "cancel").ok, json(nullptr));
  EXPECT_EQ(pending(), 0u);
  // Three delays pass the deadline. The cancelled request's watchdog must find its id no longer
  // pending and do nothing.
  EXPECT_FALSE(ended_within(delay * 3)) << "an answered request's watchdog does nothing";
  EXPECT_TRUE(t.windows.exists("main"));
  close_main();
  EXPECT_EQ(scripts(), (std::vector<std::string>{ask_1, ask_2}));
  EXPECT_EQ(pending(), 2u);
}

// With neither a shown report nor an answer, the watchdog ends the program. Ten delays give slack,
// and the GE check proves it did not fire before the delay.
TEST_F(CloseFixture, NoReportEndsTheProgramWhenTheWatchdogFires) {
  const auto start = std::chrono::steady_clock::now();
  close_main();
  ASSERT_TRUE(ended_within(delay * 10));
  EXPECT_GE(std::chrono::steady_clock::now() - start, delay) << "not before the deadline";
  EXPECT_EQ(t.main_thread.quit_code.load(), 0);
}

// After close_request_shown, even three delays past the deadline end nothing; only the page's
// answer decides. Here the answer is quit, which sets quit_code to 0 without pumping and clears
// the request.
TEST_F(CloseFixture, ShownQuestionWaitsForTheAnswerWithoutDeadline) {
  close_main();
  EXPECT_EQ(shown().ok, json(nullptr));
  EXPECT_FALSE(ended_within(delay * 3)) << "a question on screen has no deadline";
  EXPECT_EQ(answer(1, "quit").ok, json(nullptr));
  EXPECT_EQ(t.main_thread.quit_code.load(), 0);
  EXPECT_EQ(pending(), 0u);
}

// Once the watchdog has ended the program, a late answer for the same id is still accepted with ok
// null but changes nothing.
TEST_F(CloseFixture, AnswerAfterTheDeadlineComesTooLate) {
  close_main();
  ASSERT_TRUE(ended_within(delay * 10));
  // The program is ending already; a late cancel neither fails nor brings it back.
  EXPECT_EQ(answer(1, "cancel").ok, json(nullptr));
  EXPECT_EQ(t.main_thread.quit_code.load(), 0);
}

// A close while a request is pending re-runs the same question with id 1 instead of taking id 2.
// So next_id stays 2 and only one watchdog runs, and the shown flag set after the second close
// survives the third.
TEST_F(CloseFixture, SecondCloseReusesThePendingRequest) {
  close_main();
  close_main();
  EXPECT_EQ(scripts(), (std::vector<std::string>{ask_1, ask_1}));
  EXPECT_EQ(t.app.infobereich.close_request.next_id.load(), 2u) << "one request, one watchdog";
  EXPECT_EQ(shown().ok, json(nullptr));
  close_main();
  EXPECT_TRUE(t.app.infobereich.close_request.shown.load()) << "a repeated close leaves the shown report alone";
  EXPECT_FALSE(ended_within(delay * 3));
}

// Answers that name no pending request are accepted with ok null and ignored: id 1 is spent, 0 is
// never handed out and 7 was never given. Request 2 keeps its shown flag, and nothing ends or goes
// to the tray.
TEST_F(CloseFixture, StaleRepeatedAndIdZeroAnswersChangeNothing) {
  close_main();
  EXPECT_EQ(answer(1, "cancel").ok, json(nullptr));
  close_main();
  EXPECT_EQ(shown().ok, json(nullptr));
  EXPECT_EQ(answer(1, "quit").ok, json(nullptr)) << "a second answer for request 1";
  EXPECT_EQ(answer(0, "quit").ok, json(nullptr));
  EXPECT_EQ(answer(7, "tray").ok, json(nullptr));
  EXPECT_EQ(pending(), 2u) << "request 2 stays pending";
  EXPECT_TRUE(t.app.infobereich.close_request.shown.load());
  EXPECT_EQ(t.main_thread.quit_code.load(), -1);
  EXPECT_FALSE(t.tray.built);
}

// Words are compared exactly, so case, surrounding whitespace, the empty string and other letters
// are all refused. The error echoes the word as sent.
TEST_F(CloseFixture, AnswersOutsideTheThreeAreRefusedAsSent) {
  close_main();
  EXPECT_EQ(shown().ok, json(nullptr));
  for (const std::string word : {"Quit", "later", "", " quit", "tray\n", "ç"}) {
    EXPECT_EQ(answer(1, word).error, "ungültige Antwort: " + word);
  }
  EXPECT_EQ(pending(), 1u) << "a refused answer leaves the request pending";
  EXPECT_EQ(t.main_thread.quit_code.load(), -1);
  // Arguments of the wrong kind never reach the answer.
  EXPECT_TRUE(answer("1", "quit").error.has_value());
  EXPECT_TRUE(answer(-1, "quit").error.has_value());
  EXPECT_TRUE(answer(1.5, "quit").error.has_value());
  EXPECT_TRUE(fakes::send_command(t, "main", "close_request_answer", {{"answer", "quit"}}).error.has_value());
  EXPECT_EQ(pending(), 1u);
}

// A refused word neither answers the request nor marks it shown, so the watchdog still runs to its
// deadline and ends the program.
TEST_F(CloseFixture, RefusedAnswerLeavesTheWatchdogToDecide) {
  close_main();
  EXPECT_EQ(answer(1, "QUIT").error, "ungültige Antwort: QUIT");
  EXPECT_TRUE(ended_within(delay * 10));
}

// close_request_shown is refused with the same error whenever nothing is pending: before any
// close, and again after an answer cleared the request.
TEST_F(CloseFixture, ShownWithoutARequestIsRefused) {
  EXPECT_EQ(shown().error, "keine Rückfrage offen");
  close_main();
  EXPECT_EQ(answer(1, "cancel").ok, json(nullptr));
  EXPECT_EQ(shown().error, "keine Rückfrage offen") << "after the answer nothing is pending";
}

// A tray answer builds the tray icon, hides every shell window (here main and w-a) and clears the
// request; the program keeps running.
TEST_F(CloseFixture, TrayAnswerHidesTheShellToTheTray) {
  open("w-a");
  close_main();
  EXPECT_EQ(answer(1, "tray").ok, json(nullptr));
  EXPECT_TRUE(t.tray.built);
  EXPECT_FALSE(t.windows.is_visible("main"));
  EXPECT_FALSE(t.windows.is_visible("w-a"));
  EXPECT_EQ(pending(), 0u);
  EXPECT_FALSE(ended_within(delay * 3));
}

// The tray host is checked when the answer arrives, not when asking. With the host gone, main is
// minimised and stays visible, and the secondary window is left alone.
TEST_F(CloseFixture, TrayAnswerAfterTheHostWentMinimisesMain) {
  open("w-a");
  close_main();
  t.tray.host = false;  // the panel went while the question was open
  EXPECT_EQ(answer(1, "tray").ok, json(nullptr));
  EXPECT_FALSE(t.tray.built);
  EXPECT_TRUE(t.windows.is_visible("main"));
  EXPECT_EQ(t.windows.find("main")->calls.back(), "minimise");
  EXPECT_TRUE(t.windows.is_visible("w-a"));
  EXPECT_FALSE(ended_within(delay * 3)) << "the program keeps running";
}

// Main is removed from the list without a destroy event, so the close has no page to ask. The
// handler ends the program at once, with quit_code 0 without pumping, and takes no id.
TEST_F(CloseFixture, MainThatIsGoneWhenAskingEndsTheProgram) {
  t.windows.windows.erase("main");
  EXPECT_TRUE(close_main());
  EXPECT_EQ(t.main_thread.quit_code.load(), 0);
  EXPECT_EQ(pending(), 0u);
}

// Only close_requested on "main" is taken over. Other labels, including one not in the list, and
// other events on main return false and use no id.
TEST_F(CloseFixture, OtherWindowsCloseNormally) {
  open("w-a");
  EXPECT_FALSE(t.windows.events({"w-a", rahmen::WindowEvent::close_requested}));
  EXPECT_FALSE(t.windows.events({"zahlung", rahmen::WindowEvent::close_requested}));
  EXPECT_FALSE(t.windows.events({"main", rahmen::WindowEvent::focused}));
  EXPECT_EQ(t.app.infobereich.close_request.next_id.load(), 1u);
}

// Each round, two answers for the same id run concurrently; both finish and the request ends
// cleared. Each close comes after the previous request was cleared, so 50 rounds take ids 1 to 50
// and leave next_id at 51. Every answer is cancel, so nothing ends.
TEST_F(CloseFixture, AnswersRacingForOneRequestActOnce) {
  for (int round = 0; round < 50; ++round) {
    close_main();
    const auto id = pending();
    std::atomic<int> finished{0};
    for (int i = 0; i < 2; ++i) {
      // The coroutine gets its data as parameters, not lambda captures. The temporary lambda dies
      // after the call while the coroutine frame lives on, and parameters are kept in the frame.
      // The references bind to objects that outlive the round.
      t.runtime.spawn([](infobereich::Infobereich& tray, std::uint64_t id, std::atomic<int>& finished) -> rahmen::Task<void> {
        (void)co_await infobereich::close_request_answer(tray, id, "cancel");
        ++finished;
      }(t.app.infobereich, id, finished));
    }
    ASSERT_TRUE(t.main_thread.pump_until([&] { return finished.load() == 2; }));
    EXPECT_EQ(pending(), 0u);
  }
  EXPECT_EQ(t.app.infobereich.close_request.next_id.load(), 51u);
  EXPECT_FALSE(ended_within(delay * 2));
}

// In each row, main is built if main_exists, then the others, then the window to destroy. tray
// marks the icon as built, and ends tells whether the destroy sets quit_code to 0.
struct LastSecondaryCase {
  const char* name;
  bool main_exists;
  bool main_visible;
  bool tray;
  std::vector<std::string> others;  // further windows that stay open
  std::string destroyed;
  bool ends;
};

// A secondary window is any label starting with "w-", even "w-" alone. Destroying the last one
// ends the program only when main is missing or hidden, no tray icon exists and no other secondary
// window remains. "zahlung" does not count as something to return to.
TEST_F(CloseFixture, LastSecondaryWindowEndsTheProgramOnlyWithNothingToReturnTo) {
  const LastSecondaryCase cases[] = {
      {"main visible", true, true, false, {}, "w-a", false},
      {"main hidden, no tray", true, false, false, {}, "w-a", true},
      {"main hidden, tray icon", true, false, true, {}, "w-a", false},
      {"main hidden, another secondary open", true, false, false, {"w-b"}, "w-a", false},
      {"main hidden, only the payment window left", true, false, false, {"zahlung"}, "w-a", true},
      {"no main window", false, false, false, {}, "w-a", true},
      {"the bare prefix counts", true, false, false, {}, "w-", true},
      {"one character is no secondary window", true, false, false, {}, "w", false},
      {"other prefix", true, false, false, {}, "x-a", false},
  };
  for (const auto& c : cases) {
    fakes::TestApp fresh;
    fresh.windows.events = [&fresh](const rahmen::WindowEventInfo& info) {
      return infobereich::on_window_event(fresh.app.infobereich, info);
    };
    auto build = [&](const std::string& label, bool visible) {
      rahmen::WindowSpec spec;
      spec.label = label;
      spec.visible = visible;
      ASSERT_TRUE(fresh.windows.build(spec));
    };
    if (c.main_exists) build("main", c.main_visible);
    for (const auto& other : c.others) build(other, true);
    build(c.destroyed, true);
    // The icon is marked built with the real tray_id by hand rather than through a close, so only
    // its presence is tested.
    if (c.tray) {
      fresh.tray.built = true;
      fresh.tray.spec.id = std::string(infobereich::tray_id);
    }
    // The destroy event goes through the routed hook, and quit_code is checked without pumping, so
    // the end is requested during the destroy itself.
    fresh.windows.destroy(c.destroyed);
    EXPECT_EQ(fresh.main_thread.quit_code.load(), c.ends ? 0 : -1) << c.name;
  }
}

}  // namespace
}  // namespace vk
