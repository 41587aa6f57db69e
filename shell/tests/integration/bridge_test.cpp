// A page of the real program talks to the shell.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "integration/program.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(Bridge, PageCommandsFramesWindowsAndNavigation) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/commands.html"}});

  // Seven named step reports are awaited from the page; the size check catches a step that never
  // arrived before the lines below read them by name.
  auto steps = next_steps(server, 7);
  ASSERT_EQ(steps.size(), 7u) << "every step reported once";
  EXPECT_EQ(steps["bridge"], (json{{"ok", true}}));
  EXPECT_EQ(steps["wrong secret"], (json{{"taken", true}})) << "the relay passes on what it is handed";
  // The page and its frame each report two undefined values, so neither of them sees the bridge
  // handlers.
  EXPECT_EQ(steps["frame"], (json{{"page", "undefined undefined"}, {"frame", "undefined undefined"}}))
      << "the handlers are the shell's world's alone";
  EXPECT_EQ(steps["take"], (json{{"ok", {"/partien/1"}}})) << "only the page's own request was queued";
  EXPECT_EQ(steps["open window"], (json{{"ok", true}}));
  EXPECT_EQ(steps["open window again"], (json{{"ok", true}}));
  EXPECT_EQ(steps["still here"], "vkapp://localhost/__test/commands.html") << "a foreign link does not move the window";

  // Counting exactly one build of w-x shows that the second open reused the existing window.
  const auto lines = sandbox.probe_lines();
  EXPECT_EQ(std::ranges::count(lines, "window-built w-x"), 1) << "the second call only brings w-x forward";
  // This is waited for rather than read from the lines above, since the send-back may be logged
  // after the page's last report.
  EXPECT_TRUE(sandbox.wait_for_line("sent-back main", 20s)) << "a top-level page of the API host is sent back";
}

}  // namespace
}  // namespace vk::testing
