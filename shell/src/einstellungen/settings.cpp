#include "einstellungen/settings.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "einstellungen/backend.h"
#include "einstellungen/url_scheme.h"

namespace vk::einstellungen {

namespace {

using nlohmann::json;

// settings_lock: serialises every write of the settings file across the process. Reads take no lock: they see the
// old file or the new one, since the new content arrives only by the rename.
std::mutex settings_lock;

// autostart_lock: keeps two writers of the autostart entry off each other's temporary file.
std::mutex autostart_lock;

constexpr std::string_view settings_file = "einstellungen.json";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 3> close_actions = {"ask", "quit", "tray"};
constexpr std::array<std::string_view, 2> offered_keys = {"closeAction", "autostart"};

std::string join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

// The object in the file: a missing or damaged file is empty, one that cannot be read is a failure.
rahmen::Ergebnis<SettingsMap> load(const std::string& path) {
  backend::ReadFile file = backend::read_file(path);
  switch (file.state) {
    case backend::ReadFile::State::missing:
      return SettingsMap{};
    case backend::ReadFile::State::failed:
      return rahmen::Fehler{"nicht lesbar: " + path};
    case backend::ReadFile::State::read:
      break;
  }
  return parse_settings(file.bytes).value_or(SettingsMap{});
}

std::optional<std::string> autostart_entry_path(const Orte& orte) {
  if (orte.autostart_dir.empty() || orte.desktop_id.empty()) return std::nullopt;
  return join(orte.autostart_dir, orte.desktop_id);
}

bool is_offered(std::string_view key) { return std::ranges::find(offered_keys, key) != offered_keys.end(); }

rahmen::Fehler unknown_setting(std::string_view key) { return {"unbekannte Einstellung: " + std::string(key)}; }

rahmen::Fehler invalid_value(std::string_view key, const json& value) {
  return {"ungültiger Wert für " + std::string(key) + ": " + value.dump(-1, ' ', false, json::error_handler_t::replace)};
}

json stored_reply(const rahmen::Status& status) {
  if (status) return json{{"ok", true}};
  // The page learns only that storing failed, not why.
  return json{{"ok", false}, {"reason", "error"}};
}

}  // namespace

std::optional<std::string> settings_path(const Orte& orte) {
  if (orte.config_dir.empty()) return std::nullopt;
  return join(orte.config_dir, settings_file);
}

rahmen::Ergebnis<std::string> serialize_settings(const SettingsMap& settings) {
  try {
    return json(settings).dump(2, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    return rahmen::Fehler{"kein gültiges UTF-8"};
  }
}

std::optional<SettingsMap> parse_settings(std::string_view bytes) {
  // The parser would skip a byte-order mark by itself; a file that starts with one is not the shell's.
  if (bytes.starts_with(byte_order_mark)) return std::nullopt;
  // The parser keeps its own stack, so only the value built must stay shallow: a container past the bound is never
  // built, and the member holding it is dropped whole, since a part of it would be a value nobody stored.
  bool cut = false;  // the member being read reached past the bound
  const auto bounded = [&cut](int depth, json::parse_event_t event, json&) {
    using enum json::parse_event_t;
    if ((event == object_start || event == array_start) && depth > max_setting_depth) {
      cut = true;
      return false;
    }
    if ((event == object_end || event == array_end) && depth == 1) return !std::exchange(cut, false);
    return true;
  };
  json value = json::parse(bytes.begin(), bytes.end(), bounded, false);
  if (!value.is_object()) return std::nullopt;
  auto& settings = value.get_ref<SettingsMap&>();
  // A dropped member leaves a discarded value under its key.
  std::erase_if(settings, [](const auto& member) { return member.second.is_discarded(); });
  return std::move(settings);
}

SettingsMap read_settings(const Orte& orte) {
  const auto path = settings_path(orte);
  if (!path) return {};
  auto settings = load(*path);
  if (!settings) return {};
  return std::move(settings.value());
}

rahmen::Status write_setting(const Orte& orte, std::string_view key, const json& value) {
  std::lock_guard lock(settings_lock);
  const auto path = settings_path(orte);
  if (!path) return rahmen::Fehler{"kein Konfigurationsordner"};
  auto settings = load(*path);
  if (!settings) return rahmen::Fehler{settings.error()};
  settings.value()[std::string(key)] = value;
  const auto bytes = serialize_settings(settings.value());
  if (!bytes) return rahmen::Fehler{bytes.error()};
  if (auto made = backend::make_dirs(orte.config_dir); !made) return made;
  return backend::replace_file(*path + ".tmp", *path, bytes.value());
}

std::string read_close_action(const Orte& orte) {
  const SettingsMap settings = read_settings(orte);
  const auto found = settings.find("closeAction");
  if (found != settings.end() && found->second.is_string()) {
    const auto& action = found->second.get_ref<const std::string&>();
    if (std::ranges::find(close_actions, action) != close_actions.end()) return action;
  }
  return "ask";
}

std::string read_page_theme(const Orte& orte) {
  const SettingsMap settings = read_settings(orte);
  const auto found = settings.find(std::string(page_theme_key));
  if (found != settings.end() && found->second.is_string()) {
    const auto& theme = found->second.get_ref<const std::string&>();
    if (theme == "light" || theme == "dark") return theme;
  }
  return "auto";
}

std::optional<json> read_language_setting(const Orte& orte) {
  SettingsMap settings = read_settings(orte);
  const auto found = settings.find("language");
  if (found == settings.end()) return std::nullopt;
  return std::move(found->second);
}

rahmen::Ergebnis<std::string> autostart_command(const Orte& orte) {
  const auto program = orte.executable ? exec_program(*orte.executable) : std::nullopt;
  if (!program) return rahmen::Fehler{"exe"};
  return *program + " --autostart";
}

bool autostart_enabled(const Orte& orte) {
  const auto path = autostart_entry_path(orte);
  // Without a known executable no entry can be the right one.
  const auto expected = autostart_command(orte);
  if (!path || !expected) return false;
  const backend::ReadFile file = backend::read_file(*path);
  if (file.state != backend::ReadFile::State::read) return false;
  const auto entry = backend::parse_autostart_entry(file.bytes);
  if (!entry || entry->hidden) return false;
  const auto earlier = earlier_exec_program(*orte.executable);
  return entry->exec == expected.value() || (earlier && entry->exec == *earlier + " --autostart");
}

rahmen::Status set_autostart(const Orte& orte, bool on) {
  const auto path = autostart_entry_path(orte);
  if (!path) return rahmen::Fehler{"kein Autostart-Ordner"};
  std::lock_guard lock(autostart_lock);
  if (!on) return backend::remove_file(*path);
  const auto command = autostart_command(orte);
  if (!command) return rahmen::Fehler{command.error()};
  const auto text = backend::autostart_entry_text(command.value());
  if (!text) return rahmen::Fehler{"exe"};
  if (auto made = backend::make_dirs(orte.autostart_dir); !made) return made;
  // A dot file, so that the session never takes a leftover for an entry.
  return backend::replace_file(join(orte.autostart_dir, "." + orte.desktop_id + ".tmp"), *path, *text);
}

std::vector<std::string> known_setting_keys() { return {offered_keys.begin(), offered_keys.end()}; }

rahmen::Ergebnis<json> get_shell_setting(const Orte& orte, std::string_view key) {
  if (!is_offered(key)) return unknown_setting(key);
  if (key == "closeAction") return json(read_close_action(orte));
  return json(autostart_enabled(orte));
}

rahmen::Ergebnis<json> set_shell_setting(const Orte& orte, std::string_view key, const json& value) {
  if (!is_offered(key)) return unknown_setting(key);
  if (key == "closeAction") {
    const bool fits = value.is_string() && std::ranges::find(close_actions, value.get_ref<const std::string&>()) !=
                                               close_actions.end();
    if (!fits) return invalid_value(key, value);
    return stored_reply(write_setting(orte, key, value));
  }
  if (!value.is_boolean()) return invalid_value(key, value);
  return stored_reply(set_autostart(orte, value.get<bool>()));
}

}  // namespace vk::einstellungen
