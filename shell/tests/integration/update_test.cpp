// The page asks the real program for an update check. Test builds carry no release key, so there is nothing to
// check against: the answer is "unavailable", at once, without a dialog, and no periodic check runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "integration/program.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(Update, WithoutAReleaseKeyTheCheckIsUnavailable) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/update.html"}});

  std::map<std::string, json> steps;
  for (int i = 0; i < 2; ++i) {
    const auto body = server.next_body(60s);
    ASSERT_TRUE(body) << "step " << i << " never reported";
    const auto step = json::parse(*body);
    steps[step["step"]] = step["value"];
  }
  EXPECT_EQ(steps["first"], (json{{"ok", "unavailable"}}));
  EXPECT_EQ(steps["second"], (json{{"ok", "unavailable"}}));
  EXPECT_TRUE(std::ranges::none_of(server.targets(), [](const std::string& target) {
    return target.starts_with("/desktop/");
  })) << "no manifest was fetched";
}

}  // namespace
}  // namespace vk::testing
