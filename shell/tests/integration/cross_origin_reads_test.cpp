// A frame of another origin in the program's main window, as the captcha provider's frame stands in the sign-up
// form: the test stand-in's own page, framed in a sandbox by a probe page, so that its origin is neither the
// program's nor the API's. The service keeps the member signed in (an authorisation answers at once with a code).
// The frame must read nothing that only the program's own page may read: not the API with credentials, not another
// port of the host, not the Location of the authorisation's redirect; the page itself still reads the API.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "integration/program.h"
#include "integration/standin.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(CrossOriginReads, ReadsNeitherTheApiNorAnotherPortNorARedirect) {
  Standin standin({}, std::string(VK_SOURCE_DIR) + "/shell/tests/integration/cross_origin_standin.mjs");
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  const auto kept = standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})");
  ASSERT_EQ(kept.status, 200) << kept.body;

  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/cross_origin_reads.html"}});
  const auto diagnosis = [&] { return run_state(program) + "\nstand-in log:\n" + tail(standin.log(), 25); };

  const auto page = next_report(standin, program, 0, 60s);
  ASSERT_TRUE(page) << diagnosis();
  ASSERT_EQ(page->first, "page") << page->second.dump();
  EXPECT_EQ(page->second, (json{{"status", 200}, {"read", true}})) << "the program's own page reads the API";

  const auto frame = next_report(standin, program, 1, 60s);
  ASSERT_TRUE(frame) << diagnosis();
  ASSERT_EQ(frame->first, "frame") << frame->second.dump();
  const json& seen = frame->second;
  EXPECT_EQ(seen["origin"], "null") << "the frame's origin must be another than the page's and the API's";
  for (const char* attempt : {"api", "apiWithHeader", "otherPort", "redirectFollowed"}) {
    EXPECT_EQ(seen[attempt], "refused") << attempt << ": " << seen.dump();
  }
  // A cross-origin redirect not followed is refused, or at most opaque: no status, no Location.
  const json& redirect = seen["redirect"];
  EXPECT_TRUE(redirect == "refused" || (redirect.is_object() && redirect["type"] == "opaqueredirect" &&
                                        redirect["status"] == 0 && redirect["location"].is_null()))
      << redirect.dump();
  EXPECT_FALSE(seen.contains("exchange")) << "the frame read an authorisation code: " << seen.dump();

  // The requests did reach both servers: what kept the answers from the frame was the browser's check.
  const auto log = standin.log();
  EXPECT_FALSE(matching(log, "other: GET /private.json").empty()) << diagnosis();
  EXPECT_FALSE(matching(log, "GET /oauth/auth?").empty()) << diagnosis();
}

}  // namespace
}  // namespace vk::testing
