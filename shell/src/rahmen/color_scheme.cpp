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
  if (facts.theme_env) return names_dark_variant(*facts.theme_env) || facts.theme_env->ends_with(":dark");
  return names_dark_variant(facts.theme_name);
}

}  // namespace vk::rahmen
