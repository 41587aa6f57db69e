#pragma once
// Saving a text that the page exports: the member picks the place in the system's save dialog, proposed a cleaned
// file name, and the shell writes the text there.

#include <cstddef>
#include <string>
#include <string_view>

#include "rahmen/dialogs.h"
#include "rahmen/ergebnis.h"
#include "rahmen/main_thread.h"
#include "rahmen/runtime.h"

namespace vk::bridge {

// The page tests for these rejections.
inline constexpr std::string_view save_path_error = "path";
inline constexpr std::string_view save_write_error = "write";

inline constexpr std::size_t save_name_max_chars = 120;
inline constexpr std::string_view save_fallback_name = "veldaKorrin.txt";

// The name without "/", ":", "\" and NUL, at most 120 characters of what is kept, nothing else changed; the
// fallback name when nothing is kept.
[[nodiscard]] std::string clean_file_name(std::string_view name);

// Writes the bytes whole beside the file and renames them over it: on any failure the old file stays as it was.
// A symbolic link is followed: the file it points to is replaced, the link stays; a dangling link is "write".
[[nodiscard]] rahmen::Status write_text_file(const std::string& path, std::string_view text);

// The command: true when written, false when the member cancelled; "path" for a place that is no local file,
// "write" when the file cannot be written. The dialog opens on the main thread and the task waits for it.
[[nodiscard]] rahmen::Task<rahmen::Ergebnis<bool>> save_file(rahmen::MainThread& main_thread, rahmen::Dialogs& dialogs,
                                                              std::string name, std::string text);

}  // namespace vk::bridge
