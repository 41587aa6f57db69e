#pragma once
// Whether the desktop asks for dark colours, as GTK picks its theme's variant and WebKitGTK its pages'
// prefers-color-scheme: the application's dark-theme preference of GTK, else the theme named by GTK_THEME, else the
// theme of GTK's settings, whose name marks a dark variant (GTK 3 has no colour-scheme setting of its own, and WebKit
// asks no portal for one). The shell takes that answer once at start and then sets the variant itself, as the page's
// theme asks: GTK_THEME would outrank it, so it is taken out of the environment first.

#include <optional>
#include <string>
#include <vector>

namespace vk::rahmen {

struct ColorSchemeFacts {
  bool prefer_dark_theme = false;           // gtk-application-prefer-dark-theme
  std::optional<std::string> theme_env;     // GTK_THEME, such as "Adwaita:dark"; empty counts as unset
  std::string theme_name;                   // gtk-theme-name, such as "Adwaita-dark"
};

[[nodiscard]] bool prefers_dark(const ColorSchemeFacts& facts);

// The desktop's theme without its dark mark ("Adwaita" of "Adwaita:dark" or "Adwaita-dark"), under which GTK's
// dark-theme preference alone picks the variant, and whether the desktop asks for dark.
struct DesktopTheme {
  std::string name;
  bool dark = false;
};
[[nodiscard]] DesktopTheme desktop_theme(const ColorSchemeFacts& facts);

// GTK_THEME as it was at start, taken out of the environment. Call once before GTK starts and before any thread runs.
void take_theme_variable();
[[nodiscard]] const std::optional<std::string>& theme_variable_at_start();
// This process's environment as "NAME=value" entries with GTK_THEME put back as it was at start: what a program that
// this one starts (a browser, its own successor) is given, so that it sees the desktop this one saw.
[[nodiscard]] std::vector<std::string> environment_for_children();

}  // namespace vk::rahmen
