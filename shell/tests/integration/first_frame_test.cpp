// The first frames of the real program with a theme the member chose: from the first map of its window to the first
// view, grabbed from the screen again and again, no frame shows mostly the other theme. The theme is chosen in a
// first run (the page stores it, or the member picks it on the settings page while the program runs); the next run
// is the one watched. "Automatic" on a dark desktop is dark from the first frame, the page's colour scheme too. With
// "VK_TEST_SHOTS" naming a folder, every grab is written there as a pixmap.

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
#include "kern/kontext.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Put into every page of the program after the bridge: on the application's pages it stores the chosen theme (when
// one is given) before the page's first script, and reports the first view with the theme it shows; with `pick`, it
// then picks that theme on the settings page as a member does, in the running page.
std::string observer(const std::string& choose, const std::string& pick = "") {
  std::ostringstream script;
  script << "if (location.protocol === 'vkapp:' && !location.pathname.startsWith('/__test/') && window.top === window) {\n";
  if (!choose.empty()) script << "  localStorage.setItem('vk.theme', JSON.stringify('" << choose << "'));\n";
  script << "  const shown = setInterval(() => {\n"
            "    if (!document.querySelector('#view [data-view]')) return;\n"
            "    clearInterval(shown);\n"
            "    const value = {theme: document.documentElement.getAttribute('data-theme'),\n"
            "      stored: localStorage.getItem('vk.theme'), background: getComputedStyle(document.body).backgroundColor,\n"
            "      prefersDark: matchMedia('(prefers-color-scheme: dark)').matches};\n"
            "    fetch('" << origin << "/__probe?' + new URLSearchParams({step: 'first-view', value: JSON.stringify(value)}),\n"
            "      {mode: 'no-cors', cache: 'no-store'});\n";
  if (!pick.empty()) script << "    document.getElementById('pref-theme-" << pick << "').click();\n";
  script << "  }, 20);\n"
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

// Frames were grabbed before the first view and after it, and none was mostly of the other theme.
void expect_one_theme_throughout(const Watched& watched) {
  EXPECT_GT(watched.frames, 0) << "the window was grabbed before its first view";
  EXPECT_GT(watched.after, 0) << "and after it";
  EXPECT_TRUE(watched.wrong.empty()) << watched.wrong.size() << " of " << watched.frames + watched.after
                                     << " frames of the other theme, the first: " << watched.wrong.front();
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

nlohmann::json kept_settings(const Sandbox& sandbox) {
  std::ifstream in(sandbox.root() / "config" / kern::build_app_context().app_id / "einstellungen.json");
  return json::parse(in, nullptr, false);
}

// A run on the settings page in which the member picks `theme` once the page shows: the shell keeps it at once.
void pick_on_settings_page(Standin& standin, const Sandbox& sandbox, const std::string& theme) {
  const auto script = sandbox.root() / "pick.js";
  std::ofstream(script) << observer("", theme);
  Program program(sandbox, {}, {{"VK_TEST_INIT_SCRIPT", script.string()}, {"VK_TEST_START_PATH", "/menue/einstellungen"}});
  const auto report = next_report(standin, program, matching(standin.log(), "GET /__probe?").size(), 90s);
  ASSERT_TRUE(report) << run_state(program) << "\n" << tail(standin.log(), 25);
  ASSERT_NE(report->second["theme"], theme) << "the page showed the other theme before the pick";
  EXPECT_TRUE(sandbox.wait_for_line("page-theme " + theme, 30s))
      << "the shell learns the pick while the page runs, without a load";
  EXPECT_EQ(kept_settings(sandbox).value("pageTheme", ""), theme);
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
  EXPECT_EQ(watched.first_view, (json{{"theme", "dark"}, {"stored", "\"dark\""}, {"background", "rgb(14, 21, 34)"},
                                      {"prefersDark", true}}))
      << "the first view shows the stored dark theme";
  expect_one_theme_throughout(watched);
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
  EXPECT_EQ(watched.first_view, (json{{"theme", "light"}, {"stored", "\"light\""}, {"background", "rgb(243, 245, 249)"},
                                      {"prefersDark", false}}))
      << "a light choice is light throughout, the widgets' variant and the page's colour scheme too";
  expect_one_theme_throughout(watched);
}

// Dark picked on the settings page of a running program, then light again: each next start shows no frame of the
// other theme.
TEST(FirstFrame, AThemePickedOnTheSettingsPageHoldsFromTheNextStartsFirstFrame) {
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  const auto script = sandbox.root() / "watch.js";
  std::ofstream(script) << observer("");
  for (const auto& [theme, dark] : {std::pair{"dark", true}, std::pair{"light", false}}) {
    SCOPED_TRACE(std::string("picked ") + theme);
    pick_on_settings_page(standin, sandbox, theme);
    if (HasFatalFailure()) return;
    const auto watched = watch_first_frames(standin, sandbox, {{"VK_TEST_INIT_SCRIPT", script.string()}}, dark);
    EXPECT_EQ(watched.first_view.value("theme", json()), theme);
    expect_one_theme_throughout(watched);
  }
}

// "Automatic" on a desktop that asks for dark, the two ways GTK is told: dark from the first frame, and the page
// sees the same answer as its colour scheme.
TEST(FirstFrame, AutomaticOnADarkDesktopIsDarkFromTheFirstFrame) {
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  struct Row {
    const char* desktop;
    std::map<std::string, std::string> env;
    std::string settings_file;  // GTK's settings.ini in the sandbox's configuration
  } rows[] = {
      {"GTK_THEME with the dark variant", {{"GTK_THEME", "Adwaita:dark"}}, ""},
      {"GTK's settings file preferring dark", {}, "[Settings]\ngtk-application-prefer-dark-theme=1\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.desktop);
    Sandbox sandbox;
    if (!row.settings_file.empty()) {
      std::filesystem::create_directories(sandbox.root() / "config" / "gtk-3.0");
      std::ofstream(sandbox.root() / "config" / "gtk-3.0" / "settings.ini") << row.settings_file;
    }
    const auto script = sandbox.root() / "watch.js";
    std::ofstream(script) << observer("");
    auto env = row.env;
    env["VK_TEST_INIT_SCRIPT"] = script.string();
    const auto watched = watch_first_frames(standin, sandbox, env, true);
    EXPECT_EQ(watched.first_view, (json{{"theme", nullptr}, {"stored", nullptr}, {"background", "rgb(14, 21, 34)"},
                                        {"prefersDark", true}}));
    expect_one_theme_throughout(watched);
  }
}

}  // namespace
}  // namespace vk::testing
