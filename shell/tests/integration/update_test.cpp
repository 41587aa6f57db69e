// The page asks the real program for an update check. Test builds carry no release key, so there is nothing to
// check against: the answer is "unavailable", at once, no periodic check runs, and the shell's own message in its
// language says that this build does not update itself, once for two checks asked at the same time.

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(Update, WithoutAReleaseKeyTheCheckIsUnavailableAndTheShellSaysWhy) {
  ProbeServer server;
  Sandbox sandbox;
  const auto folder = sandbox.root() / "config" / kern::build_app_context().app_id;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "einstellungen.json") << R"({"language":"fr"})";
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/update.html"}});

  auto steps = next_steps(server, 2);
  ASSERT_EQ(steps.size(), 2u) << "every step reported once";
  EXPECT_EQ(steps["first"], (json{{"ok", "unavailable"}}));
  EXPECT_EQ(steps["second"], (json{{"ok", "unavailable"}}));
  EXPECT_TRUE(std::ranges::none_of(server.targets(), [](const std::string& target) {
    return target.starts_with("/desktop/");
  })) << "no manifest was fetched";
  EXPECT_TRUE(wait_for_window("Aucune mise à jour", 20s)) << "the shell's message, in French";
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(count_windows("Aucune mise à jour"), 1) << "one message for both checks";
}

}  // namespace
}  // namespace vk::testing
