#pragma once
// The shell's own user settings: "einstellungen.json" in the application's configuration folder (the shell's
// language, what closing the main window does, and the pages' theme that their windows show first) and the session
// autostart entry, and the two commands through which the page reads and changes them.
//
// The file is read anew on every access and never cached. Every write is a whole-file read-modify-write under one
// process-wide lock, finished by an atomic rename, so a reader never sees half a file and no key written by another
// part of the shell is lost. Any thread may call these functions.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rahmen/ergebnis.h"

namespace vk::einstellungen {

// Where the settings live. Production takes `user_orte`; tests pass temporary folders.
struct Orte {
  std::string config_dir;     // the application's configuration folder; empty: none is known
  std::string autostart_dir;  // the user's autostart folder
  std::string desktop_id;     // the autostart entry's file name in it, "<app-id>.desktop"
  std::optional<std::string> executable;  // the running executable; nothing when it is unknown
};

// $XDG_CONFIG_HOME/<app-id>, $XDG_CONFIG_HOME/autostart, "<app-id>.desktop" and /proc/self/exe.
[[nodiscard]] Orte user_orte(std::string_view app_id);

// --- The settings file --------------------------------------------------------------------------------------------

// One JSON object, its members sorted by key in byte order.
using SettingsMap = nlohmann::json::object_t;

// "<config_dir>/einstellungen.json"; nothing without a configuration folder.
[[nodiscard]] std::optional<std::string> settings_path(const Orte& orte);

// The file's bytes as the shell writes them: two-space indentation, one member per line, no final newline, "{}"
// when empty. Fails only for a value that cannot be written as UTF-8 JSON.
[[nodiscard]] rahmen::Ergebnis<std::string> serialize_settings(const SettingsMap& settings);

// How many levels of arrays and objects one setting's value may nest, the value itself being the first. A setting
// needs a few; copying, comparing and writing a value recurse once per level, so a deeper one is not taken in.
inline constexpr int max_setting_depth = 16;

// The object in `bytes`; nothing when they are not one JSON object in UTF-8 (a leading byte-order mark included).
// A member whose value nests deeper than `max_setting_depth` is left out, as if it were not there; the others stay.
[[nodiscard]] std::optional<SettingsMap> parse_settings(std::string_view bytes);

// Never fails: no folder, no file, an unreadable or damaged file all read as an empty object.
[[nodiscard]] SettingsMap read_settings(const Orte& orte);

// Stores one key and keeps every other. A missing or damaged file counts as empty; a file that is there but cannot
// be read fails the write, and so does every failure to write, leaving the file as it was.
[[nodiscard]] rahmen::Status write_setting(const Orte& orte, std::string_view key, const nlohmann::json& value);

// "ask", "quit" or "tray": the stored "closeAction" when it is exactly one of them, else "ask".
[[nodiscard]] std::string read_close_action(const Orte& orte);

// The theme of the application's pages as their windows last showed it, which the shell paints before a page has
// drawn. Written by the shell alone (under this key, with `write_setting`); the page has no command for it.
inline constexpr std::string_view page_theme_key = "pageTheme";
// "light" or "dark" when stored so, else "auto" (the desktop decides).
[[nodiscard]] std::string read_page_theme(const Orte& orte);

// The stored "language", whatever its type; nothing when there is none.
[[nodiscard]] std::optional<nlohmann::json> read_language_setting(const Orte& orte);

// --- Autostart ----------------------------------------------------------------------------------------------------

// The entry's Exec value: the executable quoted by the Desktop Entry rules, one blank, "--autostart".
// Fails with "exe" when the executable is unknown.
[[nodiscard]] rahmen::Ergebnis<std::string> autostart_command(const Orte& orte);

// On when the entry exists, parses, is not hidden and its Exec is exactly the command for this executable, so an
// entry left by a copy of the program in another folder reads as off.
[[nodiscard]] bool autostart_enabled(const Orte& orte);

// On writes the entry, replacing what was there; off removes it (no entry counts as removed).
[[nodiscard]] rahmen::Status set_autostart(const Orte& orte, bool on);

// --- The page's commands ------------------------------------------------------------------------------------------

// The keys the page may read and change, in this order: "closeAction", "autostart".
[[nodiscard]] std::vector<std::string> known_setting_keys();

// "closeAction": the close action; "autostart": a boolean. Refuses "unbekannte Einstellung: <key>" for any other
// key ("language" included: it changes only with the shell's language).
[[nodiscard]] rahmen::Ergebnis<nlohmann::json> get_shell_setting(const Orte& orte, std::string_view key);

// Answers {"ok": true} when stored, {"ok": false, "reason": "error"} when storing failed. Refuses, changing nothing,
// "unbekannte Einstellung: <key>" for a key not offered and "ungültiger Wert für <key>: <value as compact JSON>"
// for a value that does not fit the key.
[[nodiscard]] rahmen::Ergebnis<nlohmann::json> set_shell_setting(const Orte& orte, std::string_view key,
                                                                  const nlohmann::json& value);

}  // namespace vk::einstellungen
