// A secondary window of the real program: opened after the start it shows its own page, and closing it leaves the
// main window's page running (the windows' pages may share one web process).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "integration/program.h"
#include "integration/x11_windows.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(SecondaryWindow, ShowsItsPageAndClosingItLeavesTheMainPageWorking) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/windows.html"}});

  auto steps = next_steps(server, 2);
  ASSERT_EQ(steps.size(), 2u) << "every step reported once";
  EXPECT_EQ(steps["opened"], (json{{"ok", true}}));
  EXPECT_EQ(steps["second shown"],
            (json{{"path", "/__test/second.html"}, {"role", "secondary"}, {"heading", "second window"}}));

  const auto second = wait_for_window("Zweites Fenster", 20s);
  ASSERT_TRUE(second) << "the secondary window has its title";
  ASSERT_TRUE(request_close(second->id));
  EXPECT_TRUE(sandbox.wait_for_line("window-closed w-zweit", 20s)) << "the secondary window went";

  server.answer("/go", {200, {}, "go"});
  const auto diagnosis = [&] {
    std::string text = "asked:";
    const auto targets = server.targets();
    for (auto it = targets.size() > 8 ? targets.end() - 8 : targets.begin(); it != targets.end(); ++it) text += " " + *it;
    text += "\nprogram events:";
    for (const auto& line : sandbox.probe_lines()) text += "\n  " + line;
    return text;
  };
  EXPECT_EQ(next_step(server, "main after close", 30s),
            (json{{"late", {{"ok", "late"}}}, {"title", {{"ok", "set"}}}, {"role", "main"}}))
      << diagnosis();
  EXPECT_TRUE(wait_for_window("Hauptfenster danach", 10s)) << "the main window still takes its page's commands";
  EXPECT_EQ(program.wait(0ms), std::nullopt) << "the program still runs";
}

}  // namespace
}  // namespace vk::testing
