#include "rahmen/color_scheme.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vk::rahmen {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// "Adwaita-dark", "Yaru-dark-blue" (any letter case): a theme's dark variant by its name.
bool names_dark_variant(std::string_view name) {
  const std::string folded = lower(name);
  return folded.ends_with("-dark") || folded.find("-dark-") != std::string::npos;
}

}  // namespace

bool prefers_dark(const ColorSchemeFacts& facts) {
  if (facts.prefer_dark_theme) return true;
  // GTK_THEME wins over the settings' theme, also when it names a light one; ":dark" picks a theme's dark variant.
  if (facts.theme_env && !facts.theme_env->empty()) {
    return names_dark_variant(*facts.theme_env) || facts.theme_env->ends_with(":dark");
  }
  return names_dark_variant(facts.theme_name);
}

DesktopTheme desktop_theme(const ColorSchemeFacts& facts) {
  std::string name = facts.theme_env && !facts.theme_env->empty() ? *facts.theme_env : facts.theme_name;
  name = name.substr(0, name.find(':'));
  // Only a trailing mark is taken off: of "Yaru-dark-blue" the light theme's name cannot be told.
  if (lower(name).ends_with("-dark")) name.resize(name.size() - 5);
  return {.name = name, .dark = prefers_dark(facts)};
}

}  // namespace vk::rahmen
