// The whole road of a sign-in in the real program: the stand-in service on the API origin, a private session bus with
// an unlocked keyring, and a page that signs in with the application's own sign-in client through the sign-in
// window. The token set must end up in the keyring and nowhere in the page's storage.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "integration/keyring.h"
#include "integration/program.h"
#include "integration/standin.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(AppSignIn, SignInThroughTheSignInWindowStoresTheTokenSetInTheKeyringOnly) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  const auto switched = standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})");
  ASSERT_EQ(switched.status, 200) << switched.body;

  Sandbox sandbox;
  Program program(sandbox, {},
                  {{"VK_TEST_START_PATH", "/__test/appsignin.html"},
                   {"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}});
  const auto diagnosis = [&] {
    return "stand-in log:\n" + tail(standin.log(), 25) + "program events:\n" + tail(sandbox.probe_lines(), 25);
  };

  // The page's one report, unless the program ends first.
  const auto first = next_report(standin, program, 0, 20s);
  ASSERT_TRUE(first) << "the page reported nothing within 20 s; " << run_state(program) << "\n" << diagnosis();
  auto [step, report] = *first;
  ASSERT_EQ(step, "signed-in") << report.dump() << "\n" << diagnosis();

  EXPECT_EQ(report["signIn"], (json{{"ok", "/partien"}})) << "the sign-in ends on the page it started from\n"
                                                          << diagnosis();
  EXPECT_EQ(report["redirects"], 1) << "the captured redirect reaches the page once";
  EXPECT_EQ(report["loggedIn"], true);
  EXPECT_EQ(report["freshClient"], true) << "a new sign-in client finds the set through the secure store";

  // Through the sign-in window: the shell loaded the authorisation address there and closed the window on capture.
  const auto authorisations = matching(standin.log(), "GET /oauth/auth?");
  ASSERT_EQ(authorisations.size(), 1u) << diagnosis();
  EXPECT_NE(authorisations[0].find("client_id=veldakorrin-desktop"), std::string::npos) << authorisations[0];
  EXPECT_NE(authorisations[0].find("&vn_ui=fenster"), std::string::npos) << authorisations[0];
  EXPECT_TRUE(sandbox.wait_for_line("window-built anmeldung", 1s)) << diagnosis();
  EXPECT_TRUE(sandbox.wait_for_line("window-destroyed anmeldung", 10s)) << "the window closes after the capture";
  auto oauth = json::parse(standin.request("GET", "/__standin/oauth").body, nullptr, false);
  ASSERT_TRUE(oauth.is_object()) << "the stand-in's sign-in summary is no JSON object";
  EXPECT_EQ(oauth["log"].size(), 1u) << oauth.dump();
  EXPECT_EQ(oauth["log"][0]["grant"], "authorization_code");
  EXPECT_EQ(oauth["log"][0]["ok"], true) << "the code was exchanged once, with its verifier";

  // In the keyring, read by another process: the member's live token set.
  const auto stored = run(keyring, "get", "tokens");
  ASSERT_EQ(stored.answer, "value") << stored.err;
  auto set = json::parse(stored.value, nullptr, false);
  ASSERT_TRUE(set.is_object()) << "the stored value is no JSON object";
  // Only the shape is shown on failure: the tokens stay out of the test's output.
  std::string shape;
  for (const auto& [name, value] : set.items()) shape += name + ":" + value.type_name() + " ";
  ASSERT_TRUE(set["accessToken"].is_string() && !set["accessToken"].get<std::string>().empty()) << shape;
  EXPECT_TRUE(set["refreshToken"].is_string() && !set["refreshToken"].get<std::string>().empty()) << shape;
  EXPECT_TRUE(set["idToken"].is_string()) << shape;
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  EXPECT_TRUE(set["expiresAt"].is_number() && set["expiresAt"].get<double>() > static_cast<double>(now_ms))
      << "expiresAt " << set["expiresAt"];
  const auto profile = standin.request("GET", "/api/auth/profile", {},
                                       "Authorization: Bearer " + set["accessToken"].get<std::string>() + "\r\n");
  ASSERT_EQ(profile.status, 200) << "the stored access token is not valid: " << profile.body;
  EXPECT_EQ(json::parse(profile.body, nullptr, false)["user"]["nick"], "anna");

  // Not in the page's storage: no value holds a token, no key names one, and the flow record is gone.
  EXPECT_GE(report["secretsKnown"], 2) << "the page knew the tokens it searched for";
  for (const char* area : {"local", "session"}) {
    SCOPED_TRACE(area);
    EXPECT_EQ(report[area]["holdsToken"], false) << report[area].dump();
    for (const auto& key : report[area]["keys"]) {
      std::string lower = key.get<std::string>();
      std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
      EXPECT_EQ(lower.find("token"), std::string::npos) << "page storage has the key " << key;
      EXPECT_NE(key, "vk.oauthFlow") << "the flow record outlived the sign-in";
    }
  }
}

// What scripts/run.sh promises: the program and the stand-in started again continue the sign-in, because the
// stand-in keeps the tokens it issued in its state file and the program keeps its set in the keyring.
TEST(AppSignIn, SignInOutlivesARestartOfProgramAndStandinWithAStateFile) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Sandbox sandbox;
  const std::string state = (sandbox.root() / "standin-state.bin").string();
  const std::map<std::string, std::string> bus{{"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}};
  auto with = [&](const std::string& page) {
    auto env = bus;
    env["VK_TEST_START_PATH"] = page;
    return env;
  };

  {
    Standin standin({"--state", state});
    // Access tokens that run out at once: the next start has to renew with the refresh token.
    const auto switched = standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna", "accessTtl": 1})");
    ASSERT_EQ(switched.status, 200) << switched.body;
    Program program(sandbox, {}, with("/__test/appsignin.html"));
    const auto report = next_report(standin, program, 0, 30s);
    ASSERT_TRUE(report) << "the first start reported nothing\n" << tail(standin.log(), 25);
    ASSERT_EQ(report->first, "signed-in") << report->second.dump();
    ASSERT_EQ(report->second["loggedIn"], true) << report->second.dump();
    program.stop();
  }

  Standin standin({"--state", state});
  Program program(sandbox, {}, with("/__test/signedin.html"));
  const auto report = next_report(standin, program, 0, 30s);
  ASSERT_TRUE(report) << "the second start reported nothing\n" << tail(standin.log(), 25);
  EXPECT_EQ(report->first, "profile");
  EXPECT_EQ(report->second, (json{{"loaded", true}, {"nick", "anna"}})) << tail(standin.log(), 25);
  auto oauth = json::parse(standin.request("GET", "/__standin/oauth").body, nullptr, false);
  ASSERT_TRUE(oauth.is_object());
  json refreshes = json::array();
  for (const auto& entry : oauth["log"]) {
    if (entry["grant"] == "refresh_token") refreshes.push_back(entry);
  }
  ASSERT_FALSE(refreshes.empty()) << "the restarted program did not renew: " << oauth["log"].dump();
  EXPECT_EQ(refreshes.back()["ok"], true) << "a refresh token issued before the restart renews after it: "
                                          << refreshes.dump();
}

// A sign-out while the keyring is locked: the secure store cannot remove the sign-in, the sign-out says so, and the
// start after the keyring was unlocked again does not come back signed in: it removes the kept sign-in first.
TEST(AppSignIn, ASignOutThatTheLockedKeyringRefusesIsReportedAndNotUndoneByTheNextStart) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin;
  ASSERT_EQ(standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})").status, 200);
  Sandbox sandbox;
  auto with = [&](const std::string& page) {
    return std::map<std::string, std::string>{{"VK_TEST_START_PATH", page},
                                              {"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}};
  };
  std::size_t reports = 0;
  const auto next = [&](Program& program, const std::string& step) {
    const auto report = next_report(standin, program, reports++, 30s);
    EXPECT_TRUE(report) << "no report " << step << "; " << run_state(program) << "\n" << tail(standin.log(), 25);
    if (!report) return json();
    EXPECT_EQ(report->first, step) << report->second.dump();
    return report->second;
  };
  {
    Program program(sandbox, {}, with("/__test/appsignin.html"));
    ASSERT_EQ(next(program, "signed-in")["loggedIn"], true);
    program.stop();
  }
  {
    Program program(sandbox, {}, with("/__test/signout.html"));
    ASSERT_EQ(next(program, "start"), (json{{"loggedIn", true}}));
    keyring.lock();
    EXPECT_EQ(next(program, "signed-out"),
              (json{{"left", false}, {"kept", {"keychain"}}, {"loggedIn", false}, {"freshClient", false}}))
        << "the sign-out reports the kept sign-in, and no window uses it";
    program.stop();
  }
  EXPECT_EQ(run(keyring, "get", "tokens").answer, "error keychain") << "still locked, the item still there";

  keyring.restart_unlocked();
  ASSERT_EQ(run(keyring, "get", "tokens").answer, "value") << "unlocked: the kept sign-in is readable again";
  Program program(sandbox, {}, with("/__test/signout.html?nur-lesen"));
  EXPECT_EQ(next(program, "start"), (json{{"loggedIn", false}})) << "the next start is a guest";
  EXPECT_EQ(run(keyring, "get", "tokens").answer, "null") << "and removed the kept sign-in";
}

// A view that has never been shown loads from the program's packed files: the service is never asked for a module,
// so going offline cannot keep a tab from drawing, and no stale-module reload can come from it.
TEST(AppSignIn, EveryViewModuleLoadsFromTheProgramWithoutTheService) {
  Standin standin;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/views.html"}});
  const auto report = next_report(standin, program, 0, 30s);
  ASSERT_TRUE(report) << "the page reported nothing\n" << tail(standin.log(), 25);
  ASSERT_EQ(report->first, "views");
  EXPECT_GT(report->second["count"].get<int>(), 30) << report->second.dump();
  EXPECT_EQ(report->second["failed"], json::array()) << report->second.dump();
  for (const auto& line : standin.log()) {
    EXPECT_FALSE(line.starts_with("GET /app/") || line.starts_with("GET /version.json")) << "asked the service: " << line;
  }
}

}  // namespace
}  // namespace vk::testing
