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

// Fixture for the tray tests: each test starts with a visible window labelled "main", and every
// window event label is recorded in the order it arrives, so tests can see which windows announced
// their destruction.
struct TrayFixture : ::testing::Test {
  TrayFixture() {
    t.windows.events = [this](const rahmen::WindowEventInfo& info) {
      // Only the label is kept, because the tests compare this list against labels alone, for
      // example just "anmeldung" after the first hide.
      events.push_back(info.label);
      return false;
    };
    // "main" is opened here, so every TEST_F body begins with it present and visible, before any
    // window the test adds.
    open("main", true);
  }
  void open(const std::string& label, bool visible) {
    rahmen::WindowSpec spec;
    spec.label = label;
    spec.visible = visible;
    // An ASSERT inside a void helper returns only from this helper, not from the calling test, so
    // a failed build is reported but the test body goes on running.
    ASSERT_TRUE(t.windows.build(spec));
  }
  bool visible(const std::string& label) { return t.windows.is_visible(label); }
  // Returns a copy of the labels the tray remembers for restoring, in the order they were added;
  // "main" never appears here.
  std::vector<std::string> listed() { return t.app.infobereich.hidden_windows.labels; }
  // Returns the fake window's call log, such as "show", "focus" or "minimise", in order; the label
  // must exist, because the result of find is dereferenced.
  std::vector<std::string> calls(const std::string& label) { return t.windows.find(label)->calls; }

  fakes::TestApp t;
  std::vector<std::string> events;  // labels of window events, in order
};

// Flattens a menu to its item ids in order, so whole menus can be compared with one EXPECT_EQ,
// including the empty id that is fourth in the expected list.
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

  ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich));

  ASSERT_TRUE(t.tray.built);
  EXPECT_EQ(t.tray.spec.id, "infobereich");
  EXPECT_EQ(t.tray.spec.tooltip, "veldaKorrin");
  // Only the byte counts are compared: the tray icon uses the same image data size as the
  // context's window icon.
  EXPECT_EQ(t.tray.spec.icon_png.size(), t.context.window_icon_png.size());
  EXPECT_FALSE(t.tray.spec.menu_on_left_click) << "a left click must reach the icon handler";
  EXPECT_EQ(ids(t.tray.spec.menu), (std::vector<std::string>{"oeffnen", "update", "ueber", "", "beenden"}));

  EXPECT_FALSE(visible("main"));
  EXPECT_FALSE(visible("w-a"));
  EXPECT_FALSE(visible("w-b"));
  // w-b was already hidden, so it is not remembered and will stay hidden on restore; "main" is
  // hidden but is not listed either.
  EXPECT_EQ(listed(), std::vector<std::string>{"w-a"}) << "only the secondary windows that were visible";
  EXPECT_FALSE(t.windows.exists("anmeldung")) << "the sign-in window is destroyed";
  EXPECT_EQ(events, std::vector<std::string>{"anmeldung"}) << "its destruction is announced, no close request";
  // The payment window stays visible and receives no calls at all, unlike every other window
  // opened here.
  EXPECT_TRUE(visible("zahlung"));
  EXPECT_TRUE(calls("zahlung").empty()) << "the payment window is left alone";

  // A second hide with nothing changed must build no new icon and add no duplicate labels.
  ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich));
  EXPECT_EQ(t.tray.builds, 1) << "the icon is reused";
  EXPECT_EQ(listed(), std::vector<std::string>{"w-a"}) << "each window listed once";

  // Once w-b is visible again, the next hide appends it after w-a, which shows the list keeps
  // insertion order.
  t.windows.show("w-b");
  ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich));
  EXPECT_EQ(listed(), (std::vector<std::string>{"w-a", "w-b"})) << "a window visible again is added";
  // A quit_code of -1 means no quit was requested, so hiding never ends the program.
  EXPECT_EQ(t.main_thread.quit_code.load(), -1);
}

