// The default browser as GIO knows it: the default application for the x-scheme-handler/https type.

#include <gio/gio.h>

#include "umgebung/default_browser.h"

namespace vk::umgebung {

std::optional<std::string> default_https_handler() {
  g_autoptr(GAppInfo) app = g_app_info_get_default_for_uri_scheme("https");
  if (app == nullptr) return std::nullopt;
  const char* id = g_app_info_get_id(app);
  if (id == nullptr) return std::nullopt;
  return std::string(id);
}

}  // namespace vk::umgebung
