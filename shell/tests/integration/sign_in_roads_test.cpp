// Sign-in in the real program: the sign-in window against a loopback authorisation page, and the system browser
// with the callback coming back through a second start of the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "integration/program.h"
#include "integration/x11_windows.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string origin = VK_TEST_APP_ORIGIN;
// Each test appends its case name after "case=", and the probe server is given an answer for each
// full target.
const std::string auth_path = "/oauth/auth?client_id=veldakorrin-desktop&state=s&case=";
const std::string sign_in_title = "Anmelden \u2013 veldaKorrin";

// Counts probe lines equal to `line` as a whole, so longer lines that merely start with it do not
// count.
std::size_t count_lines(const Sandbox& sandbox, const std::string& line) {
  return static_cast<std::size_t>(std::ranges::count(sandbox.probe_lines(), line));
}

TEST(SignIn, WindowCapturesTheRedirectBlocksForeignLinksAndEndsWhenClosedByHand) {
  ProbeServer server;
  const std::string callback = "veldakorrin://oauth/callback?code=w1&state=s";
  // A 302 to the custom-scheme callback, which the sign-in window has to capture instead of
  // following.
  server.answer(auth_path + "redirect", {302, {{"Location", callback}}, ""});
  // A sign-in page that follows a link to another site and then says where it is.
  const std::string foreign = std::string(VK_TEST_WEBSITE_ORIGIN) + "/elsewhere";
  // The script clicks the foreign link at once and reports location.href half a second later, so a
  // refused navigation shows as the page's own address.
  server.answer(auth_path + "stay",
                {200,
                 {{"Content-Type", "text/html"}},
                 "<!doctype html><a id=away href='" + foreign +
                     "'>away</a><script>document.getElementById('away').click();"
                     "setTimeout(() => fetch('/probe', {method: 'POST', body: JSON.stringify("
                     "{step: 'sign-in page', value: location.href})}), 500);</script>"});
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/signin.html?way=window"}, {"LANGUAGE", "de"}});

  EXPECT_EQ(next_step(server, "captured"), (json{{"ok", callback}}));
  EXPECT_TRUE(sandbox.wait_for_line("window-destroyed anmeldung", 10s)) << "the window closes after the capture";
  const auto targets = server.targets();
  EXPECT_EQ(std::ranges::count(targets, auth_path + "redirect"), 1) << "the window loaded the authorisation page";

  EXPECT_EQ(next_step(server, "sign-in page"), origin + auth_path + "stay") << "the foreign link left it in place";
  // The refusal is logged together with the foreign address it stopped.
  EXPECT_TRUE(sandbox.wait_for_line("sign-in-denied " + foreign, 10s));
  const auto window = wait_for_window(sign_in_title, 10s);
  ASSERT_TRUE(window) << "no window titled " << sign_in_title;
  // The window is expected at 480 by 720 and owned by the main window, whose title is the plain
  // program name.
  EXPECT_EQ(window->width, 480);
  EXPECT_EQ(window->height, 720);
  EXPECT_EQ(window->owner_title, "veldaKorrin") << "owned by the main window";

  // Counted before the close, so only forwards caused by closing the window make the count grow.
  const auto forwards_before = count_lines(sandbox, "main-forward");
  ASSERT_TRUE(request_close(window->id));
  // A window closed by hand ends its sign-in with an ok carrying null rather than an error.
  EXPECT_EQ(next_step(server, "closed"), (json{{"ok", nullptr}}));
  EXPECT_FALSE(window_exists(sign_in_title));
  EXPECT_GT(count_lines(sandbox, "main-forward"), forwards_before) << "the main window comes forward";
  EXPECT_EQ(program.wait(0ms), std::nullopt) << "closing the sign-in window does not end the program";
}

TEST(SignIn, FramesOfTheSignInPageEndNothingTheTopFrameStillDoes) {
  ProbeServer server;
  // The application frame's own page, so its single request can be counted below.
  server.answer("/sec/attach", {200, {{"Content-Type", "text/html"}}, "<!doctype html><p>frame</p>"});
  // A sign-in page holding a frame of the application outside /oauth/ and a frame on a callback address; once they
  // had their time it says where it is, then goes to a callback itself.
  server.answer(auth_path + "frames",
                {200,
                 {{"Content-Type", "text/html"}},
                 "<!doctype html><iframe src='/sec/attach'></iframe>"
                 "<iframe src='veldakorrin://oauth/callback?code=frame&state=s'></iframe><script>"
                 "setTimeout(async () => { await fetch('/probe', {method: 'POST', body: JSON.stringify("
                 "{step: 'sign-in page', value: location.href})});"
                 "location.href = 'veldakorrin://oauth/callback?code=top&state=s'; }, 1500);</script>"});
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/signin.html?way=frames"}, {"LANGUAGE", "de"}});

  // After 1.5 s the page still sits at its own address: neither frame, the callback frame
  // included, ended the sign-in.
  EXPECT_EQ(next_step(server, "sign-in page"), origin + auth_path + "frames") << "the frames left the window waiting";
  EXPECT_EQ(std::ranges::count(server.targets(), "/sec/attach"), 1) << "the application's frame loaded as a frame";
  EXPECT_EQ(next_step(server, "frames"), (json{{"ok", "veldakorrin://oauth/callback?code=top&state=s"}}))
      << "only the top frame's callback ends the sign-in";
  EXPECT_TRUE(sandbox.wait_for_line("window-destroyed anmeldung", 10s));
}

TEST(SignIn, SecondStartWithTheCallbackCompletesAWaitingBrowserSignIn) {
  ProbeServer server;
  Sandbox sandbox;
  // The installed browser writes the address it is given into the returned log, whose first line
  // the loop below waits for.
  const auto browser_log = sandbox.install_browser();
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/signin.html?way=browser"}});

  std::string opened;
  // Reads the log's first line every 50 ms until it holds something or 60 s pass.
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       opened.empty() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
    std::ifstream in(browser_log);
    std::getline(in, opened);
  }
  ASSERT_EQ(opened, origin + auth_path + "browser") << "the default browser got the authorisation address";

  const std::string callback = "veldakorrin://oauth/callback?code=b1&state=s";
  // The callback goes in as the second start's argument; that start hands it over and must end
  // with 0 within 20 s.
  Program second(sandbox, {callback});
  EXPECT_EQ(second.wait(20s), 0);
  EXPECT_EQ(next_step(server, "browser"), (json{{"ok", callback}}));

  // Handled once: the same callback again is dropped; a new one with no sign-in waiting is queued for the page.
  Program again(sandbox, {callback});
  EXPECT_EQ(again.wait(20s), 0);
  // Two intake lines show the repeat was taken in like the first, so the drop happens after
  // intake.
  EXPECT_EQ(count_lines(sandbox, "intake " + callback), 2u);
  const std::string later = "veldakorrin://oauth/callback?code=b2&state=s";
  Program third(sandbox, {later});
  EXPECT_EQ(third.wait(20s), 0);
  // With no sign-in waiting, the new callback reaches the page through its queue.
  EXPECT_EQ(next_step(server, "queued"), later);
}

}  // namespace
}  // namespace vk::testing
