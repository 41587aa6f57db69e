// Windows, their page environment and their navigation policy, over the fake desktop.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

#include "kern/bridge_script.h"
#include "bridge/queues.h"
#include "einstellungen/settings.h"
#include "fakes/fake_desktop.h"
#include "fenster/fenster.h"
#include "sprache/sprache.h"
#include "umgebung/umgebung.h"

namespace vk {
namespace {

using fakes::TestApp;

// Control characters, both C0 and C1, are dropped. The text is cut to 120 characters counted as
// code points, and only then is Unicode white space trimmed.
TEST(Fenster, SanitizeTitle) {
  const std::string letters130(130, 'a');
  const struct {
    std::string input, expected, why;
  } rows[] = {
      {"Partie 12", "Partie 12", "plain text stays"},
      {"\x01\x02\x1f", "", "only control characters"},
      {"   \t  ", "", "only white space"},
      {letters130, std::string(120, 'a'), "cut to 120 characters"},
      {"  " + std::string(119, 'b') + "c", std::string(118, 'b'), "leading spaces count toward the 120, trim after"},
      {"a\\b", "a\\b", "backslash stays"},
      {"Zug\u0085 e4\u009f", "Zug e4", "C1 controls dropped"},
      {"\u00e4\u00f6\u00fc\u00df", "\u00e4\u00f6\u00fc\u00df", "non-ASCII letters counted as characters"},
      {std::string(119, 'x') + "\u00e4\u00e4", std::string(119, 'x') + "\u00e4", "the cut never splits a character"},
      {"\u3000Titel\u00a0", "Titel", "Unicode white space trimmed"},
  };
  for (const auto& row : rows) EXPECT_EQ(fenster::sanitize_title(row.input), row.expected) << row.why;
}

// An application path starts with a single "/". Its total length may be 300 characters but not
// 301, and it may not hold a backslash or ASCII or C1 controls. Non-ASCII letters may appear.
TEST(Fenster, IsAppPath) {
  const struct {
    std::string path;
    bool ok;
  } rows[] = {
      {"/", true},
      {"/partien/123?x=1#y", true},
      {"/" + std::string(299, 'a'), true},
      {"/" + std::string(300, 'a'), false},
      {"//evil.example/x", false},
      {"partien", false},
      {"", false},
      {"/a\\b", false},
      {"/a\tb", false},
      {"/a\x7f", false},
      {"/a\u0085", false},
      {"/\u00e4", true},
  };
  for (const auto& row : rows) EXPECT_EQ(fenster::is_app_path(row.path), row.ok) << row.path;
}

// A window key is 1 to 64 characters taken from ASCII letters, digits, "-" and "_". Dots, spaces
// and non-ASCII letters are refused.
TEST(Fenster, IsWindowKey) {
  const struct {
    std::string key;
    bool ok;
  } rows[] = {
      {"x", true},         {std::string(64, 'k'), true}, {std::string(65, 'k'), false}, {"", false},
      {"partie.12", false}, {"partie-12_a", true},         {"\u00e4", false},               {"a b", false},
  };
  for (const auto& row : rows) EXPECT_EQ(fenster::is_window_key(row.key), row.ok) << row.key;
}

// Fixed inputs make the environment JSON predictable byte for byte. The settings list matches
// known_setting_keys.
umgebung::EnvironmentInputs fixed_inputs() {
  return {.app_origin = "https://app.example.org",
          .website_origin = "https://www.example.org",
          .product_name = "veldaKorrin",
          .shell_version = "0.8.4",
          .webapp_commit = "0e4f865a1b2c3d4e5f60718293a4b5c6d7e8f901",
          .auth_browser = std::nullopt,
          .shell_settings = {"closeAction", "autostart"}};
}

TEST(Umgebung, MainAndSecondaryEnvironmentAsJson) {
  // Members come out in a fixed order, not sorted. The main window gets role main, a null key and
  // closeRequest true.
  EXPECT_EQ(umgebung::to_json(umgebung::make_environment(fixed_inputs(), std::nullopt)),
            R"({"apiBase":"https://app.example.org","clientId":"veldakorrin-desktop",)"
            R"("redirectUri":"veldakorrin://oauth/callback","website":"https://www.example.org",)"
            R"("appUrl":"https://app.example.org","appVersion":"linux-0.8.4-0e4f","webappCommit":"0e4f865",)"
            R"("env":"live","zahlung":false,"authBrowser":null,"apple":false,"windowRole":"main","windowKey":null,)"
            R"("shellName":"veldaKorrin","shellVersion":"0.8.4","shellSettings":["closeAction","autostart"],)"
            R"("closeRequest":true})");

  auto inputs = fixed_inputs();
  inputs.auth_browser = "Firefox";
  // A window key makes the window secondary. It also turns closeRequest off, and the chosen auth
  // browser appears as a string instead of null.
  EXPECT_EQ(umgebung::to_json(umgebung::make_environment(inputs, "partie-7")),
            R"({"apiBase":"https://app.example.org","clientId":"veldakorrin-desktop",)"
            R"("redirectUri":"veldakorrin://oauth/callback","website":"https://www.example.org",)"
            R"("appUrl":"https://app.example.org","appVersion":"linux-0.8.4-0e4f","webappCommit":"0e4f865",)"
            R"("env":"live","zahlung":false,"authBrowser":"Firefox","apple":false,"windowRole":"secondary",)"
            R"("windowKey":"partie-7","shellName":"veldaKorrin","shellVersion":"0.8.4",)"
            R"("shellSettings":["closeAction","autostart"],"closeRequest":false})");
}

TEST(Umgebung, AppVersionIsCutTo16Characters) {
  // "linux-0.8.4-" takes 12 of the 16 characters, leaving 4 for the commit. "linux-10.20.30-"
  // takes 15, leaving 1. "linux-1-ab" is only 10 characters, so the commit stays whole.
  EXPECT_EQ(umgebung::app_version("0.8.4", "0e4f865"), "linux-0.8.4-0e4f");
  EXPECT_EQ(umgebung::app_version("10.20.30", "abc"), "linux-10.20.30-a");
  EXPECT_EQ(umgebung::app_version("1", "ab"), "linux-1-ab");
}

TEST(Fenster, BuildsMainAndSecondaryWindows) {
  TestApp t;
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  // Extra leading slashes are collapsed, so this window loads "/partien/1" on the local origin.
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "w-a", "///partien/1", "Partie", "a"));

