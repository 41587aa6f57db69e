// The first view of the real program against the stand-in: the page's API requests carry the app's own header
// and go out without a CORS preflight, while the page still reaches no other origin.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "integration/keyring.h"
#include "integration/program.h"
#include "integration/standin.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::size_t preflights(const std::vector<std::string>& log) {
  return static_cast<std::size_t>(std::ranges::count_if(log, [](const auto& line) { return line.starts_with("OPTIONS "); }));
}

TEST(Startup, TheGuestsFirstViewAsksTheApiWithoutPreflights) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  Program program(sandbox, {}, {{"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}});

  ASSERT_TRUE(standin.wait_for_log("GET /api/news/latest?", 0, 60s)) << tail(standin.log(), 25);
  ASSERT_TRUE(standin.wait_for_log("GET /api/site/season", 0, 10s)) << tail(standin.log(), 25);
  EXPECT_EQ(preflights(standin.log()), 0u) << tail(standin.log(), 25);
}

TEST(Startup, ThePageReadsTheApiWithoutPreflightAndNoOtherOrigin) {
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/crossorigin.html"}});

  const auto answer = next_report(standin, program, 0, 60s);
  ASSERT_TRUE(answer) << run_state(program) << "\n" << tail(standin.log(), 25);
  const auto& [step, report] = *answer;
  ASSERT_EQ(step, "cross-origin") << report.dump();
  const json answered = {{"status", 200}, {"read", true}};
  EXPECT_EQ(report["api"], answered);
  EXPECT_EQ(report["apiOtherPath"], answered);
  EXPECT_EQ(report["website"], "refused");
  EXPECT_EQ(report["elsewhere"], "refused");
  EXPECT_EQ(report["blocked"], (json{VK_TEST_WEBSITE_ORIGIN, "http://127.0.0.2:9"})) << "refused by the page's policy";
  EXPECT_EQ(preflights(standin.log()), 0u) << tail(standin.log(), 25);
}

}  // namespace
}  // namespace vk::testing
