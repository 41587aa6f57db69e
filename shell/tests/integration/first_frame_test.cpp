// The first frames of the real program with a theme the member chose: from the first map of its window to the first
// view, grabbed from the screen again and again, no frame shows mostly the other theme. The theme is chosen in a
// first run (the page stores it, as the settings page does); the second run is the one watched. With "VK_TEST_SHOTS"
// naming a folder, every grab is written there as a pixmap.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "integration/program.h"
#include "integration/standin.h"
#include "integration/x11_screen.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Put into every page of the program after the bridge: on the application's pages it stores the chosen theme (when
// one is given) before the page's first script, and reports the first view with the theme it shows.
std::string observer(const std::string& choose) {
  std::ostringstream script;
  script << "if (location.protocol === 'vkapp:' && !location.pathname.startsWith('/__test/') && window.top === window) {\n";
  if (!choose.empty()) script << "  localStorage.setItem('vk.theme', JSON.stringify('" << choose << "'));\n";
  script << "  const shown = setInterval(() => {\n"
            "    if (!document.querySelector('#view [data-view]')) return;\n"
            "    clearInterval(shown);\n"
            "    const value = {theme: document.documentElement.getAttribute('data-theme'),\n"
            "      stored: localStorage.getItem('vk.theme'), background: getComputedStyle(document.body).backgroundColor};\n"
            "    fetch('" << origin << "/__probe?' + new URLSearchParams({step: 'first-view', value: JSON.stringify(value)}),\n"
            "      {mode: 'no-cors', cache: 'no-store'});\n"
            "  }, 20);\n"
            "}\n";
  return script.str();
}

struct Watched {
  int frames = 0;             // grabs from the first map until the first view was reported
  int after = 0;              // grabs after it
  std::vector<std::string> wrong;  // "frame 3: 87 % light"
  json first_view;
};

// Starts the program and grabs its window from its first map until the first view was reported and half a second
// more; a frame counts as wrong when more than half its pixels are of the other theme.
Watched watch_first_frames(Standin& standin, const Sandbox& sandbox, const std::map<std::string, std::string>& env,
                           bool dark_wanted) {
  const char* shots = std::getenv("VK_TEST_SHOTS");
  Watched watched;
  ScreenGrabber screen;
  const std::size_t reports_before = matching(standin.log(), "GET /__probe?").size();
  Program program(sandbox, {}, env);
  std::optional<Clock::time_point> viewed;
  for (const auto deadline = Clock::now() + 120s; Clock::now() < deadline;) {
    if (!viewed && matching(standin.log(), "GET /__probe?").size() > reports_before) viewed = Clock::now();
    if (viewed && Clock::now() - *viewed > 500ms) break;
    const auto shot = screen.largest_window();
    if (!shot) continue;
    const int index = watched.frames + watched.after;
    (viewed ? watched.after : watched.frames) += 1;
    const double other = dark_wanted ? shot->light_share() : shot->dark_share();
    if (other > 0.5) {
      watched.wrong.push_back("frame " + std::to_string(index) + ": " + std::to_string(static_cast<int>(other * 100)) +
                              (dark_wanted ? " % light" : " % dark"));
    }
    if (shots) shot->write(std::filesystem::path(shots) / ((dark_wanted ? "dark-" : "light-") + std::to_string(index) + ".ppm"));
  }
  const auto report = next_report(standin, program, reports_before, 1s);
  if (report && report->first == "first-view") watched.first_view = report->second;
  return watched;
}

// The first run: the page stores `theme` and the shell learns it from the page.
void choose_theme(Standin& standin, const Sandbox& sandbox, std::map<std::string, std::string> env,
                  const std::string& theme) {
  const auto script = sandbox.root() / "choose.js";
  std::ofstream(script) << observer(theme);
  env["VK_TEST_INIT_SCRIPT"] = script.string();
  Program program(sandbox, {}, env);
  const auto report = next_report(standin, program, 0, 90s);
  ASSERT_TRUE(report) << run_state(program) << "\n" << tail(standin.log(), 25);
  ASSERT_EQ(report->second["theme"], theme) << report->second.dump();
  ASSERT_TRUE(sandbox.wait_for_line("page-theme " + theme, 30s)) << "the shell keeps the page's theme";
  program.stop();
}

TEST(FirstFrame, WithTheDarkThemeChosenNoFrameFromTheFirstMapToTheFirstViewIsLight) {
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  choose_theme(standin, sandbox, {}, "dark");
  if (HasFatalFailure()) return;

  const auto script = sandbox.root() / "watch.js";
  std::ofstream(script) << observer("");
  const auto watched = watch_first_frames(standin, sandbox, {{"VK_TEST_INIT_SCRIPT", script.string()}}, true);
  EXPECT_EQ(watched.first_view, (json{{"theme", "dark"}, {"stored", "\"dark\""}, {"background", "rgb(14, 21, 34)"}}))
      << "the first view shows the stored dark theme";
  EXPECT_GT(watched.frames, 0) << "the window was grabbed before its first view";
  EXPECT_GT(watched.after, 0) << "and after it";
  EXPECT_TRUE(watched.wrong.empty()) << watched.wrong.size() << " of " << watched.frames + watched.after
                                     << " frames mostly light, the first: " << watched.wrong.front();
}

TEST(FirstFrame, WithTheLightThemeChosenOnADarkDesktopNoFrameIsDark) {
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  // The desktop prefers dark colours, as WebKit reads it: a dark variant of the theme.
  const std::map<std::string, std::string> dark_desktop{{"GTK_THEME", "Adwaita:dark"}};
  choose_theme(standin, sandbox, dark_desktop, "light");
  if (HasFatalFailure()) return;

  const auto script = sandbox.root() / "watch.js";
  std::ofstream(script) << observer("");
  auto env = dark_desktop;
  env["VK_TEST_INIT_SCRIPT"] = script.string();
  const auto watched = watch_first_frames(standin, sandbox, env, false);
  EXPECT_EQ(watched.first_view, (json{{"theme", "light"}, {"stored", "\"light\""}, {"background", "rgb(243, 245, 249)"}}));
  EXPECT_GT(watched.frames, 0);
  EXPECT_GT(watched.after, 0);
  EXPECT_TRUE(watched.wrong.empty()) << watched.wrong.size() << " of " << watched.frames + watched.after
                                     << " frames mostly dark, the first: " << watched.wrong.front();
}

}  // namespace
}  // namespace vk::testing