  const auto& main = t.windows.windows.at("main").spec;
  // The root path "/" maps to index.html on the local scheme.
  EXPECT_EQ(main.url, "vkapp://localhost/index.html");
  EXPECT_EQ((std::array{main.width, main.height, main.min_width, main.min_height}), (std::array{1100, 820, 380, 560}));
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.commands);
  const std::string prefix = "Object.defineProperty(window, '__VK_SHELL__', { value: Object.freeze({\"apiBase\":";
  // The init script defines a frozen, non-writable __VK_SHELL__ property from the environment JSON
  // before page scripts run.
  EXPECT_TRUE(main.init_script.starts_with(prefix)) << main.init_script.substr(0, 120);
  EXPECT_NE(main.init_script.find("\"windowRole\":\"main\""), std::string::npos);
  // The secret's placeholder must be replaced by this window's bridge secret, 32 characters long.
  EXPECT_EQ(main.init_script.find(kern::secret_placeholder), std::string::npos);
  EXPECT_NE(main.init_script.find(t.app.fenster.bridge_secrets.at("main")), std::string::npos);
  EXPECT_EQ(t.app.fenster.bridge_secrets.at("main").size(), 32u);

  const auto& second = t.windows.windows.at("w-a").spec;
  EXPECT_EQ(second.url, "vkapp://localhost/partien/1");
  EXPECT_EQ((std::array{second.width, second.height, second.min_width, second.min_height}),
            (std::array{820, 860, 380, 560}));
  EXPECT_NE(second.init_script.find("\"windowRole\":\"secondary\",\"windowKey\":\"a\""), std::string::npos);
  EXPECT_NE(t.app.fenster.bridge_secrets.at("w-a"), t.app.fenster.bridge_secrets.at("main")) << "each window has its own secret";
  EXPECT_EQ(main.process_of, std::nullopt);
  // Only secondary windows name another window's web process. The main window has none.
  EXPECT_EQ(second.process_of, "main") << "a secondary window's page runs in the main window's web process";
}

// The colours of a theme as the tests write them: {background, text, the widgets' dark variant}.
using Colours = std::tuple<std::string, std::string, std::optional<bool>>;
// Turns the frame's colour struct into a tuple so that whole colour sets compare and print at
// once.
Colours colours_of(const rahmen::WindowColours& colours) { return {colours.background, colours.text, colours.dark}; }
// The colour sets a window is expected to show for a light and for a dark page.
const Colours light_page{"#f3f5f9", "#1c2433", false};
const Colours dark_page{"#0e1522", "#e7ecf5", true};

// Each row builds a new app, so the stored setting is that row's alone. Before any page reports,
// the stored pageTheme decides. Missing, "auto", unknown or mistyped values follow the desktop's
// dark preference.
TEST(Fenster, AWindowShowsTheThemeItsPagesShowedLastUntilItsPageDraws) {
  struct Row {
    std::optional<nlohmann::json> stored;
    bool desktop_dark;
    Colours colours;
    const char* why;
  } rows[] = {
      {std::nullopt, false, light_page, "nothing learnt yet, a light desktop"},
      {std::nullopt, true, dark_page, "nothing learnt yet: the desktop decides, as it does for the page"},
      {"dark", false, dark_page, "a dark choice on a light desktop"},
      {"light", true, light_page, "a light choice on a dark desktop"},
      {"auto", true, dark_page, "automatic on a dark desktop"},
      {"auto", false, light_page, "automatic on a light desktop"},
      {"Dark", false, light_page, "an unknown value counts as automatic"},
      {true, true, dark_page, "a value of another type counts as automatic"},
  };
  for (const auto& row : rows) {
    TestApp t;
    if (row.stored) {
      ASSERT_TRUE(einstellungen::write_setting(t.app.orte, "pageTheme", *row.stored));
    }
    t.windows.prefers_dark = row.desktop_dark;
    ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
    ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "w-a", "/partien/1", "Partie", "a"));
    EXPECT_EQ(colours_of(t.windows.windows.at("main").spec.colours), row.colours) << row.why;
    EXPECT_EQ(colours_of(t.windows.windows.at("w-a").spec.colours), row.colours) << row.why << ", secondary window";
    // The window is built with the watch that lets the page report its theme.
    EXPECT_EQ(t.windows.windows.at("main").spec.look_watch, fenster::page_theme_watch);
  }
}

