// The user's preferred UI languages as GLib reads them from the locale environment (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), most preferred first, each followed by its shorter variants and finally "C".

#include <glib.h>

#include "sprache/sprache.h"

namespace vk::sprache {

std::vector<std::string> preferred_ui_languages() {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr; ++name) {
    // Names that are not UTF-8 cannot name one of the shell's languages.
    if (**name != '\0' && g_utf8_validate(*name, -1, nullptr)) names.emplace_back(*name);
  }
  return names;
}

}  // namespace vk::sprache
