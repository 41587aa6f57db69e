// The piece set in the real program: anna chooses a set in the real settings page, and after a restart the home
// page's mini boards show that set's pieces, without a game having been opened. An observer put into the program's
// pages (pages/pieceset_observer.js) does what a member would and reports on the stand-in's request log.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "integration/keyring.h"
#include "integration/program.h"
#include "integration/standin.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(PieceSet, ASetChosenInTheSettingsShowsOnTheHomePagesMiniBoardsAfterARestart) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  ASSERT_EQ(standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})").status, 200);
  Sandbox sandbox;
  std::map<std::string, std::string> env{
      {"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()},
      {"VK_TEST_INIT_SCRIPT", std::string(VK_SOURCE_DIR) + "/shell/tests/pages/pieceset_observer.js"}};
  std::size_t reports = 0;
  const auto next = [&](Program& program, const std::string& step) {
    const auto report = next_report(standin, program, reports++, 90s);
    EXPECT_TRUE(report) << "no report " << step << "; " << run_state(program) << "\n" << tail(standin.log(), 25);
    if (!report) return json();
    EXPECT_EQ(report->first, step) << report->second.dump();
    return report->second;
  };

  {
    auto first = env;
    first["VK_TEST_START_PATH"] = "/__test/livestart.html?then=/menue/einstellungen";
    Program program(sandbox, {}, first);
    ASSERT_EQ(next(program, "chosen"), (json{{"figuren", "edel"}}));
    const auto boards = json::parse(standin.request("GET", "/__standin/board").body, nullptr, false);
    ASSERT_TRUE(boards.is_object());
    EXPECT_EQ(boards["anna"]["pieceSet"], "edel") << "the choice went to anna's account";
    program.stop();
  }

  // The program started again opens on the home page, signed in from the keyring.
  Program program(sandbox, {}, env);
  const auto home = next(program, "home");
  ASSERT_TRUE(home.is_object()) << home.dump();
  EXPECT_EQ(home["figuren"], "edel");
  EXPECT_EQ(home["symbols"], "0 0 128 128") << "the inlined symbols are the set's raster pieces: " << home.dump();
  EXPECT_GT(home.value("pieces", 0), 0) << "the home page shows games with their boards: " << home.dump();
  EXPECT_EQ(home["astray"], json::array()) << "every piece refers to a symbol of the inlined set";
  EXPECT_EQ(home["empty"], 0) << "every piece takes its room: " << home.dump();
  // home["first"], what the first mini board referred to when it was drawn, is there for a failure's reader: the
  // set's pieces stand there when its sprite came before the dashboard, which this test does not hold back.
}

}  // namespace
}  // namespace vk::testing
