// The captcha of the sign-up and password pages in the real program: a probe page on the local origin mounts the
// application's captcha module, whose frame the stand-in serves on the application origin. The frame's token must
// reach the page and the page's reset the frame, across the two origins.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "integration/program.h"
#include "integration/standin.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(CaptchaFrame, TheFrameOnTheApplicationOriginHandsTokensAndObeysAReset) {
  Standin standin;
  ASSERT_EQ(standin.address(), VK_TEST_APP_ORIGIN) << "the stand-in must listen on the API origin of this build";
  const auto switched = standin.request("POST", "/__standin/captcha", R"({"mode": "auto"})");
  ASSERT_EQ(switched.status, 200) << switched.body;

  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/captcha.html"}});
  const auto diagnosis = [&] {
    return "stand-in log:\n" + tail(standin.log(), 25) + "program events:\n" + tail(sandbox.probe_lines(), 25);
  };

  const auto first = next_report(standin, program, 0, 40s);
  ASSERT_TRUE(first) << "the page reported nothing within 40 s; " << run_state(program) << "\n" << diagnosis();
  auto [step, report] = *first;
  ASSERT_EQ(step, "tokens") << report.dump() << "\n" << diagnosis();

  EXPECT_EQ(report["notice"], nullptr) << "the captcha gave up: " << report.dump();
  const std::string frame = report["frame"].is_string() ? report["frame"].get<std::string>() : "";
  EXPECT_TRUE(frame.starts_with(std::string(VK_TEST_APP_ORIGIN) + "/turnstile-huelle.html?")) << frame;
  EXPECT_NE(report["origin"], VK_TEST_APP_ORIGIN) << "the page must run on the local origin";
  ASSERT_EQ(report["tokens"].size(), 2u) << "a token, then a second one after the reset: " << report.dump() << "\n"
                                         << diagnosis();
  EXPECT_NE(report["tokens"][0], report["tokens"][1]);
  EXPECT_EQ(matching(standin.log(), "POST /turnstile-huelle/token").size(), 2u) << diagnosis();

  // Both were minted by the stand-in for its site key: each passes a form's check once.
  for (const auto& token : report["tokens"]) {
    const std::string body = json{{"identifier", "nobody"}, {"turnstileToken", token}, {"lang", "de"}}.dump();
    const std::string type = "Content-Type: application/json\r\n";
    EXPECT_EQ(standin.request("POST", "/api/password/forgot", body, type).status, 200);
    EXPECT_EQ(standin.request("POST", "/api/password/forgot", body, type).status, 400) << "a token counts once";
  }
}

}  // namespace
}  // namespace vk::testing
