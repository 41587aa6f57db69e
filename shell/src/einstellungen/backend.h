#pragma once
// What the settings need from the system: whole-file reads, atomic replaces, and the desktop entry format.

#include <optional>
#include <string>
#include <string_view>

#include "rahmen/ergebnis.h"

namespace vk::einstellungen::backend {

struct ReadFile {
  enum class State {
    read,     // bytes holds the whole file
    missing,  // no such file (or a folder on the way is not a folder)
    failed,   // it is there but cannot be read
  };
  State state = State::missing;
  std::string bytes;
};

[[nodiscard]] ReadFile read_file(const std::string& path);

// Creates the folder and its missing parents (mode 0700).
[[nodiscard]] rahmen::Status make_dirs(const std::string& dir);

// Writes `bytes` to `temporary` (created or truncated), flushes it to disk and renames it over `path` in one step.
// On failure `path` is as it was.
[[nodiscard]] rahmen::Status replace_file(const std::string& temporary, const std::string& path,
                                          std::string_view bytes);

// Removes the file; one that is not there counts as removed.
[[nodiscard]] rahmen::Status remove_file(const std::string& path);

// What an autostart entry says: nothing when it does not parse as a desktop entry or has no Exec.
struct AutostartEntry {
  bool hidden = false;
  std::string exec;
};
[[nodiscard]] std::optional<AutostartEntry> parse_autostart_entry(std::string_view text);

// The whole entry that runs `exec` at log-on; nothing when `exec` is not UTF-8 (a desktop entry cannot hold it).
[[nodiscard]] std::optional<std::string> autostart_entry_text(std::string_view exec);

}  // namespace vk::einstellungen::backend