TEST_F(TrayFixture, RestoreShowsTheRememberedWindowsThenBringsMainForward) {
  open("w-a", true);
  open("w-b", false);
  open("w-c", true);
  ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich));
  // w-c is destroyed while remembered, so restore must skip labels that no longer exist without
  // failing.
  t.windows.destroy("w-c");  // closed while in the tray
  // The logs are cleared so that only the calls made by the restore are compared below.
  for (const auto& label : {"main", "w-a", "w-b"}) t.windows.find(label)->calls.clear();

  infobereich::restore_from_tray(t.app.infobereich);

  EXPECT_EQ(calls("w-a"), std::vector<std::string>{"show"}) << "shown, neither unminimised nor focused";
  EXPECT_TRUE(calls("w-b").empty()) << "a window that was hidden stays hidden";
  // Only "main" is unminimised and focused, and in this order; the secondary windows get a bare
  // "show".
  EXPECT_EQ(calls("main"), (std::vector<std::string>{"unminimise", "show", "focus"}));
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(t.tray.exists("infobereich")) << "the icon stays after restoring";
}

// Two rows, each in a fresh TestApp: no tray host, or a host whose icon build fails; in both cases
// hiding is refused and the close action falls back to minimising.
TEST(TrayWithoutIcon, NothingIsHiddenAndTheCloseActionMinimises) {
  const struct {
    const char* what;
    bool host;
    bool fail_build;
  } rows[] = {
      {"no tray host", false, false},
      {"a host, but the icon cannot be made", true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fakes::TestApp shell;
    rahmen::WindowSpec spec;
    for (const auto* label : {"main", "w-a", "anmeldung"}) {
      spec.label = label;
      spec.visible = true;
      ASSERT_TRUE(shell.windows.build(spec));
    }
    shell.tray.host = row.host;
    shell.tray.fail_build = row.fail_build;

    // tray_available follows the host flag only, so it is true in the second row even though the
    // icon cannot be built.
    EXPECT_EQ(infobereich::tray_available(shell.app.infobereich), row.host);
    EXPECT_FALSE(infobereich::hide_to_tray(shell.app.infobereich));
    for (const auto* label : {"main", "w-a"}) EXPECT_TRUE(shell.windows.is_visible(label)) << label;
    EXPECT_TRUE(shell.windows.exists("anmeldung"));
    EXPECT_TRUE(shell.app.infobereich.hidden_windows.labels.empty());

    // The fallback minimises "main" alone; w-a gets no call.
    infobereich::hide_to_tray_or_minimise(shell.app.infobereich);
    EXPECT_EQ(shell.windows.find("main")->calls, std::vector<std::string>{"minimise"});
    EXPECT_TRUE(shell.windows.find("w-a")->calls.empty());
    EXPECT_EQ(shell.main_thread.quit_code.load(), -1) << "the program never ends for want of a tray";
  }
}

TEST_F(TrayFixture, HostThatGoesBringsHiddenWindowsBackAndTheMainPageHearsEveryChange) {
  // This subscribes to host changes; without it, the set_host calls below would not restore
  // windows or run the page script.
  infobereich::listen_for_tray_host(t.app.infobereich);
  open("w-a", true);
  ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich));
  // Each host change runs this script in "main"; the guard makes it do nothing when the page
  // defines no handler.
  const std::string ping = "window.__vkTrayChanged && window.__vkTrayChanged()";

  // Losing the host shows "main" and w-a again and runs the script once.
  t.tray.set_host(false);
  EXPECT_TRUE(visible("main")) << "windows hidden to an icon that is no longer shown come back";
  EXPECT_TRUE(visible("w-a"));
  EXPECT_FALSE(infobereich::tray_available(t.app.infobereich));
  EXPECT_EQ(t.windows.find("main")->scripts, std::vector<std::string>{ping});

  infobereich::hide_to_tray_or_minimise(t.app.infobereich);
  EXPECT_TRUE(visible("main")) << "without a host the close action minimises";
  EXPECT_EQ(calls("main").back(), "minimise");

  // When the host returns, the script runs a second time, but nothing is hidden again until the
  // next hide.
  t.tray.set_host(true);
  EXPECT_TRUE(infobereich::tray_available(t.app.infobereich));
  EXPECT_EQ(t.windows.find("main")->scripts, (std::vector<std::string>{ping, ping}));
  ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich)) << "the icon that was built serves again";
  EXPECT_FALSE(visible("main"));
  EXPECT_EQ(t.tray.builds, 1);

  t.windows.destroy("main");
  // The only check here is that losing the host with no main window does not end the program.
  t.tray.set_host(false);  // no main window: nothing to tell, nothing to show
  EXPECT_EQ(t.main_thread.quit_code.load(), -1);
}

