// GTK_THEME, taken out of this process's environment before GTK reads it.

#include <cstdlib>

#include "rahmen/color_scheme.h"

extern char** environ;

namespace vk::rahmen {

namespace {

std::optional<std::string>& kept() {
  static std::optional<std::string> value;
  return value;
}

}  // namespace

void take_theme_variable() {
  const char* value = std::getenv("GTK_THEME");
  if (!value) return;
  kept() = value;
  // GTK and WebKit read it anew at every change of the settings, where it would outrank the variant the shell sets.
  ::unsetenv("GTK_THEME");
}

const std::optional<std::string>& theme_variable_at_start() { return kept(); }

std::vector<std::string> environment_for_children() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  if (kept()) entries.push_back("GTK_THEME=" + *kept());
  return entries;
}

}  // namespace vk::rahmen
