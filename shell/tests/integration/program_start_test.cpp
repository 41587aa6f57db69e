// The real program under Xvfb and a private D-Bus session.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "einstellungen/url_scheme.h"
#include "infobereich/infobereich.h"
#include "integration/program.h"
#include "integration/x11_windows.h"
#include "kern/asset_table.h"
#include "kern/kontext.h"
#include "rahmen/rendering.h"
#include "sprache/sprache.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;

std::size_t count_lines(const Sandbox& sandbox, const std::string& line) {
  const auto lines = sandbox.probe_lines();
  return static_cast<std::size_t>(std::ranges::count(lines, line));
}

TEST(Startup, FirstModuleSeesFrozenEnvironmentThatFramesDoNotGet) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/env.html"}});

  const auto body = server.next_body(60s);
  ASSERT_TRUE(body) << "the probe page reported nothing";
  const auto report = nlohmann::json::parse(*body);

  const std::string origin = VK_TEST_APP_ORIGIN;
  const std::string commit(kern::packed_webapp_commit.substr(0, 7));
  const std::string golden =
      R"({"apiBase":")" + origin + R"(","clientId":"veldakorrin-desktop","redirectUri":"veldakorrin://oauth/callback",)"
      R"("website":")" + std::string(VK_TEST_WEBSITE_ORIGIN) + R"(","appUrl":")" + origin +
      R"(","appVersion":")" + ("linux-0.8.4-" + commit).substr(0, 16) + R"(","webappCommit":")" + commit +
      R"(","env":"live","zahlung":false,"authBrowser":null,"apple":false,"windowRole":"main","windowKey":null,)"
      R"("shellName":"veldaKorrin","shellVersion":"0.8.4","shellSettings":["closeAction","autostart"],)"
      R"("closeRequest":true})";
  EXPECT_EQ(report["environment"], golden);
  EXPECT_EQ(report["writable"], false);
  EXPECT_EQ(report["configurable"], false);
  EXPECT_EQ(report["frozen"], true);
  EXPECT_EQ(report["bridge"], "object");
  EXPECT_EQ(report["framesWithEnvironment"], 0) << "frames must not get the environment";
  EXPECT_EQ(report["framesWithBridge"], 0) << "frames must not get the bridge";
  EXPECT_EQ(report["inlineScriptRan"], false) << "the policy must refuse inline scripts";
}

// Where no GPU can draw, GDK's GL probe stays out of the program's own process once the page runs. (WebKit's search
// for a render device still opens an EGL display here, with the software rasteriser: leaving that out costs the
// pages the desktop's colour scheme.)
TEST(Startup, NoGlProbeInTheProgramWhereNoGpuDraws) {
  if (!rahmen::draws_in_software(rahmen::graphics_facts())) GTEST_SKIP() << "a GPU draws on this machine";
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/env.html"}});
  ASSERT_TRUE(server.next_body(60s)) << "the probe page reported nothing";

  std::ifstream maps("/proc/" + std::to_string(program.pid()) + "/maps");
  ASSERT_TRUE(maps) << "no memory map of the program";
  std::set<std::string> loaded;
  for (std::string line; std::getline(maps, line);) {
    for (const char* library : {"libGLX_mesa"}) {
      if (line.find(library) != std::string::npos) loaded.insert(library);
    }
  }
  EXPECT_EQ(loaded, std::set<std::string>{});
}

TEST(Startup, StartUrlReachesTheIntakeOnceDuringSetup) {
  Sandbox sandbox;
  const std::string url = "veldakorrin://oauth/callback?code=start&state=s";
  Program program(sandbox, {url});
  ASSERT_TRUE(sandbox.wait_for_line("ready", 60s));
  const auto lines = sandbox.probe_lines();
  const auto intake = std::ranges::find(lines, "intake " + url);
  ASSERT_NE(intake, lines.end());
  EXPECT_LT(intake, std::ranges::find(lines, "ready")) << "the start URL is handled during setup";
  EXPECT_EQ(count_lines(sandbox, "intake " + url), 1u);
}

