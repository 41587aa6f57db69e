// Closing the real program's main window: the close action "quit", and the close question answered by the page.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "integration/program.h"
#include "integration/x11_windows.h"
#include "kern/kontext.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Writes the settings as einstellungen.json into the app-id folder under the sandbox's config
// directory, creating the folders first; it has to run before Program starts, so the program reads
// them at launch.
void write_settings(const Sandbox& sandbox, const json& settings) {
  const auto folder = sandbox.root() / "config" / kern::build_app_context().app_id;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "einstellungen.json") << settings.dump();
}

// Waits up to 60 s for a probe body. On a timeout it returns the JSON string "nothing reported",
// so comparing it with the expected step object fails and prints that text instead of throwing.
json next_step(ProbeServer& server) {
  const auto body = server.next_body(60s);
  if (!body) return json("nothing reported");
  return json::parse(*body);
}

// 0 stands for no such window found within 30 s; every test rejects it with ASSERT_NE before
// sending a close request.
unsigned long main_window() {
  const auto window = wait_for_window("veldaKorrin", 30s);
  return window ? window->id : 0;
}

TEST(CloseRequest, CloseActionQuitEndsTheProgramAtOnce) {
  ProbeServer server;
  Sandbox sandbox;
  write_settings(sandbox, {{"closeAction", "quit"}});
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/close.html"}});
  ASSERT_EQ(next_step(server), (json{{"step", "ready"}, {"value", true}}));
  const auto window = main_window();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(request_close(window));
  EXPECT_EQ(program.wait(20s), 0);
  EXPECT_EQ(server.next_body(0ms), std::nullopt) << "no question was put to the page";
}

TEST(CloseRequest, PageCancelsThenQuits) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/close.html"}});
  ASSERT_EQ(next_step(server), (json{{"step", "ready"}, {"value", true}}));
  const auto window = main_window();
  ASSERT_NE(window, 0u);

  ASSERT_TRUE(request_close(window));
  // The value counts the questions the page saw: 1 here and 2 after the second close request, so
  // each request reached the page exactly once.
  EXPECT_EQ(next_step(server), (json{{"step", "asked"}, {"value", 1}}));
  std::this_thread::sleep_for(4s);  // past the watchdog's 3 s: the question was reported as shown and answered
  EXPECT_EQ(program.wait(0ms), std::nullopt) << "a cancelled question keeps the program";
  EXPECT_TRUE(window_exists("veldaKorrin"));

  ASSERT_TRUE(request_close(window));
  EXPECT_EQ(next_step(server), (json{{"step", "asked"}, {"value", 2}}));
  EXPECT_EQ(program.wait(20s), 0);
}

TEST(CloseRequest, UnansweredQuestionEndsTheProgramAfterThreeSeconds) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/close.html?handler=no"}});
  ASSERT_EQ(next_step(server), (json{{"step", "ready"}, {"value", true}}));
  const auto window = main_window();
  ASSERT_NE(window, 0u);
  // The clock starts just before the request; the 2900 ms lower bound sits a little under the
  // three seconds in the test's name.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(request_close(window));
  EXPECT_EQ(program.wait(20s), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2900ms);
}

}  // namespace
}  // namespace vk::testing
