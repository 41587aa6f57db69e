// The settings page's desktop card in the real program: a probe page mounts the web application's settings view,
// whose close action lands in the settings file and whose autostart switch creates and removes the session's
// autostart entry.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "integration/program.h"
#include "integration/status_watcher.h"
#include "kern/kontext.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

json read_settings(const Sandbox& sandbox) {
  std::ifstream in(sandbox.root() / "config" / kern::build_app_context().app_id / "einstellungen.json");
  return json::parse(in, nullptr, false);
}

std::filesystem::path autostart_entry(const Sandbox& sandbox) {
  return sandbox.root() / "config" / "autostart" / (kern::build_app_context().app_id + ".desktop");
}

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SettingsCard, TrayLandsInTheSettingsFileAndAutostartMakesAndRemovesTheEntry) {
  FakeWatcher watcher(true);  // "tray" is offered where the desktop shows the tray icon
  ASSERT_TRUE(watcher.ready());
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/settings.html"}});

  EXPECT_EQ(next_step(server, "drawn"), (json{{"close", "ask"}, {"autostart", false}}));
  EXPECT_EQ(next_step(server, "close"), "tray") << "the card shows what the shell holds after the save";
  EXPECT_EQ(read_settings(sandbox), (json{{"closeAction", "tray"}}));

  EXPECT_EQ(next_step(server, "autostart on"), true);
  ASSERT_TRUE(std::filesystem::exists(autostart_entry(sandbox)));
  const auto entry = text_of(autostart_entry(sandbox));
  EXPECT_NE(entry.find("[Desktop Entry]"), std::string::npos) << entry;
  EXPECT_NE(entry.find("--autostart"), std::string::npos) << entry;

  server.answer("/go-off", {200, {}, "go"});
  EXPECT_EQ(next_step(server, "autostart off"), false);
  EXPECT_FALSE(std::filesystem::exists(autostart_entry(sandbox)));
  EXPECT_EQ(read_settings(sandbox), (json{{"closeAction", "tray"}})) << "the autostart lives in its entry only";
  EXPECT_EQ(program.wait(0ms), std::nullopt);
}

}  // namespace
}  // namespace vk::testing
