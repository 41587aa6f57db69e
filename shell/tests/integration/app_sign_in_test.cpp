// The whole road of a sign-in in the real program: the stand-in service on the API origin, a private session bus with
// an unlocked keyring, and a page that signs in with the application's own sign-in client through the sign-in
// window. The token set must end up in the keyring and nowhere in the page's storage.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "integration/keyring.h"
#include "integration/program.h"
#include "integration/standin.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string origin = VK_TEST_APP_ORIGIN;

// The step and value of a probe report's log line ("GET /__probe?step=…&value=<JSON>").
std::pair<std::string, json> parse_report(const std::string& line) {
  const auto query = line.substr(line.find('?') + 1);
  GHashTable* params = g_uri_parse_params(query.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
  if (!params) return {"", nullptr};
  const auto* step = static_cast<const char*>(g_hash_table_lookup(params, "step"));
  const auto* value = static_cast<const char*>(g_hash_table_lookup(params, "value"));
  std::pair<std::string, json> report{step ? step : "", json::parse(value ? value : "null", nullptr, false)};
  g_hash_table_unref(params);
  return report;
}

std::string tail(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  for (auto it = lines.size() > count ? lines.end() - static_cast<std::ptrdiff_t>(count) : lines.begin();
       it != lines.end(); ++it) {
    text += "  " + *it + "\n";
  }
  return text;
}

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  std::ranges::copy_if(lines, std::back_inserter(out), [&](const std::string& l) { return l.starts_with(prefix); });
  return out;
}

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
  std::optional<std::string> line;
  for (const auto deadline = Clock::now() + 20s; !line && Clock::now() < deadline;) {
    if (const auto ended = program.wait(0ms)) FAIL() << "the program ended with " << *ended << "\n" << diagnosis();
    line = standin.wait_for_log("GET /__probe?", 0, 250ms);
  }
  ASSERT_TRUE(line) << "the page reported nothing within 20 s\n" << diagnosis();
  auto [step, report] = parse_report(*line);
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

}  // namespace
}  // namespace vk::testing