// The page reports its theme through on_look. A valid report recolours the window at once and
// stores pageTheme without touching the other settings.
TEST(Fenster, ThePagesThemeComesFromThePageAndIsKeptForTheNextStart) {
  TestApp t;
  ASSERT_TRUE(einstellungen::write_setting(t.app.orte, "closeAction", "tray"));
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  auto& main = t.windows.windows.at("main");
  const auto answer = [&](std::string_view text) { main.spec.on_look(text); };
  const auto stored = [&] { return einstellungen::read_settings(t.app.orte); };

  answer("dark");
  EXPECT_EQ(colours_of(main.colours), dark_page) << "the window takes the page's theme at once, for a reload";
  EXPECT_EQ(stored().at("pageTheme"), "dark");
  EXPECT_EQ(stored().at("closeAction"), "tray") << "the other settings stay";
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "w-a", "/", "x", "a"));
  EXPECT_EQ(colours_of(t.windows.windows.at("w-a").spec.colours), dark_page) << "a window built later starts dark";

  // Only the exact words dark, light and auto count. Case, spaces and a newline make a report that
  // changes nothing.
  for (std::string_view other : {"", "Dark", "neon", "dark ", "light\n"}) {
    answer(other);
    EXPECT_EQ(colours_of(main.colours), dark_page) << "'" << other << "' is no theme: nothing changes";
    EXPECT_EQ(stored().at("pageTheme"), "dark") << "'" << other << "'";
  }

  // "auto" resolves against the desktop's preference at the moment of each report, not once when
  // it is stored.
  t.windows.prefers_dark = true;
  answer("auto");
  EXPECT_EQ(colours_of(main.colours), dark_page) << "automatic on a dark desktop";
  EXPECT_EQ(stored().at("pageTheme"), "auto");
  t.windows.prefers_dark = false;
  answer("auto");
  EXPECT_EQ(colours_of(main.colours), light_page) << "automatic follows the desktop as it is now";
  answer("light");
  EXPECT_EQ(colours_of(main.colours), light_page);
  EXPECT_EQ(stored().at("pageTheme"), "light");
}

TEST(Fenster, AnAutomaticThemeAsNothingWasLearntWritesNoSettingsFile) {
  TestApp t;
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  t.windows.windows.at("main").spec.on_look("auto");
  // "auto" is what a missing setting already means, so no settings file is created for it.
  // settings_path returns an optional, which the fake app always fills.
  EXPECT_FALSE(std::filesystem::exists(*einstellungen::settings_path(t.app.orte)));
}

// The editing entries of a page's context menu are named in the shell's language as it is when the menu opens, not
// in the process's locale.
TEST(Fenster, EditEntriesOfTheContextMenuTakeTheShellsLanguageOfTheMoment) {
  TestApp t;
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  const auto& label = t.windows.windows.at("main").spec.edit_label;
  // The window gets a labelling callable for edit actions, which must be set.
  ASSERT_TRUE(label);
  using rahmen::EditAction;
  using sprache::UiLanguage;
  struct Row {
    UiLanguage language;  // the shell's, as set_language leaves it
    EditAction action;
    const char* text;
  } rows[] = {
      {UiLanguage::ru, EditAction::cut, "\u0412\u044B\u0440\u0435\u0437\u0430\u0442\u044C"},
      {UiLanguage::ru, EditAction::select_all, "\u0412\u044B\u0431\u0440\u0430\u0442\u044C \u0432\u0441\u0435"},
      {UiLanguage::de, EditAction::copy, "Kopieren"},
      {UiLanguage::fr, EditAction::paste, "Coller"},
      {UiLanguage::en, EditAction::select_all, "Select All"},
  };
  // The shell's language is a process-wide atomic index. It is saved and restored so later tests
  // see the language they started with.
  const auto saved = sprache::language_index.load();
  for (const auto& row : rows) {
    sprache::language_index = static_cast<std::uint8_t>(row.language);
    // The label is looked up on each call, so changing the index between calls changes the text.
    EXPECT_EQ(label(row.action), row.text) << static_cast<int>(row.language);
  }
  sprache::language_index = saved;
}

