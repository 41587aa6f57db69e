// The real program in the tray: started by autostart it goes to a StatusNotifierItem, whose menu brings it back,
// answers the update check, shows the About box and ends it. With no tray host on the session bus the program never
// ends for want of one: autostart shows the window, the close question offers no tray until a host comes, and the
// close action "tray" minimises the window, which a second start brings back.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "integration/program.h"
#include "integration/status_watcher.h"
#include "integration/x11_windows.h"
#include "kern/kontext.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;

// A D-Bus client of the program's item and its menu, as a panel would be.
class Panel {
 public:
  // A reference to the shared session connection, released in the destructor; every call is
  // synchronous with a five-second timeout.
  explicit Panel(Item item) : item_(std::move(item)), bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
  ~Panel() {
    if (bus_) g_object_unref(bus_);
  }
  std::string property(const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(bus_, item_.service.c_str(), item_.path.c_str(),
                                                  "org.freedesktop.DBus.Properties", "Get",
                                                  g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return "<none>";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                               g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                           ? g_variant_get_string(value, nullptr)
                           : "<other>";
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
  }
  // The ids and labels of the menu's top level, in order; separators have the label "-".
  std::vector<std::pair<int, std::string>> menu() {
    std::vector<std::pair<int, std::string>> out;
    // GetLayout from item 0 with depth -1 and no property filter replies (u(ia{sv}av)). Child 1 is
    // the root layout, and its child 2 holds the top-level entries, each boxed in a variant.
    // Deeper levels are ignored.
    GVariant* reply = g_dbus_connection_call_sync(bus_, item_.service.c_str(), property("Menu").c_str(),
                                                  "com.canonical.dbusmenu", "GetLayout",
                                                  g_variant_new("(iias)", 0, -1, nullptr), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return out;
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      gint32 id = 0;
      GVariant* props = nullptr;
      g_variant_get_child(child, 0, "i", &id);
      props = g_variant_get_child_value(child, 1);
      const gchar* label = nullptr;
      const gchar* type = nullptr;
      std::string text;
      // The type is checked first, so a separator becomes "-" even if it carries a label; an entry
      // with neither a type nor a label gets an empty string.
      if (g_variant_lookup(props, "type", "&s", &type) && std::string(type) == "separator") {
        text = "-";
      } else if (g_variant_lookup(props, "label", "&s", &label)) {
        text = label;
      }
      out.emplace_back(id, text);
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return out;
  }
  // Sends a dbusmenu "clicked" event with int32 0 as data and timestamp 0. The result only tells
  // whether the call got a reply, not what the program did.
  bool click(int id) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, item_.service.c_str(), property("Menu").c_str(), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }

 private:
  Item item_;
  GDBusConnection* bus_;
};

// Writes the settings file into the sandbox's config folder for the app id, replacing any earlier
// file; each test calls it before starting Program.
void write_settings(const Sandbox& sandbox, const nlohmann::json& settings) {
  const auto folder = sandbox.root() / "config" / kern::build_app_context().app_id;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "einstellungen.json") << settings.dump();
}

// German is set so that the menu labels and window titles below can be compared in German.
TEST(Tray, AutostartGoesToTheTrayAndItsMenuOpensInformsAndQuits) {
  FakeWatcher watcher(true);
  ASSERT_TRUE(watcher.ready());
  Sandbox sandbox;
  write_settings(sandbox, {{"language", "de"}});
  Program program(sandbox, {"--autostart"});

  // The item is awaited first, then the "ready" line, before a Panel queries the item.
  const auto item = watcher.wait_for_item(60s);
  ASSERT_TRUE(item) << "the program registered no tray item";
  ASSERT_TRUE(sandbox.wait_for_line("ready", 30s));
  Panel panel(*item);
  EXPECT_EQ(panel.property("Id"), "infobereich");
  EXPECT_EQ(panel.property("Title"), "veldaKorrin");
  // The icon file is found by joining IconThemePath with IconName plus ".png".
  const auto icon = std::filesystem::path(panel.property("IconThemePath")) / (panel.property("IconName") + ".png");
  EXPECT_TRUE(std::filesystem::is_regular_file(icon)) << icon;
  EXPECT_FALSE(window_exists("veldaKorrin")) << "started by autostart, the main window stays hidden";

  const auto menu = panel.menu();
  // Four actions with a separator at index 3, so the indices below rely on this order.
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_EQ(menu[0].second, "Öffnen");
  EXPECT_EQ(menu[1].second, "Nach Updates suchen …");
  EXPECT_EQ(menu[2].second, "Über veldaKorrin");
  EXPECT_EQ(menu[3].second, "-");
  EXPECT_EQ(menu[4].second, "Beenden");

  ASSERT_TRUE(panel.click(menu[0].first));
  EXPECT_TRUE(wait_for_window("veldaKorrin", 20s)) << "Öffnen brings the main window";
  ASSERT_TRUE(panel.click(menu[1].first));
  EXPECT_TRUE(wait_for_window("Kein Update", 20s)) << "a build without an update key says so in the shell's language";
  ASSERT_TRUE(panel.click(menu[2].first));
  EXPECT_TRUE(wait_for_window("Über veldaKorrin", 20s)) << "the About box";
  // nullopt from wait(0ms) means the program is still running after the three windows opened.
  EXPECT_EQ(program.wait(0ms), std::nullopt);

  ASSERT_TRUE(panel.click(menu[4].first));
  // Beenden must end the program with exit code 0.
  EXPECT_EQ(program.wait(20s), 0);
}