TEST(Startup, SecondStartHandsItsUrlToTheFirstAndExits) {
  Sandbox sandbox;
  Program first(sandbox, {});
  ASSERT_TRUE(sandbox.wait_for_line("ready", 60s));

  const std::string url = "veldakorrin://oauth/callback?code=x";
  Program second(sandbox, {url});
  EXPECT_EQ(second.wait(20s), 0);
  ASSERT_TRUE(sandbox.wait_for_line("intake " + url, 10s));
  EXPECT_TRUE(sandbox.wait_for_line("main-forward", 10s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(count_lines(sandbox, "intake " + url), 1u) << "handed over exactly once";
  EXPECT_EQ(first.wait(0ms), std::nullopt) << "the first process keeps running";
}

TEST(Startup, SecondStartWithUrlAndAutostartHandsNothingOn) {
  Sandbox sandbox;
  Program first(sandbox, {});
  ASSERT_TRUE(sandbox.wait_for_line("ready", 60s));

  Program second(sandbox, {"veldakorrin://oauth/callback?code=x", "--autostart"});
  EXPECT_EQ(second.wait(20s), 0);
  ASSERT_TRUE(sandbox.wait_for_line("main-forward", 10s)) << "every second start brings the main window forward";
  EXPECT_FALSE(sandbox.wait_for_line("intake ", 500ms, /*prefix=*/true));
}

// Where xdg-open knows no desktop environment (a bare window manager), it runs the first word of the entry's Exec as
// it stands: the program's links reach the running program all the same.
TEST(Startup, XdgOpenWithoutADesktopEnvironmentHandsTheProgramsLinkToTheRunningProgram) {
  if (einstellungen::quote_exec_argument(VK_PROGRAM) != VK_PROGRAM) {
    GTEST_SKIP() << "xdg-open alone cannot start a program whose path must be quoted: " << VK_PROGRAM;
  }
  Sandbox sandbox;
  Program first(sandbox, {});
  ASSERT_TRUE(sandbox.wait_for_line("ready", 60s));

  // What xdg-open reads to tell a desktop environment, and a browser it would fall back to.
  const std::set<std::string> desktop_vars{
      "XDG_CURRENT_DESKTOP",     "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
      "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP",         "BROWSER"};
  std::vector<std::string> env;
  for (const std::string& entry : sandbox.environment()) {
    if (!desktop_vars.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string url = "veldakorrin://oauth/callback?code=xdg&state=open";
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), envp.data(), G_SPAWN_SEARCH_PATH_FROM_ENVP, nullptr,
                           nullptr, &out, &err, &status, &error))
      << error->message;
  g_autofree gchar* stdout_text = out;
  g_autofree gchar* stderr_text = err;
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "xdg-open failed: " << stderr_text;
  EXPECT_TRUE(sandbox.wait_for_line("intake " + url, 20s)) << stderr_text;
  EXPECT_EQ(first.wait(0ms), std::nullopt) << "the first process keeps running";
}

// A start that cannot reach the window system says so as every failed start does, and ends without a window.
TEST(Startup, WithoutADisplayTheStartFailsWithTheProgramsOwnMessage) {
  const struct {
    const char* why;
    std::map<std::string, std::string> env;
    const char* reason;
  } rows[] = {
      {"no display named", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "keine Anzeige"},
      {"a display that is not there", {{"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", ""}}, "DISPLAY=:4711"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    Sandbox sandbox;
    const auto errors = sandbox.root() / "stderr.txt";
    Program program(sandbox, {}, row.env, errors);
    const auto status = program.wait(30s);
    ASSERT_TRUE(status.has_value()) << "the program still runs";
    EXPECT_NE(*status, 0);
    std::ifstream in(errors);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string line = "veldaKorrin konnte nicht starten: ";
    const auto at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(row.reason, at), std::string::npos) << text;
    EXPECT_EQ(count_lines(sandbox, "window-built main"), 0u);
  }
}

// The first start registers the program's links with its own icon, installed under the application identifier, and
// the windows carry the class the entry names.
TEST(Startup, TheRegistrationNamesTheInstalledIconAndTheWindowsClass) {
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/renderer.html"}});
  ASSERT_TRUE(sandbox.wait_for_line("ready", 60s));

  const kern::AppContext context = kern::build_app_context();
  g_autoptr(GKeyFile) entry = g_key_file_new();
  const auto entry_path = sandbox.root() / "data" / "applications" / (context.app_id + ".desktop");
  ASSERT_TRUE(g_key_file_load_from_file(entry, entry_path.c_str(), G_KEY_FILE_NONE, nullptr)) << entry_path;
  g_autofree gchar* icon = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr);
  ASSERT_NE(icon, nullptr) << "the entry names no icon";
  EXPECT_EQ(std::string(icon), context.app_id);

  // Where a desktop looks for a themed icon of that name: the user's part of the fallback theme.
  std::vector<std::filesystem::path> found;
  for (const auto& size : std::filesystem::directory_iterator(sandbox.root() / "data" / "icons" / "hicolor")) {
    const auto file = size.path() / "apps" / (std::string(icon) + ".png");
    if (std::filesystem::is_regular_file(file)) found.push_back(file);
  }
  ASSERT_EQ(found.size(), 1u);
  std::ifstream in(found[0], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(context.window_icon_png.data()),
                               context.window_icon_png.size()))
      << "the program's own icon";
  EXPECT_EQ(found[0].parent_path().parent_path().filename(), "256x256");

  g_autofree gchar* wm_class =
      g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS, nullptr);
  ASSERT_NE(wm_class, nullptr);
  const auto window = wait_for_window(context.product_name, 30s);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->wm_class, wm_class);
  EXPECT_EQ(window->wm_instance, context.app_id);
}

// The page runs the build the program packed: the menu's and the settings' version lines name it, as the shell's
// About does, and the menu finds no newer build in its own version file.
TEST(Startup, TheVersionLinesNameThePackedBuild) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/version.html"}, {"LANGUAGE", "de"}});
  const auto report = next_step(server, "version");
  const std::string build(kern::packed_webapp_commit.substr(0, 7));
  const std::string line = "veldaKorrin 0.8.4 \u00b7 Web-App " + build;
  EXPECT_EQ(report["build"], build);
  EXPECT_EQ(report["menu"], line);
  EXPECT_EQ(report["settings"], line);
  const std::string about =
      infobereich::about_text(kern::build_app_context(), kern::packed_webapp_commit, sprache::UiLanguage::de);
  EXPECT_NE(about.find("\nWeb-App " + build + "\n"), std::string::npos) << about;
}

}  // namespace
}  // namespace vk::testing