// The shell's colours of each theme are the page background and text tokens of the web application's style sheet.
TEST(Fenster, ThemeColoursAreThoseOfThePagesTokens) {
  // VK_SOURCE_DIR points at the source tree. The test reads the web application's style sheet
  // itself rather than a copy.
  std::ifstream in(std::string(VK_SOURCE_DIR) + "/webapp/styles/tokens.css");
  ASSERT_TRUE(in) << "the tokens' style sheet";
  std::stringstream text;
  text << in.rdbuf();
  const std::string css = text.str();
  // The first value of a token after the start of a rule's selector.
  const auto token = [&](const std::string& selector, const std::string& name) {
    // Searches only from the selector to the next "}", so a token is taken from that rule and not
    // from a later one. Failures return a marker text, which then shows in the mismatch.
    const auto at = css.find(selector);
    if (at == std::string::npos) return std::string("no rule ") + selector;
    std::smatch found;
    const std::string rest = css.substr(at, css.find('}', at) - at);
    // Matches only six-digit lowercase hex values. Any other colour form in the sheet fails the
    // comparison visibly.
    return std::regex_search(rest, found, std::regex(name + ":\\s*(#[0-9a-f]{6})")) ? found[1].str() : "no " + name;
  };
  // An explicit theme wins over the desktop flag: light on a dark desktop stays light.
  EXPECT_EQ(colours_of(fenster::page_colours("light", true)),
            Colours(token(":root,\n:root[data-theme=\"light\"] {", "--c-bg"),
                    token(":root,\n:root[data-theme=\"light\"] {", "--c-text"), false));
  EXPECT_EQ(colours_of(fenster::page_colours("dark", false)),
            Colours(token(":root[data-theme=\"dark\"] {", "--c-bg"), token(":root[data-theme=\"dark\"] {", "--c-text"),
                    true));
}

TEST(Fenster, AutostartBuildsOnlyTheMainWindowHidden) {
  TestApp t;
  // Started by autostart, the main window is built hidden, while windows built afterwards still
  // show.
  t.app.args = {"/usr/bin/veldakorrin", "--autostart"};
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "w-b", "/", "x", "b"));
  EXPECT_FALSE(t.windows.windows.at("main").spec.visible);
  EXPECT_TRUE(t.windows.windows.at("w-b").spec.visible);
}

TEST(Fenster, OpenWindow) {
  TestApp t;
  // A secondary window's label is "w-" plus its key. With no title given, it gets the product
  // name.
  EXPECT_TRUE(t.run(fenster::open_window(t.app.fenster, "/", "x", std::nullopt)).value());
  EXPECT_EQ(t.windows.windows.at("w-x").title, "veldaKorrin");
  EXPECT_EQ(t.windows.windows.at("w-x").spec.url, "vkapp://localhost/index.html");

  // The same key again only brings the window forward; path and title of the request are not used.
  EXPECT_TRUE(t.run(fenster::open_window(t.app.fenster, "/partien/9", "x", "Neu")).value());
  const auto& again = t.windows.windows.at("w-x");
  // Only the reused window's calls are recorded, and the request's path and title leave it
  // unchanged.
  EXPECT_EQ(again.calls, (std::vector<std::string>{"unminimise", "show", "focus"}));
  EXPECT_EQ(again.uri, "vkapp://localhost/index.html");
  EXPECT_EQ(again.title, "veldaKorrin");

  // The title is cleaned like any window title: controls are dropped and the rest is trimmed.
  EXPECT_EQ(t.run(fenster::open_window(t.app.fenster, "/a", "t", "\x01 Analyse \x02")).value(), true);
  EXPECT_EQ(t.windows.windows.at("w-t").title, "Analyse");

  for (const auto& [path, key] : std::vector<std::pair<std::string, std::string>>{
           {"//x", "k"}, {"x", "k"}, {"/a\\b", "k"}, {"/" + std::string(300, 'a'), "k"}, {"/", ""},
           {"/", std::string(65, 'k')}, {"/", "a.b"}}) {
    // An invalid path or key gives a false answer, not an error, and builds nothing.
    EXPECT_FALSE(t.run(fenster::open_window(t.app.fenster, path, key, std::nullopt)).value()) << path << " " << key;
  }
  EXPECT_EQ(t.windows.windows.size(), 2u);

  // A failed build is an error with the text "window", unlike the false answer for invalid input.
  t.windows.fail_builds = true;
  auto failed = t.run(fenster::open_window(t.app.fenster, "/", "neu", std::nullopt));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "window");
}

TEST(Fenster, ShowMainWindowAndPing) {
  TestApp t;
  // Neither call needs a main window. With none present, both do nothing.
  fenster::show_main_window(t.windows);  // no main window: nothing happens
  bridge::ping_page(t.windows, bridge::PingKind::auth);
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  t.windows.hide("main");
  fenster::show_main_window(t.windows);
  bridge::ping_page(t.windows, bridge::PingKind::click);
  const auto& main = t.windows.windows.at("main");
  // Showing a hidden main window also restores it from minimised and focuses it.
  EXPECT_EQ(main.calls, (std::vector<std::string>{"hide", "unminimise", "show", "focus"}));
  EXPECT_TRUE(main.visible);
  // The ping runs only if the page has installed its handler, and passes the kind as a string. The
  // auth ping sent before the window existed left no script.
  EXPECT_EQ(main.scripts, (std::vector<std::string>{"window.__vkShellPing && window.__vkShellPing('click')"}));
}

TEST(Fenster, SetTitleFallsBackToTheProductName) {
  TestApp t;
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  fenster::set_title(t.app.fenster, "main", "Partien \u2013 veldaKorrin");
  EXPECT_EQ(t.windows.windows.at("main").title, "Partien \u2013 veldaKorrin");
  fenster::set_title(t.app.fenster, "main", " \x03 ");
  // When cleaning leaves nothing, the title falls back to the product name.
  EXPECT_EQ(t.windows.windows.at("main").title, "veldaKorrin");
}