TEST_F(TrayFixture, MenuItemsAndIconClicks) {
  ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich));
  t.windows.find("main")->calls.clear();

  struct Click {
    const char* name;
    IconEvent event;
    bool restores;
  };
  // Only a left button release restores; every other kind, button or state leaves "main" hidden.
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
    // Hiding again before each row keeps a restore from an earlier row from affecting the next
    // one.
    ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich));
    t.tray.click(c.event);
    EXPECT_EQ(visible("main"), c.restores) << c.name;
  }

  ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich));
  // An unknown menu id is ignored and the windows stay hidden.
  t.tray.choose("unbekannt");
  EXPECT_FALSE(visible("main"));
  t.tray.choose("oeffnen");
  EXPECT_TRUE(visible("main"));

  t.tray.choose("ueber");
  ASSERT_EQ(t.info_box.shown.size(), 1u);
  EXPECT_EQ(t.info_box.shown[0].title, sprache::ui_text(t.app.orte, sprache::TextId::about));
  EXPECT_EQ(t.info_box.shown[0].button, "OK");
  EXPECT_EQ(t.info_box.shown[0].message,
            infobereich::about_text(t.context, kern::packed_webapp_commit, sprache::current_language(t.app.orte)));

  EXPECT_EQ(t.main_thread.quit_code.load(), -1);
  // An open close question does not hold back quitting; choosing "beenden" sets the quit code to
  // 0.
  t.app.infobereich.close_request.pending_id = 4;  // a close question is open
  t.tray.choose("beenden");
  EXPECT_EQ(t.main_thread.quit_code.load(), 0);
}

TEST(TrayText, AboutTextNamesVersionAndWebAppCommitAndEndsInTheShellsLanguage) {
  fakes::TestApp t;
  // Expected head: the product and version line, then the web app commit cut to seven characters
  // (the 40-character hash below becomes "0123456"), then a blank line before the notice.
  const std::string head = "veldaKorrin 0.8.4\nWeb-App 0123456\n\n";
  const struct {
    sprache::UiLanguage language;
    std::string notice;
  } rows[] = {
      {sprache::UiLanguage::de, "\u00A9 veldaKorrin. Alle Rechte vorbehalten."},
      {sprache::UiLanguage::en, "\u00A9 veldaKorrin. All rights reserved."},
      {sprache::UiLanguage::fr, "\u00A9 veldaKorrin. Tous droits r\u00E9serv\u00E9s."},
      {sprache::UiLanguage::es, "\u00A9 veldaKorrin. Todos los derechos reservados."},
      {sprache::UiLanguage::it, "\u00A9 veldaKorrin. Tutti i diritti riservati."},
      {sprache::UiLanguage::ru, "\u00A9 veldaKorrin. \u0412\u0441\u0435 \u043F\u0440\u0430\u0432\u0430 "
                                "\u0437\u0430\u0449\u0438\u0449\u0435\u043D\u044B."},
  };
  for (const auto& row : rows) {
    const auto code = sprache::language_code(row.language);
    const std::string text =
        infobereich::about_text(t.context, "0123456789abcdef0123456789abcdef01234567", row.language);
    EXPECT_EQ(text, head + row.notice) << code;
    // The German phrase is checked only for languages other than German.
    if (row.language != sprache::UiLanguage::de) {
      EXPECT_EQ(text.find("Rechte"), std::string::npos) << code << ": no German outside German";
    }
  }
}

TEST_F(TrayFixture, MenuIsReplacedOnlyOnAnExistingIcon) {
  // With no icon built yet, rebuilding records no menu at all.
  infobereich::rebuild_tray_menu(t.app.infobereich);
  EXPECT_TRUE(t.tray.menus.empty()) << "without an icon the new menu is dropped";
  ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich));
  infobereich::rebuild_tray_menu(t.app.infobereich);
  // The first menu is recorded when hide builds the icon and the second by the rebuild, so both
  // lists of ids must match.
  ASSERT_EQ(t.tray.menus.size(), 2u);
  EXPECT_EQ(ids(t.tray.menus[1]), ids(t.tray.menus[0]));
  // Index 4 is the fifth item, "beenden"; its text must match the tray_quit string for the active
  // language.
  const auto& quit = t.tray.menus[1][4];
  EXPECT_EQ(quit.text, sprache::ui_text(t.app.orte, sprache::TextId::tray_quit));
}

}  // namespace
}  // namespace vk
