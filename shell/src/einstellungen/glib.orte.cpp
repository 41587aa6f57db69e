// The user's folders for the settings, from GLib's reading of the XDG base directories.

#include <glib.h>

#include "einstellungen/settings.h"
#include "einstellungen/url_scheme.h"

namespace vk::einstellungen {

namespace {

std::string join(const char* dir, std::string_view name) {
  const std::string leaf(name);
  g_autofree gchar* path = g_build_filename(dir, leaf.c_str(), nullptr);
  return path;
}

}  // namespace

Orte user_orte(std::string_view app_id) {
  const char* config_home = g_get_user_config_dir();
  // Without an application id there is no folder of its own, and no entry to name.
  if (config_home == nullptr || *config_home == '\0' || app_id.empty()) {
    return {.config_dir = {}, .autostart_dir = {}, .desktop_id = {}, .executable = running_executable()};
  }
  return {.config_dir = join(config_home, app_id),
          .autostart_dir = join(config_home, "autostart"),
          .desktop_id = std::string(app_id) + ".desktop",
          .executable = running_executable()};
}

}  // namespace vk::einstellungen