TEST(Fenster, NavigationPolicy) {
  TestApp t;
  // The navigation policy reads these origins from the context. Each row checks the internal test,
  // the policy's answer and what reached the mail program.
  t.context.app_origin = "https://app.example.org";
  t.context.captcha_origin = "https://captcha.example.net";
  const struct {
    std::string url;
    bool internal, allowed;
    std::string mail;  // what reaches the mail program; empty: nothing
  } rows[] = {
      {"vkapp://localhost/partien/1", true, true, ""},
      {"vkapp://other/x", false, false, ""},
      {"about:blank", true, true, ""},
      {"about:srcdoc", true, true, ""},
      {"https://app.example.org/captcha", false, true, ""},
      {"https://app.example.org:443/x", false, true, ""},
      {"https://APP.example.org/x", false, true, ""},
      {"https://app.example.org:8443/x", false, false, ""},
      {"http://app.example.org/x", false, false, ""},
      {"https://captcha.example.net/frame", false, true, ""},
      {"https://app.example.org.evil.com/", false, false, ""},
      {"https://localhost/index.html", false, false, ""},
      {"http://localhost/index.html", false, false, ""},
      {"mailto:hilfe@example.org", false, false, "mailto:hilfe@example.org"},
      {"file:///etc/passwd", false, false, ""},
      {"data:text/html,x", false, false, ""},
      {"ftp://example.org/", false, false, ""},
      {"javascript:alert(1)", false, false, ""},
      // Fields that make some mail programs attach a local file, in every spelling such a program may read.
      {"mailto:a@b.c?Attachment=%2Fetc%2Fpasswd", false, false, "mailto:a@b.c"},
      {"mailto:a@b.c?body=x;attach=/etc/passwd", false, false, "mailto:a@b.c?body=x"},
      {"mailto:a@b.c?body=x%26attach%3D/etc/passwd&subject=s", false, false, "mailto:a@b.c?subject=s"},
      {"mailto:a@b.c%3Fattach%3D/etc/passwd", false, false, ""},
      {"mailto:a@b.c?to=c@d.de%3Fattach%3D/etc/passwd", false, false, ""},
      {"mailto:?to=c@d.de%3Fattach%3D/etc/passwd", false, false, ""},
      {"mailto:a@b.c?subject=s&CC=c@d.de%3fattachment%3D/etc/passwd", false, false, ""},
      {"mailto:a@b.c?subject=Wer%3F&to=c@d.de", false, false, "mailto:a@b.c?subject=Wer%3F&to=c@d.de"},
  };
  for (const auto& row : rows) {
    const auto url = rahmen::parse_url(row.url);
    ASSERT_TRUE(url) << row.url;
    EXPECT_EQ(fenster::is_internal_url(*url), row.internal) << row.url;
    // Cleared each round, so a row counts only what it handed on itself.
    t.opener.opened.clear();
    EXPECT_EQ(fenster::allow_navigation(t.app.fenster, *url, /*user_gesture=*/true), row.allowed) << row.url;
    EXPECT_EQ(t.opener.opened, row.mail.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.mail})
        << row.url;
  }

  // Without a click of the member, a mailto navigation opens nothing.
  t.opener.opened.clear();
  EXPECT_FALSE(fenster::allow_navigation(t.app.fenster, *rahmen::parse_url("mailto:a@b.c"), false));
  EXPECT_TRUE(t.opener.opened.empty());
}

// The same per-window filter runs for both windows. The page's own router handles in-document
// links, so a raw link step, a form, a redirect or a step back is refused even after a click. The
// window's own loads, reloads, clicked same-document steps and frame-only documents pass.
TEST(Fenster, APageOfTheProgramLoadsOnlyAsTheWindowsOwnLoadOrAReload) {
  TestApp t;
  t.context.app_origin = "https://app.example.org";
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "w-partie-7", "/partien/7", "Partie 7", "partie-7"));
  using enum rahmen::NavigationKind;
  // An address on the local scheme, for a page a frame might try to force on the top.
  const std::string tv = "vkapp://localhost/tv?user_code=BCDF-GHJK";
  const struct {
    rahmen::Navigation navigation;
    bool allowed;
    const char* why;
  } rows[] = {
      {{.url = tv}, false, "a frame's top.location without a click"},
      {{.url = tv, .kind = form}, false, "a form sent to the top by script"},
      {{.url = tv, .redirect = true}, false, "a redirect without a click"},
      {{.url = "about:blank"}, false, "a frame blanking the window"},
      {{.url = tv, .user_gesture = true, .kind = link}, false, "a link the router left: middle button, a frame's"},
      {{.url = "vkapp://localhost/#oben", .user_gesture = true, .kind = link}, false, "a fragment link likewise"},
      {{.url = "about:blank", .user_gesture = true, .kind = link}, true, "a frame's link to a blank page"},
      {{.url = tv, .user_gesture = true}, false, "a frame's script run by the member's click, top or frame"},
      {{.url = tv, .user_gesture = true, .kind = form}, false, "a form a frame sends to the top after a click"},
      {{.url = "vkapp://localhost/", .user_gesture = true}, false, "the start page into a frame after a click"},
      {{.url = "vkapp://localhost/app/config.js", .user_gesture = true}, false, "a packed script as a document"},
      {{.url = tv, .user_gesture = true, .redirect = true}, false, "a redirect after a click"},
      {{.url = "about:blank", .user_gesture = true}, true, "a frame's blank page after a click"},
      {{.url = "vkapp://localhost/hilfe#oben", .user_gesture = true, .same_document = true}, true,
       "the page's own fragment link, clicked"},
      {{.url = "vkapp://localhost/hilfe#oben", .same_document = true}, false, "a fragment step without a click"},
      {{.url = "vkapp://localhost/hilfe#oben", .user_gesture = true, .kind = link, .same_document = true}, false,
       "a fragment link the router left"},
      {{.url = "vkapp://localhost/", .by_shell = true}, true, "the window's own first page or a load of the shell"},
      {{.url = "vkapp://localhost/partien", .kind = reload}, true, "a reload"},
      // The application never steps across documents; a frame's step back to an earlier page of the top is refused.
      {{.url = tv, .kind = back_forward}, false, "a step back to an earlier document"},
      {{.url = tv, .user_gesture = true, .kind = back_forward}, false, "the same from a frame's click"},
      {{.url = "about:srcdoc", .kind = back_forward}, false, "a step back to a srcdoc top"},
      {{.url = "about:srcdoc"}, true, "a frame's srcdoc document (a top sent there is the guard's)"},
      {{.url = "https://app.example.org/turnstile-huelle.html?k=x"}, true, "the captcha frame's own load"},
      {{.url = "https://evil.example/", .user_gesture = true, .kind = link}, false, "elsewhere, even clicked"},
  };
  for (const char* label : {"main", "w-partie-7"}) {
    // Each window was built with its own filter, and the loop checks that both give the same
    // answers.
    const auto& allow = t.windows.windows.at(label).spec.allow_navigation;
    for (const auto& row : rows) EXPECT_EQ(allow(row.navigation), row.allowed) << label << ": " << row.why;
  }
}

