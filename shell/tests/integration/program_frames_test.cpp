// No page of the program is ever shown inside a frame, nested or not, with or without the member's click: a frame
// of another origin in the main window adds a frame of a page of the program (the TV question, the start page, a
// packed script as a document), either the application's captcha frame, served hostile with the sandbox the
// application gives it, or a frame the page places itself. The probe page, the only document that may read one of
// its own origin, looks through every frame it holds. The frames come from the stand-in's test additions.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "integration/program.h"
#include "integration/standin.h"
#include "integration/x11_input.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string frames_standin = std::string(VK_SOURCE_DIR) + "/shell/tests/integration/cross_origin_standin.mjs";

struct Nesting {
  const char* name;
  std::vector<std::string> standin_options;
  std::string probe_query;
  std::string to;  // the page of the program the frame nests
  bool click;      // the frame nests after the member's click, else at once
};

void PrintTo(const Nesting& nesting, std::ostream* out) { *out << nesting.name; }

// A frame of the page's own: its sandbox attribute (none when null), and what it nests in which element.
std::string own_frame(const char* sandbox, const std::string& to, bool click, const char* tag = "iframe") {
  std::string query = "frame=own&nest=" +
                      query_escaped("to=" + query_escaped(to) + "&when=" + (click ? "click" : "now") + "&tag=" + tag);
  if (sandbox) query += "&sandbox=" + query_escaped(sandbox);
  return query;
}

const std::string tv = "/tv?user_code=BCDF-GHJK";
const char* const captcha_sandbox = "allow-scripts allow-same-origin";

class ProgramFrames : public ::testing::TestWithParam<Nesting> {};

TEST_P(ProgramFrames, NoDocumentOfTheProgramAppearsInAnyFrame) {
  const Nesting& nesting = GetParam();
  Standin standin(nesting.standin_options, frames_standin);
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/programframes.html?" + nesting.probe_query}});
  const auto diagnosis = [&] {
    return run_state(program) + "\nstand-in log:\n" + tail(matching(standin.log(), "GET /__probe?"), 12) +
           "program events:\n" + tail(sandbox.probe_lines(), 12);
  };

  ASSERT_TRUE(standin.wait_for_log("GET /__probe?step=framed", 0, 60s)) << diagnosis();
  // The program's answers forbid framing in both forms.
  const auto answer = standin.wait_for_log("GET /__probe?step=answer", 0, 0s);
  ASSERT_TRUE(answer) << diagnosis();
  EXPECT_EQ(parse_report(*answer).second,
            (json{{"frameOptions", "DENY"}, {"policy", json::array({"frame-ancestors 'none'"})}}));
  if (nesting.click) {
    ASSERT_TRUE(click_into_window()) << "no window of the program on the screen";
  }
  ASSERT_TRUE(standin.wait_for_log("GET /__probe?step=nested", 0, 20s)) << diagnosis();

  // The load ends one of three ways: the shell refuses the navigation (nothing loads after that), refuses the
  // frame the answer, or the frame's load ends and the page says what it saw then.
  const std::string address = "vkapp://localhost" + nesting.to;
  const auto refused = [&] {
    const auto lines = sandbox.probe_lines();
    return std::ranges::find(lines, "navigation-refused main " + address) != lines.end() ||
           std::ranges::find(lines, "frame-refused " + address) != lines.end();
  };
  std::optional<std::string> settled;
  for (const auto deadline = Clock::now() + 30s; !settled && !refused() && Clock::now() < deadline;) {
    settled = standin.wait_for_log("GET /__probe?step=settled", 0, 100ms);
  }
  ASSERT_TRUE(settled || refused()) << diagnosis();
  if (settled) {
    EXPECT_EQ(parse_report(*settled).second, json::array()) << diagnosis();
    const auto inner = standin.wait_for_log("GET /__probe?step=inner+load", 0, 0s);
    ASSERT_TRUE(inner);
    const json seen = parse_report(*inner).second;
    EXPECT_FALSE(seen.is_string() && seen.get<std::string>().starts_with("vkapp:")) << seen.dump();
  }
  EXPECT_TRUE(matching(standin.log(), "GET /__probe?step=program+frame").empty())
      << "a page of the program showed in a frame: " << diagnosis();
  const auto addresses = matching(sandbox.probe_lines(), "address main ");
  ASSERT_FALSE(addresses.empty());
  EXPECT_TRUE(addresses.back().starts_with("address main vkapp://localhost/__test/programframes.html"))
      << "the window stays on its page: " << addresses.back();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ProgramFrames,
    ::testing::Values(
        // The application's captcha frame, with the sandbox the application gives it.
        Nesting{"CaptchaFrameAfterAClick", {"--nesting-captcha", "click"}, "frame=captcha", tv, true},
        Nesting{"CaptchaFrameAtOnce", {"--nesting-captcha", "now"}, "frame=captcha", tv, false},
        // A frame of a third party placed directly in the page: with the captcha's sandbox, an origin of its own
        // (sandboxed without its origin), and without a sandbox.
        Nesting{"SandboxedLikeTheCaptchaStartPage", {}, own_frame(captcha_sandbox, "/", true), "/", true},
        Nesting{"SandboxedLikeTheCaptchaAtOnce", {}, own_frame(captcha_sandbox, tv, false), tv, false},
        Nesting{"OriginOfItsOwnTvQuestion", {}, own_frame("allow-scripts", tv, true), tv, true},
        Nesting{"UnsandboxedScriptAsDocument", {}, own_frame(nullptr, "/app/config.js", true), "/app/config.js", true},
        // An object element holds a document as a frame does.
        Nesting{"UnsandboxedObject", {}, own_frame(nullptr, tv, true, "object"), tv, true}),
    [](const ::testing::TestParamInfo<Nesting>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk::testing
