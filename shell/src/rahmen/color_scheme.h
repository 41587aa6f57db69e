#pragma once
// Whether the desktop asks for dark colours, as WebKitGTK decides its pages' prefers-color-scheme: the application's
// dark-theme preference of GTK, else the theme named by GTK_THEME, else the theme of GTK's settings, whose name
// marks a dark variant (GTK 3 has no colour-scheme setting of its own, and WebKit asks no portal for one).

#include <optional>
#include <string>

namespace vk::rahmen {

struct ColorSchemeFacts {
  bool prefer_dark_theme = false;           // gtk-application-prefer-dark-theme
  std::optional<std::string> theme_env;     // GTK_THEME, such as "Adwaita:dark"
  std::string theme_name;                   // gtk-theme-name, such as "Adwaita-dark"
};

[[nodiscard]] bool prefers_dark(const ColorSchemeFacts& facts);

}  // namespace vk::rahmen