// A window's top shows a page of the program or is sent back to the start page: a packed file is no page, whatever
// its address looks like.
TEST(Fenster, ATopThatLeavesThePagesOfTheProgramIsSentBack) {
  TestApp t;
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  auto& main = t.windows.windows.at("main");
  const struct {
    const char* url;
    bool stays;
  } rows[] = {
      {"vkapp://localhost/", true},
      {"vkapp://localhost/partien/12?f=finished#zug", true},
      {"vkapp://localhost/index.html", true},
      {"vkapp://localhost/app", true},
      {"vkapp://localhost/__test/env.html", true},  // a probe page of the test build
      {"vkapp://localhost/app/config.js", false},
      {"vkapp://localhost/app/config.js?x=.html", false},
      {"vkapp://localhost/app/config%2Ejs", false},
      {"vkapp://localhost/version.json", false},
      {"vkapp://localhost/config.json", false},
      {"vkapp://localhost/styles/app.css", false},
      {"vkapp://localhost/icons/icon-180.png", false},
      {"vkapp://localhost/WEBAPP_COMMIT_FULL", false},
      {"vkapp://other/", false},
      {"about:srcdoc", false},
      {"https://app.example.org/", false},
  };
  // A window's top may show only the program's pages. When a load of anything else starts, the
  // window is sent to the start page. A query ending in ".html" or an escaped dot does not make a
  // packed file into a page.
  for (const auto& row : rows) {
    main.navigated.clear();
    main.spec.on_load(row.url, rahmen::LoadEvent::finished);
    // A finished load is ignored, so each row's redirect happens once, at the start of the load.
    EXPECT_TRUE(main.navigated.empty()) << row.url << ": only the start of a load counts";
    main.spec.on_load(row.url, rahmen::LoadEvent::started);
    EXPECT_EQ(main.navigated, row.stays ? std::vector<std::string>{} : std::vector<std::string>{"vkapp://localhost/"})
        << row.url;
  }
}

