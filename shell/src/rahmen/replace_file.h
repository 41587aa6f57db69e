#pragma once
// Replacing a file whole: the new bytes go to a temporary file beside it, reach the disk, and take the file's name
// in one rename, so that a reader or a crash sees either the old file or the new one, never a cut one.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "rahmen/ergebnis.h"

namespace vk::rahmen {

// Writes `bytes` to a new file in the folder of `path`, flushes it, renames it over `path` and flushes the folder.
// The new file gets `mode`, or else the mode of the file it replaces, or else 0666 less the process's umask. On any
// failure the temporary file is removed and `path` is as it was. A `path` that names something other than a regular
// file (a folder, a device) is refused.
[[nodiscard]] Status replace_file_whole(const std::filesystem::path& path, std::string_view bytes,
                                        std::optional<mode_t> mode = std::nullopt);

// A write past the process's file-size limit (RLIMIT_FSIZE) then fails with EFBIG instead of ending the process
// with SIGXFSZ, so a save too large for the limit is a failed save. Call once at start.
void ignore_file_size_signal();

}  // namespace vk::rahmen
