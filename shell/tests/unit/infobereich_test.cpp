// The shell in the tray: hiding and restoring windows, the icon, its menu and its clicks.

#include <gtest/gtest.h>

#include "infobereich/close_request.h"
#include "fakes/fake_desktop.h"
#include "anmeldung/sign_in_window.h"
#include "infobereich/infobereich.h"
#include "kern/asset_table.h"
#include "sprache/sprache.h"

namespace vk {
namespace {

using infobereich::ButtonState;
using infobereich::IconEvent;
using infobereich::IconEventKind;
using infobereich::MouseButton;

struct TrayFixture : ::testing::Test {
  TrayFixture() {
    t.windows.events = [this](const rahmen::WindowEventInfo& info) {
      events.push_back(info.label);
      return false;
    };
    open("main", true);
  }
  void open(const std::string& label, bool visible) {
    rahmen::WindowSpec spec;
    spec.label = label;
    spec.visible = visible;
    ASSERT_TRUE(t.windows.build(spec));
  }
  bool visible(const std::string& label) { return t.windows.is_visible(label); }
  std::vector<std::string> listed() { return t.app.infobereich.hidden_windows.labels; }
  std::vector<std::string> calls(const std::string& label) { return t.windows.find(label)->calls; }

  fakes::TestApp t;
  std::vector<std::string> events;  // labels of window events, in order
};

std::vector<std::string> ids(const infobereich::Menu& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu) out.push_back(item.id);
  return out;
}

TEST_F(TrayFixture, HidingBuildsTheIconOnceAndHidesEveryShellWindow) {
  open("w-a", true);
  open("w-b", false);
  open(std::string(fenster::sign_in_label), true);
  open("zahlung", true);

  infobereich::hide_to_tray(t.app.infobereich);

  ASSERT_TRUE(t.tray.built);
  EXPECT_EQ(t.tray.spec.id, "infobereich");
  EXPECT_EQ(t.tray.spec.tooltip, "veldaKorrin");
  EXPECT_EQ(t.tray.spec.icon_png.size(), t.context.window_icon_png.size());
  EXPECT_FALSE(t.tray.spec.menu_on_left_click) << "a left click must reach the icon handler";
  EXPECT_EQ(ids(t.tray.spec.menu), (std::vector<std::string>{"oeffnen", "update", "ueber", "", "beenden"}));

  EXPECT_FALSE(visible("main"));
  EXPECT_FALSE(visible("w-a"));
  EXPECT_FALSE(visible("w-b"));
  EXPECT_EQ(listed(), std::vector<std::string>{"w-a"}) << "only the secondary windows that were visible";
  EXPECT_FALSE(t.windows.exists("anmeldung")) << "the sign-in window is destroyed";
  EXPECT_EQ(events, std::vector<std::string>{"anmeldung"}) << "its destruction is announced, no close request";
  EXPECT_TRUE(visible("zahlung"));
  EXPECT_TRUE(calls("zahlung").empty()) << "the payment window is left alone";

  infobereich::hide_to_tray(t.app.infobereich);
  EXPECT_EQ(t.tray.builds, 1) << "the icon is reused";
  EXPECT_EQ(listed(), std::vector<std::string>{"w-a"}) << "each window listed once";

  t.windows.show("w-b");
  infobereich::hide_to_tray(t.app.infobereich);
  EXPECT_EQ(listed(), (std::vector<std::string>{"w-a", "w-b"})) << "a window visible again is added";
  EXPECT_EQ(t.main_thread.quit_code.load(), -1);
}

TEST_F(TrayFixture, RestoreShowsTheRememberedWindowsThenBringsMainForward) {
  open("w-a", true);
  open("w-b", false);
  open("w-c", true);
  infobereich::hide_to_tray(t.app.infobereich);
  t.windows.destroy("w-c");  // closed while in the tray
  for (const auto& label : {"main", "w-a", "w-b"}) t.windows.find(label)->calls.clear();

  infobereich::restore_from_tray(t.app.infobereich);

  EXPECT_EQ(calls("w-a"), std::vector<std::string>{"show"}) << "shown, neither unminimised nor focused";
  EXPECT_TRUE(calls("w-b").empty()) << "a window that was hidden stays hidden";
  EXPECT_EQ(calls("main"), (std::vector<std::string>{"unminimise", "show", "focus"}));
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(t.tray.exists("infobereich")) << "the icon stays after restoring";
}

TEST_F(TrayFixture, IconThatCannotBeBuiltEndsTheProgramAndHidesNothing) {
  open("w-a", true);
  open(std::string(fenster::sign_in_label), true);
  t.tray.fail_build = true;

  infobereich::hide_to_tray(t.app.infobereich);

  EXPECT_EQ(t.main_thread.quit_code.load(), 0);
  EXPECT_TRUE(visible("main"));
  EXPECT_TRUE(visible("w-a"));
  EXPECT_TRUE(t.windows.exists("anmeldung"));
  EXPECT_TRUE(listed().empty());
}

TEST_F(TrayFixture, MenuItemsAndIconClicks) {
  infobereich::hide_to_tray(t.app.infobereich);
  t.windows.find("main")->calls.clear();

  struct Click {
    const char* name;
    IconEvent event;
    bool restores;
  };
  const Click clicks[] = {
      {"left button released", {IconEventKind::click, MouseButton::left, ButtonState::up}, true},
      {"left button pressed", {IconEventKind::click, MouseButton::left, ButtonState::down}, false},
      {"right click", {IconEventKind::click, MouseButton::right, ButtonState::up}, false},
      {"middle click", {IconEventKind::click, MouseButton::middle, ButtonState::up}, false},
      {"double click", {IconEventKind::double_click, MouseButton::left, ButtonState::up}, false},
      {"pointer enters", {IconEventKind::enter, MouseButton::left, ButtonState::up}, false},
      {"pointer moves", {IconEventKind::move, MouseButton::left, ButtonState::up}, false},
      {"pointer leaves", {IconEventKind::leave, MouseButton::left, ButtonState::up}, false},
  };
  for (const auto& c : clicks) {
    infobereich::hide_to_tray(t.app.infobereich);
    t.tray.click(c.event);
    EXPECT_EQ(visible("main"), c.restores) << c.name;
  }

  infobereich::hide_to_tray(t.app.infobereich);
  t.tray.choose("unbekannt");
  EXPECT_FALSE(visible("main"));
  t.tray.choose("oeffnen");
  EXPECT_TRUE(visible("main"));

  t.tray.choose("ueber");
  ASSERT_EQ(t.info_box.shown.size(), 1u);
  EXPECT_EQ(t.info_box.shown[0].title, sprache::ui_text(t.app.orte, sprache::TextId::about));
  EXPECT_EQ(t.info_box.shown[0].button, "OK");
  EXPECT_EQ(t.info_box.shown[0].message, infobereich::about_text(t.context, kern::packed_webapp_commit));

  EXPECT_EQ(t.main_thread.quit_code.load(), -1);
  t.app.infobereich.close_request.pending_id = 4;  // a close question is open
  t.tray.choose("beenden");
  EXPECT_EQ(t.main_thread.quit_code.load(), 0);
}

TEST(TrayText, AboutTextNamesVersionAndWebAppCommit) {
  fakes::TestApp t;
  const std::string text = infobereich::about_text(t.context, "0123456789abcdef0123456789abcdef01234567");
  EXPECT_TRUE(text.starts_with("veldaKorrin 0.8.4\nWeb-App 0123456\n\n")) << text;
  EXPECT_GT(text.size(), std::string("veldaKorrin 0.8.4\nWeb-App 0123456\n\n").size()) << "a legal notice ends it";
}

TEST_F(TrayFixture, MenuIsReplacedOnlyOnAnExistingIcon) {
  infobereich::rebuild_tray_menu(t.app.infobereich);
  EXPECT_TRUE(t.tray.menus.empty()) << "without an icon the new menu is dropped";
  infobereich::hide_to_tray(t.app.infobereich);
  infobereich::rebuild_tray_menu(t.app.infobereich);
  ASSERT_EQ(t.tray.menus.size(), 2u);
  EXPECT_EQ(ids(t.tray.menus[1]), ids(t.tray.menus[0]));
  const auto& quit = t.tray.menus[1][4];
  EXPECT_EQ(quit.text, sprache::ui_text(t.app.orte, sprache::TextId::tray_quit));
}

}  // namespace
}  // namespace vk