// Only message fields (to, cc, bcc, subject, body) are kept, matched in any case after one round
// of decoding. Both "&" and ";" separate fields, and empty pairs and the fragment are dropped. No
// link at all is returned when an address, or a to, cc or bcc value, holds a "?", whether written
// plainly, escaped, or made by decoding.
TEST(Fenster, MailLinksKeepOnlyTheFieldsOfAMessage) {
  const struct {
    std::string url;
    std::optional<std::string> expected;
    const char* why = "";
  } rows[] = {
      {"mailto:a@b.de", "mailto:a@b.de"},
      {"mailto:a@b.de?subject=Hallo&body=Zeile%0A2", "mailto:a@b.de?subject=Hallo&body=Zeile%0A2"},
      {"mailto:a@b.de?attach=%2Fetc%2Fpasswd", "mailto:a@b.de"},
      {"mailto:a@b.de?ATTACHMENT=x&Subject=s", "mailto:a@b.de?Subject=s"},
      {"mailto:a@b.de?att%61ch=x&to=c@d.de", "mailto:a@b.de?to=c@d.de"},
      {"mailto:a@b.de?cc=c@d.de&x-unknown=1&bcc=e@f.de", "mailto:a@b.de?cc=c@d.de&bcc=e@f.de"},
      {"mailto:?to=a@b.de&&body=x#frag", "mailto:?to=a@b.de&body=x"},
      {"mailto:a@b.de?attach", "mailto:a@b.de"},
      {"mailto:a@b.de?body=x;attach=/etc/passwd", "mailto:a@b.de?body=x", "split at \";\" as well"},
      {"mailto:a@b.de?subject=s;ATTACHMENT=x;cc=c@d.de", "mailto:a@b.de?subject=s&cc=c@d.de", "any case after \";\""},
      {"mailto:a@b.de?body=x%3Battach%3D%2Fetc%2Fpasswd", "mailto:a@b.de", "an escaped \";\" decoded first"},
      {"mailto:a@b.de?body=x%26attachment%3D/etc&to=c@d.de", "mailto:a@b.de?to=c@d.de", "an escaped \"&\" decoded first"},
      {"mailto:a@b.de?att%2561ch=x&body=y", "mailto:a@b.de?body=y", "decoded once only, then not a field to keep"},
      {"mailto:a@b.de?body=Zug%3B%20e4", "mailto:a@b.de?body=Zug%3B%20e4", "an escaped \";\" in plain text stays"},
      {"mailto:a@b.de%3Fattach%3D%2Fetc%2Fpasswd", std::nullopt, "an escaped \"?\" in the address"},
      {"mailto:a@b.de%3fsubject=x", std::nullopt, "an escaped \"?\" in lower case"},
      {"mailto:a%40b.de?body=100%25", "mailto:a%40b.de?body=100%25", "other escapes in the address stay"},
      // The addresses of the fields to, cc and bcc follow the rule of the address.
      {"mailto:a@b.de?to=c@d.de%3Fattach%3D/etc/passwd", std::nullopt, "an escaped \"?\" in to"},
      {"mailto:?to=c@d.de%3Fattach%3D/etc/passwd", std::nullopt, "in to, without an address"},
      {"mailto:a@b.de?cc=c@d.de%3Fattachment%3D/etc/passwd", std::nullopt, "in cc"},
      {"mailto:a@b.de?BCC=c@d.de%3fattach%3D/etc/passwd", std::nullopt, "in bcc, any case"},
      {"mailto:a@b.de?to=c@d.de?attach=/etc/passwd", std::nullopt, "a \"?\" written as it is"},
      {"mailto:a@b.de?cc=c@d.de&cc=e@f.de%3Fattach%3D/x", std::nullopt, "in the second of two cc"},
      {"mailto:a@b.de?subject=s;T%6F=c@d.de%3Fattach%3D/x", std::nullopt, "an escaped name after \";\""},
      {"mailto:a@b.de?body=x%26cc%3Dc@d.de%3Fattach%3D/x", std::nullopt, "a cc that only decoding makes"},
      {"mailto:a@b.de?to=c@d.de%253Fx", "mailto:a@b.de?to=c@d.de%253Fx", "decoded once only"},
      {"mailto:a@b.de?subject=Wer%3F&body=Was?&to=c%40d.de", "mailto:a@b.de?subject=Wer%3F&body=Was?&to=c%40d.de",
       "a \"?\" in the subject or the body stays"},
  };
  for (const auto& row : rows) {
    const auto url = rahmen::parse_url(row.url);
    ASSERT_TRUE(url) << row.url;
    EXPECT_EQ(fenster::mail_link_without_attachments(*url), row.expected) << row.url << ": " << row.why;
  }
}

TEST(Fenster, AWindowWhoseRendererEndsLoadsItsStartAgainAFewTimesAMinute) {
  TestApp t;
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/partien", "veldaKorrin", std::nullopt));
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "w-12", "/partie/12", "Partie", "12"));
  t.windows.navigate("main", "vkapp://localhost/turniere");
  // Reports that the window's renderer ended at a chosen time, so the test controls the per-minute
  // count.
  const auto gone = [&](const std::string& label, std::chrono::seconds at) {
    return fenster::on_renderer_event(t.app.fenster, {label, rahmen::WindowEvent::renderer_gone},
                                      std::chrono::steady_clock::time_point(at));
  };
  using std::chrono::seconds;
  auto& main = t.windows.windows.at("main");
  // Three ends within a minute each reload the window's first page, not the page it was showing.
  EXPECT_TRUE(gone("main", seconds(100)));
  EXPECT_TRUE(gone("main", seconds(110)));
  EXPECT_TRUE(gone("main", seconds(120)));
  EXPECT_EQ(main.navigated, (std::vector<std::string>{"vkapp://localhost/turniere", "vkapp://localhost/partien",
                                                      "vkapp://localhost/partien", "vkapp://localhost/partien"}))
      << "the window's first page, not the one it showed";
  EXPECT_TRUE(main.texts.empty());

  // 130 s is the fourth end within 60 s of the first at 100 s. The window stops reloading and
  // shows a text naming the product.
  EXPECT_TRUE(gone("main", seconds(130))) << "a fourth end within a minute";
  EXPECT_TRUE(gone("main", seconds(200))) << "given up: nothing more, not even after the minute";
  EXPECT_EQ(main.navigated.size(), 4u);
  ASSERT_EQ(main.texts.size(), 1u);
  EXPECT_NE(main.texts[0].find("veldaKorrin"), std::string::npos) << main.texts[0];

  EXPECT_TRUE(gone("w-12", seconds(130))) << "each window counts for itself";
  EXPECT_EQ(t.windows.windows.at("w-12").navigated, std::vector<std::string>{"vkapp://localhost/partie/12"});

  // Ends spread over more than a minute never run out.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(gone("w-12", seconds(200 + i * 30)));
  EXPECT_TRUE(t.windows.windows.at("w-12").texts.empty());

  // A new window under a label that gave up starts afresh.
  EXPECT_FALSE(fenster::on_renderer_event(t.app.fenster, {"main", rahmen::WindowEvent::destroyed}));
  EXPECT_TRUE(gone("main", seconds(210)));
  EXPECT_EQ(main.navigated.size(), 5u);
  EXPECT_FALSE(fenster::on_renderer_event(t.app.fenster, {"main", rahmen::WindowEvent::focused}));
}

