// The scheme registration in the user's desktop files, read and written with GKeyFile.

#include <glib.h>

#include <array>
#include <utility>

#include "einstellungen/url_scheme.h"
#include "rahmen/replace_file.h"

namespace vk::einstellungen {

namespace {

constexpr const char* default_applications = "Default Applications";

std::string path_of(const std::string& dir, const char* a, const char* b = nullptr) {
  g_autofree gchar* path = g_build_filename(dir.c_str(), a, b, nullptr);
  return path;
}

// A file that is not there, or whose folder is not a folder, holds nothing; every other failure means that what
// is there cannot be read.
bool is_missing(const GError* error) {
  return g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT) ||
         g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOTDIR);
}

// Writes through a temporary file and a rename, so a reader never sees half a file.
bool write_file(const std::string& dir, const std::string& path, GKeyFile* file) {
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return false;
  gsize length = 0;
  g_autofree gchar* data = g_key_file_to_data(file, &length, nullptr);
  return data != nullptr && g_file_set_contents(path.c_str(), data, static_cast<gssize>(length), nullptr);
}

class DesktopSchemeRegistry final : public SchemeRegistry {
 public:
  DesktopSchemeRegistry(SchemeDirs dirs, std::string app_id)
      : dirs_(std::move(dirs)),
        app_id_(std::move(app_id)),
        desktop_id_(app_id_ + ".desktop"),
        applications_(path_of(dirs_.data_home, "applications")),
        entry_path_(path_of(applications_, desktop_id_.c_str())),
        list_path_(path_of(dirs_.config_home, "mimeapps.list")) {}

  [[nodiscard]] std::string desktop_id() const override { return desktop_id_; }
  [[nodiscard]] std::string icon_name() const override { return app_id_; }

  [[nodiscard]] SchemeEntry entry() override {
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_load_from_file(file, entry_path_.c_str(), G_KEY_FILE_NONE, &error)) {
      // A file that does not parse is rewritten like a wrong one.
      if (error->domain == G_FILE_ERROR && !is_missing(error)) {
        return {.readable = false, .exec = std::nullopt, .icon = std::nullopt};
      }
      return {};
    }
    g_autofree gchar* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
    g_autofree gchar* icon =
        g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr);
    const auto text = [](const gchar* value) { return value ? std::optional<std::string>(value) : std::nullopt; };
    return {.readable = true, .exec = text(exec), .icon = text(icon)};
  }

  [[nodiscard]] std::optional<std::string> default_handler() override {
    g_autoptr(GKeyFile) file = g_key_file_new();
    if (!g_key_file_load_from_file(file, list_path_.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
    const std::string mime = url_scheme_mime_type();
    g_auto(GStrv) ids = g_key_file_get_string_list(file, default_applications, mime.c_str(), nullptr, nullptr);
    if (ids == nullptr || ids[0] == nullptr) return std::nullopt;
    return std::string(ids[0]);
  }

  [[nodiscard]] bool write_entry(std::string_view exec) override {
    g_autoptr(GKeyFile) file = g_key_file_new();
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    const std::string exec_value(exec);
    const std::string mime = url_scheme_mime_type();
    const std::array<const gchar*, 1> mime_types{mime.c_str()};
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_NAME, "veldaKorrin");
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, exec_value.c_str());
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_ICON, app_id_.c_str());
    // The windows carry the identifier as their class, so that a dock ties them to this entry.
    g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS, app_id_.c_str());
    g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    // Only a handler of its links: no entry of its own in the menus.
    g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, TRUE);
    g_key_file_set_string_list(file, group, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, mime_types.data(), mime_types.size());
    return write_file(applications_, entry_path_, file);
  }

  [[nodiscard]] bool make_default() override {
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    // The list belongs to the user and other programs: keep its comments and other lines, and never replace a list
    // that cannot be read or parsed.
    if (!g_key_file_load_from_file(file, list_path_.c_str(),
                                   static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                   &error) &&
        !is_missing(error)) {
      return false;
    }
    const std::string mime = url_scheme_mime_type();
    const std::array<const gchar*, 1> ids{desktop_id_.c_str()};
    g_key_file_set_string_list(file, default_applications, mime.c_str(), ids.data(), ids.size());
    return write_file(dirs_.config_home, list_path_, file);
  }

  [[nodiscard]] std::optional<std::string> installed_icon(std::string_view size) override {
    gchar* bytes = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(icon_path(size).c_str(), &bytes, &length, nullptr)) return std::nullopt;
    g_autofree gchar* owned = bytes;
    return std::string(owned, length);
  }

  [[nodiscard]] bool install_icon(std::string_view size, std::string_view png) override {
    const std::string path = icon_path(size);
    g_autofree gchar* dir = g_path_get_dirname(path.c_str());
    if (g_mkdir_with_parents(dir, 0700) != 0) return false;
    return static_cast<bool>(rahmen::replace_file_whole(path, png, 0644));
  }

 private:
  // The user's part of the theme every desktop falls back to.
  [[nodiscard]] std::string icon_path(std::string_view size) const {
    const std::string folder(size);
    const std::string name = app_id_ + ".png";
    g_autofree gchar* path =
        g_build_filename(dirs_.data_home.c_str(), "icons", "hicolor", folder.c_str(), "apps", name.c_str(), nullptr);
    return path;
  }

  SchemeDirs dirs_;
  std::string app_id_;
  std::string desktop_id_;
  std::string applications_;
  std::string entry_path_;
  std::string list_path_;
};

}  // namespace

std::unique_ptr<SchemeRegistry> desktop_scheme_registry(SchemeDirs dirs, std::string app_id) {
  return std::make_unique<DesktopSchemeRegistry>(std::move(dirs), std::move(app_id));
}

SchemeDirs user_scheme_dirs() { return {.data_home = g_get_user_data_dir(), .config_home = g_get_user_config_dir()}; }

std::optional<std::string> running_executable() {
  g_autofree gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  // A replaced or removed executable reads as "<path> (deleted)", which names no file.
  if (path == nullptr || !g_file_test(path, G_FILE_TEST_IS_REGULAR)) return std::nullopt;
  return std::string(path);
}

}  // namespace vk::einstellungen
