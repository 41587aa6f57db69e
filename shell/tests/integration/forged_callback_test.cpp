// A sign-in callback address that no sign-in of the page waits for, in the real program with anna signed in: sent
// there by a link in the page or as a whole new page, the main window stays on her home page, shows nothing of the
// forged query, and the keyring keeps her sign-in, also after a Return on whatever has the focus then.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "integration/keyring.h"
#include "integration/program.h"
#include "integration/standin.h"
#include "integration/x11_input.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(ForgedCallback, LeavesTheSignedInMemberHerPageAndHerKeyringItem) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  ASSERT_EQ(standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})").status, 200);

  Sandbox sandbox;
  Program program(sandbox, {},
                  {{"VK_TEST_START_PATH", "/__test/forgedcallback.html"},
                   {"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()},
                   {"LANGUAGE", "de"}});
  std::size_t seen = 0;
  const auto next = [&](const std::string& step) -> json {
    const auto report = next_report(standin, program, seen, 60s);
    if (!report) {
      ADD_FAILURE() << "no report " << step << "; " << run_state(program) << "\n" << tail(standin.log(), 30);
      return nullptr;
    }
    ++seen;
    EXPECT_EQ(report->first, step) << report->second.dump();
    return report->first == step ? report->second : nullptr;
  };
  const json home = {{"address", "/"},    {"view", "home"}, {"loginError", false},
                     {"forgedText", false}, {"bell", true}};
  const auto as_home = [](json shown) {
    if (shown.is_object()) shown.erase("focus");
    return shown;
  };

  ASSERT_EQ(as_home(next("signed-in")), home) << tail(standin.log(), 30);
  ASSERT_EQ(keyring.stored_items(), 1u) << "anna's sign-in is one item of the keyring";

  // A link in the page.
  const json after_link = next("after-link");
  EXPECT_EQ(as_home(after_link), home) << after_link.dump();
  EXPECT_EQ(keyring.stored_items(), 1u);
  // The member presses Return, as she would on a focused "Erneut anmelden".
  const auto window = largest_window_origin();
  ASSERT_TRUE(window) << "no window of the program on the screen";
  ASSERT_TRUE(pointer_to({window->x + 40, window->y + 40}, 2)) << "the keys go to the window under the pointer";
  ASSERT_TRUE(press_return());
  const json after_return = next("after-return");
  EXPECT_EQ(after_return.value("loggedIn", false), true) << after_return.dump();
  EXPECT_EQ(keyring.stored_items(), 1u) << "the sign-in is still kept";

  // The whole page sent to the forged address: the application starts there, loads the member with the kept set and
  // draws her home page, whose badges it counts.
  // Only a new page asks for the profile; its badges come after its drawing.
  const auto profiles = matching(standin.log(), "GET /api/auth/profile").size();
  ASSERT_TRUE(standin.wait_for_log("GET /api/auth/profile", profiles, 30s)) << tail(standin.log(), 30);
  const auto dashboards = matching(standin.log(), "GET /api/dashboard").size();
  EXPECT_TRUE(standin.wait_for_log("GET /api/dashboard", dashboards, 30s)) << tail(standin.log(), 30);
  EXPECT_EQ(keyring.stored_items(), 1u);
  for (const auto& line : standin.log()) {
    EXPECT_FALSE(line.starts_with("POST /oauth/token/revocation")) << "signed out: " << line;
  }
  const auto exchanges = json::parse(standin.request("GET", "/__standin/oauth").body, nullptr, false);
  ASSERT_TRUE(exchanges.is_object());
  EXPECT_EQ(exchanges["log"].size(), 1u) << "one code exchange, the genuine one: " << exchanges["log"].dump();
}

}  // namespace
}  // namespace vk::testing