// restart_given_up_pages reloads only the windows that gave up, and clears their counts. A window
// with fewer ends is not touched.
TEST(Fenster, ASecondStartLoadsAgainEveryPageThatGaveUpAndCountsAfresh) {
  TestApp t;
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/partien", "veldaKorrin", std::nullopt));
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "w-12", "/partie/12", "Partie", "12"));
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "w-13", "/partie/13", "Partie", "13"));
  auto& main = t.windows.windows.at("main");
  auto& w12 = t.windows.windows.at("w-12");
  auto& w13 = t.windows.windows.at("w-13");
  using std::chrono::seconds;
  const auto gone = [&](const std::string& label, int times, seconds from) {
    for (int i = 0; i < times; ++i) {
      (void)fenster::on_renderer_event(t.app.fenster, {label, rahmen::WindowEvent::renderer_gone},
                                       std::chrono::steady_clock::time_point(from + seconds(i)));
    }
  };

  fenster::restart_given_up_pages(t.app.fenster);
  EXPECT_TRUE(main.navigated.empty()) << "nothing gave up: nothing is loaded";

  gone("main", 4, seconds(100));
  gone("w-12", 4, seconds(100));
  gone("w-13", 2, seconds(100));
  ASSERT_EQ(main.texts.size(), 1u);
  ASSERT_EQ(w12.texts.size(), 1u);
  ASSERT_EQ(main.navigated.size(), 3u);
  ASSERT_EQ(w13.navigated.size(), 2u);

  fenster::restart_given_up_pages(t.app.fenster);
  EXPECT_EQ(main.navigated.back(), "vkapp://localhost/partien");
  EXPECT_EQ(main.navigated.size(), 4u);
  EXPECT_EQ(w12.navigated.back(), "vkapp://localhost/partie/12");
  EXPECT_EQ(w12.navigated.size(), 4u);
  EXPECT_EQ(w13.navigated.size(), 2u) << "a window still loading its page again is left alone";

  // Within the same minute the page again ends three times before the text shows once more.
  gone("main", 3, seconds(110));
  EXPECT_EQ(main.navigated.size(), 7u);
  EXPECT_EQ(main.texts.size(), 1u);
  gone("main", 1, seconds(120));
  EXPECT_EQ(main.texts.size(), 2u);

  // A second restart finds no window that gave up, so only one more load happens.
  fenster::restart_given_up_pages(t.app.fenster);
  fenster::restart_given_up_pages(t.app.fenster);
  EXPECT_EQ(main.navigated.size(), 8u) << "once per give-up";
}

// Any top outside the local scheme's localhost host is sent to the start page when its load
// starts. That includes the app origin's own pages, about:blank, about:srcdoc and text that does
// not parse as a URL.
TEST(Fenster, GuardSendsAWindowsTopFromAnythingButTheProgramsPagesBackToTheStart) {
  TestApp t;
  t.context.app_origin = "https://app.example.org";
  ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  auto& main = t.windows.windows.at("main");
  const struct {
    std::string url;
    rahmen::LoadEvent event;
    bool sent_back;
    const char* why;
  } rows[] = {
      {"vkapp://localhost/partien", rahmen::LoadEvent::started, false, "a page of the program"},
      {"vkapp://localhost/__test/x.html?y#z", rahmen::LoadEvent::started, false, "any path of the local origin"},
      {"https://app.example.org/x", rahmen::LoadEvent::finished, false, "only the start counts"},
      {"https://app.example.org/x", rahmen::LoadEvent::started, true, "the service's page, which only frames show"},
      {"about:srcdoc", rahmen::LoadEvent::started, true, "a frame's srcdoc document in the top"},
      {"about:blank", rahmen::LoadEvent::started, true, "an empty top"},
      {"vkapp://other/", rahmen::LoadEvent::started, true, "another host of the local scheme"},
      {"not a url", rahmen::LoadEvent::started, true, "no address at all"},
  };
  for (const auto& row : rows) {
    main.navigated.clear();
    main.spec.on_load(row.url, row.event);
    EXPECT_EQ(main.navigated, row.sent_back ? std::vector<std::string>{"vkapp://localhost/"} : std::vector<std::string>{})
        << row.url << ": " << row.why;
  }

  // The filter the window was built with is the same policy.
  EXPECT_TRUE(main.spec.allow_navigation({"https://app.example.org/x", false, false}));
  EXPECT_FALSE(main.spec.allow_navigation({"https://evil.example/", true, false}));
}

}  // namespace
}  // namespace vk
