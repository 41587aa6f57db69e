// Live events in the real program: anna signed in against the stand-in, the real application on "/" with its event
// stream open, a notification server, a keyring and a tray host of the test's own on one private session bus. An
// event of another member becomes one desktop notification while the main window is out of focus or in the tray,
// and its click brings the main window forward on the event's game.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "integration/keyring.h"
#include "integration/notification_server.h"
#include "integration/program.h"
#include "integration/standin.h"
#include "integration/status_watcher.h"
#include "integration/x11_windows.h"
#include "kern/kontext.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string game_address = "address main vkapp://localhost/partien/4711";

// Points this process's session bus at another address while it lives, so that the servers the test starts
// register where the program looks.
class SessionBus {
 public:
  explicit SessionBus(const std::string& address) {
    if (const char* old = g_getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
  }
  ~SessionBus() {
    if (old_) g_setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), TRUE);
    else g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  std::optional<std::string> old_;
};

void write_settings(const Sandbox& sandbox, const json& settings) {
  const auto folder = sandbox.root() / "config" / kern::build_app_context().app_id;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "einstellungen.json") << settings.dump();
}

// The program with anna signed in, on the real application's "/" with her stream open.
class LiveProgram {
 public:
  explicit LiveProgram(const json& settings = json::object(), const json& live = json::object())
      : keyring_(KeyringSession::Keyring::unlocked),
        bus_(keyring_.bus_address()),
        notifications_({"body", "actions"}),
        watcher_(true) {
    if (!watcher_.ready()) throw std::runtime_error("the tray host did not start");
    if (standin_.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})").status != 200) {
      throw std::runtime_error("the stand-in refused the automatic sign-in");
    }
    if (!live.empty() && standin_.request("POST", "/__standin/live", live.dump()).status != 200) {
      throw std::runtime_error("the stand-in refused the live settings");
    }
    write_settings(sandbox_, settings);
    program_.emplace(sandbox_, std::vector<std::string>{},
                     std::map<std::string, std::string>{{"VK_TEST_START_PATH", "/__test/livestart.html"},
                                                        {"DBUS_SESSION_BUS_ADDRESS", keyring_.bus_address()}});
  }

  // Whether anna's stream is open within `limit`.
  bool stream_open(std::chrono::milliseconds limit) {
    for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
      if (program_->wait(0ms)) return false;
      const auto live = json::parse(standin_.request("GET", "/__standin/live").body, nullptr, false);
      if (live.is_object()) {
        const auto& streams = live["streams"];
        if (std::ranges::any_of(streams, [](const json& s) { return s["member"] == "anna"; })) return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // An event for anna; false when the stand-in did not take it.
  bool event(const json& body = json::object()) {
    json ev = {{"to", "anna"}, {"type", "zug"}, {"gameId", 4711}, {"triggeredBy", "bert"}};
    if (body.is_object()) ev.update(body);
    const auto answer = standin_.request("POST", "/__standin/live", ev.dump());
    const auto reply = json::parse(answer.body, nullptr, false);
    return answer.status == 200 && reply.is_object() && reply.value("streams", 0) == 1;
  }

  std::string diagnosis() {
    std::string text = "stand-in log:\n";
    const auto log = standin_.log();
    for (auto it = log.size() > 20 ? log.end() - 20 : log.begin(); it != log.end(); ++it) text += "  " + *it + "\n";
    text += "program events:\n";
    for (const auto& line : sandbox_.probe_lines()) text += "  " + line + "\n";
    return text;
  }

  std::size_t count_lines(const std::string& line) {
    const auto lines = sandbox_.probe_lines();
    return static_cast<std::size_t>(std::ranges::count(lines, line));
  }

  bool wait_for_more(const std::string& line, std::size_t before, std::chrono::milliseconds limit) {
    for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
      if (count_lines(line) > before) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  NotificationServer& notifications() { return notifications_; }
  Program& program() { return *program_; }
  Sandbox& sandbox() { return sandbox_; }

 private:
  KeyringSession keyring_;
  SessionBus bus_;
  NotificationServer notifications_;
  FakeWatcher watcher_;
  Standin standin_;
  Sandbox sandbox_;
  std::optional<Program> program_;
};

TEST(Live, AnEventOfAnotherMemberWhileTheWindowIsUnfocusedIsNotifiedAndItsClickOpensTheGame) {
  LiveProgram live;
  ASSERT_TRUE(wait_for_window("veldaKorrin", 30s));
  ASSERT_TRUE(live.stream_open(60s)) << live.diagnosis();
  FocusThief focus;
  std::this_thread::sleep_for(500ms);  // the page hears that its window lost the focus

  ASSERT_TRUE(live.event()) << live.diagnosis();
  const auto shown = live.notifications().wait_for_notify(0, 15s);
  ASSERT_TRUE(shown) << "no notification\n" << live.diagnosis();
  EXPECT_EQ(shown->summary, "veldaKorrin");
  EXPECT_NE(shown->body.find("4711"), std::string::npos) << shown->body;
  EXPECT_FALSE(live.notifications().wait_for_notify(1, 1s)) << "one event, one notification";

  const auto forward = live.count_lines("main-forward");
  live.notifications().click(shown->id);
  EXPECT_TRUE(live.wait_for_more("main-forward", forward, 10s)) << live.diagnosis();
  EXPECT_TRUE(live.sandbox().wait_for_line(game_address, 15s)) << live.diagnosis();
  EXPECT_EQ(live.program().wait(0ms), std::nullopt);
}

TEST(Live, InTheTrayAnEventAfterTenQuietSecondsIsNotifiedAndItsClickBringsTheWindowBackOnTheGame) {
  // No keep-alives: a web view that holds a streamed chunk back until the next one would never show this event.
  LiveProgram live({{"closeAction", "tray"}}, {{"keepAlive", 0}});
  const auto window = wait_for_window("veldaKorrin", 30s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(live.stream_open(60s)) << live.diagnosis();
  ASSERT_TRUE(request_close(window->id));
  for (int i = 0; i < 100 && window_exists("veldaKorrin"); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(window_exists("veldaKorrin")) << "the main window went to the tray";

  std::this_thread::sleep_for(10s);
  ASSERT_TRUE(live.event()) << "the stream stayed open while hidden\n" << live.diagnosis();
  const auto shown = live.notifications().wait_for_notify(0, 10s);
  ASSERT_TRUE(shown) << "no notification\n" << live.diagnosis();
  EXPECT_EQ(shown->summary, "veldaKorrin");

  live.notifications().click(shown->id);
  EXPECT_TRUE(wait_for_window("veldaKorrin", 15s)) << "the click brings the main window back";
  EXPECT_TRUE(live.sandbox().wait_for_line(game_address, 15s)) << live.diagnosis();
  EXPECT_EQ(live.program().wait(0ms), std::nullopt);
}

TEST(Live, AnnasOwnEventIsNotNotifiedAndTheRealPageAnswersTheCloseQuestion) {
  LiveProgram live;
  const auto window = wait_for_window("veldaKorrin", 30s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(live.stream_open(60s)) << live.diagnosis();
  FocusThief focus;
  std::this_thread::sleep_for(500ms);

  ASSERT_TRUE(live.event({{"triggeredBy", "anna"}})) << live.diagnosis();
  EXPECT_FALSE(live.notifications().wait_for_notify(0, 3s)) << "the member's own move is no news to her";

  // The close action "ask": the page's question is reported as shown, so the shell does not end the program.
  ASSERT_TRUE(request_close(window->id));
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(live.program().wait(0ms), std::nullopt) << live.diagnosis();
}

// Not part of the suite: `vk_integration_tests --gtest_also_run_disabled_tests --gtest_filter=Live.DISABLED_*`
// prints how long an event takes from the stand-in to the notification server while the window is in the tray.
TEST(Live, DISABLED_BenchmarkEventToNotifyWithTheWindowHidden) {
  LiveProgram live(json{{"closeAction", "tray"}});
  const auto window = wait_for_window("veldaKorrin", 30s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(live.stream_open(60s)) << live.diagnosis();
  ASSERT_TRUE(request_close(window->id));
  for (int i = 0; i < 100 && window_exists("veldaKorrin"); ++i) std::this_thread::sleep_for(100ms);
  std::vector<double> times;
  for (int i = 0; i < 20; ++i) {
    const auto sent = Clock::now();
    ASSERT_TRUE(live.event({{"gameId", 93000 + i}}));
    ASSERT_TRUE(live.notifications().wait_for_notify(static_cast<std::size_t>(i), 10s)) << i;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    std::this_thread::sleep_for(50ms);
  }
  std::ranges::sort(times);
  std::printf("event to Notify, window hidden, 20 events: median %.0f ms, p95 %.0f ms, min %.0f, max %.0f\n",
              (times[9] + times[10]) / 2, times[18], times.front(), times.back());
}

}  // namespace
}  // namespace vk::testing
