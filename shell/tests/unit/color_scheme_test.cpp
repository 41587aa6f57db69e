// Whether the desktop asks for dark colours, read as WebKitGTK reads it for its pages' prefers-color-scheme.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "rahmen/color_scheme.h"

namespace vk::rahmen {
namespace {

TEST(ColorScheme, DarkByTheApplicationsPreferenceOrTheThemesDarkVariant) {
  constexpr auto none = std::nullopt;
  struct Row {
    ColorSchemeFacts facts;
    bool dark;
    const char* why;
  } rows[] = {
      // {gtk-application-prefer-dark-theme, GTK_THEME, gtk-theme-name}
      {{false, none, "Adwaita"}, false, "the light default"},
      {{true, none, "Adwaita"}, true, "the application's dark preference"},
      {{false, none, "Adwaita-dark"}, true, "the settings' theme is a dark variant"},
      {{false, none, "Yaru-Dark"}, true, "in any letter case"},
      {{false, none, "Yaru-dark-blue"}, true, "a dark variant with a colour after it"},
      {{false, none, "Darkish"}, false, "\"dark\" in a name is no dark variant"},
      {{false, none, ""}, false, "no theme name"},
      {{false, "Adwaita:dark", "Adwaita"}, true, "GTK_THEME's dark variant"},
      {{false, "Adwaita-dark", "Adwaita"}, true, "GTK_THEME names a dark theme"},
      {{false, "Adwaita", "Adwaita-dark"}, false, "GTK_THEME wins over the settings' dark theme"},
      {{false, "Adwaita:Dark", "Adwaita"}, false, "the variant after \":\" is written in small letters"},
      {{true, "Adwaita", "Adwaita"}, true, "the application's preference wins over GTK_THEME"},
      {{false, "", "Adwaita-dark"}, true, "an empty GTK_THEME names nothing: the settings' theme counts"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(prefers_dark(row.facts), row.dark) << row.why;
  }
}

// The name the shell gives GTK's settings once it sets the variant itself: the variant must then come from the
// dark-theme preference alone, so the name carries no dark mark.
TEST(ColorScheme, TheDesktopsThemeWithoutItsDarkMark) {
  constexpr auto none = std::nullopt;
  struct Row {
    ColorSchemeFacts facts;
    std::string name;
    bool dark;
    const char* why;
  } rows[] = {
      {{false, "Adwaita:dark", "Adwaita"}, "Adwaita", true, "GTK_THEME's variant taken off"},
      {{false, "HighContrast", "Adwaita"}, "HighContrast", false, "GTK_THEME's theme outranks the settings'"},
      {{false, "Adwaita-dark", "Yaru"}, "Adwaita", true, "GTK_THEME naming a dark theme"},
      {{false, none, "Arc-Dark"}, "Arc", true, "the settings' dark theme, in any letter case"},
      {{true, none, "Adwaita"}, "Adwaita", true, "the dark preference keeps the name"},
      {{false, none, "Yaru-dark-blue"}, "Yaru-dark-blue", true, "no light name can be told: the name stays"},
      {{false, "", "Adwaita-dark"}, "Adwaita", true, "an empty GTK_THEME"},
      {{false, none, ""}, "", false, "no theme named: GTK's default stays"},
  };
  for (const auto& row : rows) {
    const DesktopTheme theme = desktop_theme(row.facts);
    EXPECT_EQ(theme.name, row.name) << row.why;
    EXPECT_EQ(theme.dark, row.dark) << row.why;
  }
}

// GTK_THEME leaves this process before GTK reads it (it would outrank the variant the shell sets) and comes back for
// the programs this one starts.
TEST(ColorScheme, TheThemeVariableIsTakenAtStartAndHandedToChildren) {
  ::setenv("GTK_THEME", "Adwaita:dark", 1);
  take_theme_variable();
  EXPECT_EQ(std::getenv("GTK_THEME"), nullptr) << "GTK must not find it";
  EXPECT_EQ(theme_variable_at_start(), "Adwaita:dark");
  const auto children = environment_for_children();
  EXPECT_EQ(std::ranges::count(children, std::string("GTK_THEME=Adwaita:dark")), 1);
  EXPECT_EQ(std::ranges::count_if(children, [](const std::string& e) { return e.starts_with("GTK_THEME="); }), 1);
}

}  // namespace
}  // namespace vk::rahmen
