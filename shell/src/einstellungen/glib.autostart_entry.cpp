// The autostart entry in the Desktop Entry format, read and written with GKeyFile.

#include <glib.h>

#include "einstellungen/backend.h"

namespace vk::einstellungen::backend {

std::optional<AutostartEntry> parse_autostart_entry(std::string_view text) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  g_autofree gchar* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
  if (exec == nullptr) return std::nullopt;
  // A Hidden value that is no boolean does not hide the entry, as for the session that runs it.
  const bool hidden =
      g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr) == TRUE;
  return AutostartEntry{.hidden = hidden, .exec = exec};
}

std::optional<std::string> autostart_entry_text(std::string_view exec) {
  if (!g_utf8_validate(exec.data(), static_cast<gssize>(exec.size()), nullptr)) return std::nullopt;
  const std::string exec_value(exec);
  g_autoptr(GKeyFile) file = g_key_file_new();
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_NAME, "veldaKorrin");
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, exec_value.c_str());
  g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  gsize length = 0;
  g_autofree gchar* data = g_key_file_to_data(file, &length, nullptr);
  if (data == nullptr) return std::nullopt;
  return std::string(data, length);
}

}  // namespace vk::einstellungen::backend
