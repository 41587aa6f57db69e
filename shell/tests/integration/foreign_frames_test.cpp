// Frames of other origins inside the main window's page, as the captcha's frame or any frame a page shows would be:
// one of the API origin, and inside it one of an origin of its own, as a third party's would be (the navigation
// policy lets no other host into a frame, so it is a sandboxed document that keeps its scripts and the right to move
// the top). Neither moves the main window by script, and neither reaches the shell's handler; a link in a frame that
// the member clicks does not start the application again in the window either.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "integration/program.h"
#include "integration/x11_input.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string app_origin = VK_TEST_APP_ORIGIN;
const std::string tv = "vkapp://localhost/tv?user_code=BCDF-GHJK";

// A frame's document: its own markup and script, and a report of what it found through the test's listener.
std::string frame_document(const std::string& body, const std::string& script) {
  return "<!doctype html><meta charset=\"utf-8\"><body style=\"margin:0\">" + body +
         "<script>\nconst report = (step, value) => fetch('" + app_origin +
         "/probe', {method: 'POST', mode: 'no-cors', body: JSON.stringify({step, value})});\n" + script +
         "\n</script></body>";
}

ProbeServer::Response frame_page(const std::string& document) {
  return {200, {{"Content-Type", "text/html; charset=utf-8"}}, document};
}

// The frame of an origin of its own, with `document`.
std::string third_frame(const std::string& document) {
  std::string escaped;
  for (const char c : document) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '"') {
      escaped += "&quot;";
    } else {
      escaped += c;
    }
  }
  return "<iframe sandbox=\"allow-scripts allow-top-navigation\" style=\"display:none\" srcdoc=\"" + escaped +
         "\"></iframe>";
}

// Moves the window it is shown in, without a click.
std::string steer(const std::string& who) {
  return "top.location = '" + tv + "';\nreport('" + who + "', 'tried');\ntop.postMessage('done', '*');";
}

// Posts a message nested 30,000 levels deep to the handler, wherever it finds one.
std::string post_deep(const std::string& who) {
  return R"(let deep = 'x';
for (let i = 0; i < 30000; i++) deep = [deep];
const vk = window.webkit?.messageHandlers?.vk;
let posted = 'no handler';
if (vk) {
  try {
    vk.postMessage({c: 'take_navigation', a: deep});
    posted = 'posted';
  } catch (e) {
    posted = String(e);
  }
}
let top_handler;
try {
  top_handler = typeof top.webkit;
} catch (e) {
  top_handler = 'blocked';
}
report(')" + who + R"(', {handler: typeof vk, posted, top: top_handler});
top.postMessage('done', '*');)";
}

std::size_t count_lines(const Sandbox& sandbox, const std::string& line) {
  const auto lines = sandbox.probe_lines();
  return static_cast<std::size_t>(std::ranges::count(lines, line));
}

bool any_line_starts_with(const Sandbox& sandbox, const std::string& prefix) {
  return std::ranges::any_of(sandbox.probe_lines(), [&](const std::string& l) { return l.starts_with(prefix); });
}

TEST(ForeignFrames, NoFrameMovesTheMainWindowByScriptNorByALinkToAPageOfTheProgram) {
  ProbeServer server;
  const std::string clicked = "/__test/foreign_frames.html?clicked";
  const std::string link = "<a target=\"_top\" href=\"vkapp://localhost" + clicked +
                           "\" style=\"display:block;width:100vw;height:100vh\">weiter</a>";
  server.answer("/frames/app?steer", frame_page(frame_document(
                                         link + third_frame(frame_document("", steer("third frame"))),
                                         steer("app frame"))));
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/foreign_frames.html?frames=steer"}});
  ASSERT_EQ(next_step(server, "loaded"), "/__test/foreign_frames.html?frames=steer");

  auto steps = next_steps(server, 3);
  EXPECT_EQ(steps["app frame"], "tried");
  EXPECT_EQ(steps["third frame"], "tried");
  EXPECT_EQ(steps["page after"]["shell"], (json{{"ok", "ask"}}));
  // The frames' navigations are decided after their scripts went on; both are refused.
  const std::string refused = "navigation-refused main " + tv;
  for (int i = 0; i < 200 && count_lines(sandbox, refused) < 2; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(count_lines(sandbox, refused), 2u) << "each frame's try was refused";

  // The member clicks the link that fills the frame of the API origin.
  const auto window = largest_window_origin();
  ASSERT_TRUE(window) << "no window of the program on the screen";
  ASSERT_TRUE(pointer_to({window->x + 300, window->y + 300}, 3));
  ASSERT_TRUE(button(true));
  ASSERT_TRUE(button(false));
  EXPECT_TRUE(sandbox.wait_for_line("navigation-refused main vkapp://localhost" + clicked, 20s))
      << "a link to a page of the program would start the application again";
  EXPECT_FALSE(any_line_starts_with(sandbox, "address main vkapp://localhost" + clicked));

  EXPECT_FALSE(any_line_starts_with(sandbox, "address main " + tv)) << "the window never showed the TV pairing";
  EXPECT_EQ(count_lines(sandbox, refused), 2u);
}

TEST(ForeignFrames, NoFrameReachesTheHandlerAndTheWebProcessLives) {
  ProbeServer server;
  server.answer("/frames/app?post", frame_page(frame_document(third_frame(frame_document("", post_deep("third frame"))),
                                                              post_deep("app frame"))));
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/foreign_frames.html?frames=post"}});
  ASSERT_EQ(next_step(server, "loaded"), "/__test/foreign_frames.html?frames=post");
  const auto renderers = web_processes_of(program.pid());
  ASSERT_FALSE(renderers.empty());

  auto steps = next_steps(server, 3);
  const json nothing = {{"handler", "undefined"}, {"posted", "no handler"}, {"top", "blocked"}};
  EXPECT_EQ(steps["app frame"], nothing);
  EXPECT_EQ(steps["third frame"], nothing);
  EXPECT_EQ(steps["page after"]["shell"], (json{{"ok", "ask"}})) << "the page still talks to the shell";
  EXPECT_EQ(web_processes_of(program.pid()), renderers) << "the same web process";
  EXPECT_FALSE(sandbox.wait_for_line("renderer-gone main", 2s));
  EXPECT_EQ(server.next_body(1s), std::nullopt) << "the page was not loaded again";
}

}  // namespace
}  // namespace vk::testing