TEST(Tray, CloseActionTrayHidesMainAndTheMenuBringsItBack) {
  FakeWatcher watcher(true);
  ASSERT_TRUE(watcher.ready());
  Sandbox sandbox;
  write_settings(sandbox, {{"closeAction", "tray"}});
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/close.html"}});
  auto window = wait_for_window("veldaKorrin", 60s);
  ASSERT_TRUE(window);
  // A zero limit checks that no registration has happened yet, because the icon appears only on
  // closing.
  EXPECT_FALSE(watcher.wait_for_item(0ms)) << "no tray icon before it is needed";

  ASSERT_TRUE(request_close(window->id));
  const auto item = watcher.wait_for_item(30s);
  ASSERT_TRUE(item) << "closing the main window put the shell in the tray";
  // Polls up to 100 times, 100 ms apart, giving the window ten seconds to disappear.
  for (int i = 0; i < 100 && window_exists("veldaKorrin"); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(window_exists("veldaKorrin")) << "the main window is hidden";

  Panel panel(*item);
  const auto menu = panel.menu();
  ASSERT_EQ(menu.size(), 5u);
  ASSERT_TRUE(panel.click(menu[0].first));
  window = wait_for_window("veldaKorrin", 20s);
  ASSERT_TRUE(window) << "the first item brings the main window back";
  EXPECT_EQ(program.wait(0ms), std::nullopt);

  ASSERT_TRUE(panel.click(menu[4].first));
  EXPECT_EQ(program.wait(20s), 0);
}

TEST(Tray, WithoutATrayHostAutostartShowsTheWindow) {
  // The first pass runs without any watcher; the second runs with a watcher that says no host is
  // registered. The optional, Sandbox and Program are all destroyed at the end of each pass.
  for (const bool watcher_without_host : {false, true}) {
    std::optional<FakeWatcher> watcher;
    if (watcher_without_host) watcher.emplace(false);
    Sandbox sandbox;
    Program program(sandbox, {"--autostart"});
    const char* what = watcher_without_host ? "a watcher with no host" : "no watcher";
    EXPECT_TRUE(wait_for_window("veldaKorrin", 60s)) << what;
    EXPECT_EQ(program.wait(0ms), std::nullopt) << what << ": the program keeps running";
  }
}

TEST(Tray, WithoutATrayHostTheQuestionOffersNoTrayUntilAHostComes) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/closeask.html"}});
  // The page's first report tells whether the shell saw a tray host at start.
  EXPECT_EQ(next_step(server, "ready"), false) << "the shell says that there is no tray";
  const auto window = wait_for_window("veldaKorrin", 30s);
  ASSERT_TRUE(window);

  ASSERT_TRUE(request_close(window->id));
  EXPECT_EQ(next_step(server, "asked"), nlohmann::json::array({"quit", "cancel"}));

  // Here the watcher starts only while the program runs, so the program has to notice the host
  // arriving.
  FakeWatcher watcher(true);  // a panel with a tray starts
  ASSERT_TRUE(watcher.ready());
  EXPECT_EQ(next_step(server, "tray"), true) << "the page hears that the tray came";
  ASSERT_TRUE(request_close(window->id));
  EXPECT_EQ(next_step(server, "asked"), nlohmann::json::array({"quit", "tray", "cancel"}));
  EXPECT_EQ(program.wait(0ms), std::nullopt);
}

TEST(Tray, WithoutATrayHostTheCloseActionTrayMinimisesAndASecondStartBringsTheWindowBack) {
  // This window manager reports which window gets minimised, through wait_for_minimised.
  Minimiser window_manager;
  Sandbox sandbox;
  write_settings(sandbox, {{"closeAction", "tray"}});
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/close.html"}});
  const auto window = wait_for_window("veldaKorrin", 60s);
  ASSERT_TRUE(window);

  ASSERT_TRUE(request_close(window->id));
  EXPECT_EQ(window_manager.wait_for_minimised(20s), window->id) << "the main window is minimised";
  for (int i = 0; i < 100 && window_exists("veldaKorrin"); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(window_exists("veldaKorrin"));
  EXPECT_EQ(program.wait(3s), std::nullopt) << "the program keeps running";

  // The second start must exit 0 within 20 s and bring back the first program's window, while the
  // first program keeps running.
  Program second(sandbox, {});
  EXPECT_EQ(second.wait(20s), 0);
  EXPECT_TRUE(wait_for_window("veldaKorrin", 20s)) << "starting the program again brings the window back";
  EXPECT_EQ(program.wait(0ms), std::nullopt);
}

}  // namespace
}  // namespace vk::testing
