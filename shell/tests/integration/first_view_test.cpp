// The first view of the real program against the stand-in: the page's API requests carry the app's own header, so
// each goes through the browser's cross-origin check with a preflight, whose answer the browser keeps for the
// address; the page still reaches no other origin.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "integration/keyring.h"
#include "integration/program.h"
#include "integration/standin.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// How often each target was asked for with `method`, from the stand-in's request log.
std::map<std::string, int> asked(const std::vector<std::string>& log, const std::string& method) {
  std::map<std::string, int> count;
  for (const auto& line : matching(log, method + " ")) ++count[line.substr(method.size() + 1)];
  return count;
}

TEST(Startup, TheGuestsFirstViewAsksTheApiThroughTheCrossOriginCheck) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  Program program(sandbox, {}, {{"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}});

  const auto news = standin.wait_for_log("GET /api/news/latest?", 0, 60s);
  ASSERT_TRUE(news) << tail(standin.log(), 25);
  ASSERT_TRUE(standin.wait_for_log("GET /api/site/season", 0, 10s)) << tail(standin.log(), 25);
  const auto log = standin.log();
  const auto preflights = asked(log, "OPTIONS");
  EXPECT_EQ(preflights.count(news->substr(4)), 1u) << "the version header needs the API's consent\n" << tail(log, 25);
  for (const auto& [target, count] : preflights) {
    EXPECT_EQ(count, 1) << target << ": the answer of a preflight is kept for its address\n" << tail(log, 25);
  }
}

TEST(Startup, ThePageReadsTheApiAfterOnePreflightAnAddressAndNoOtherOrigin) {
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
  EXPECT_EQ(report["apiAgain"], answered);
  EXPECT_EQ(report["apiOtherPath"], answered);
  EXPECT_EQ(report["website"], "refused");
  EXPECT_EQ(report["elsewhere"], "refused");
  EXPECT_EQ(report["blocked"], (json{VK_TEST_WEBSITE_ORIGIN, "http://127.0.0.2:9"})) << "refused by the page's policy";

  const auto log = standin.log();
  EXPECT_EQ(asked(log, "GET")["/api/site/season"], 2) << tail(log, 25);
  EXPECT_EQ(asked(log, "OPTIONS"), (std::map<std::string, int>{{"/api/site/season", 1}, {"/api/news/latest?lang=de", 1}}))
      << "one preflight an address: the second request takes the kept answer\n" << tail(log, 25);
}

}  // namespace
}  // namespace vk::testing
