#pragma once
// The windows that run the web application: building them, bringing the main window forward, and the cleaning rules for titles and in-app paths.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "main/app.h"
#include "rahmen/ergebnis.h"
#include "rahmen/runtime.h"
#include "rahmen/url.h"

namespace vk::fenster {

inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view secondary_prefix = "w-";

// Titles: control characters dropped, at most 120 characters, trimmed.
[[nodiscard]] std::string sanitize_title(std::string_view text);
// In-app paths: one leading "/", at most 300 bytes, no control characters and no backslash.
[[nodiscard]] bool is_app_path(std::string_view text);
// Keys of secondary windows: 1 to 64 of [A-Za-z0-9_-].
[[nodiscard]] bool is_window_key(std::string_view key);

// Builds "main" (no key) or "w-<key>" on `path` of the local origin. Main thread.
[[nodiscard]] rahmen::Status build_shell_window(main::App& app, std::string_view label, std::string_view path,
                                                std::string_view title, std::optional<std::string_view> key);
// Unminimise, show, focus the main window. Main thread.
void show_main_window(main::App& app);

// The window commands.
rahmen::Task<rahmen::Ergebnis<bool>> open_window(main::App& app, std::string path, std::string key,
                                                 std::optional<std::string> title);
void set_title(main::App& app, std::string_view label, std::string_view title);

// Navigation policy of the application's windows.
[[nodiscard]] bool is_internal_url(const rahmen::Url& url);
[[nodiscard]] bool allow_navigation(main::App& app, const rahmen::Url& url, bool user_gesture);
void guard_start_address(main::App& app, std::string_view label, std::string_view url, rahmen::LoadEvent event);
// A mailto: address with only the fields to, cc, bcc, subject and body (any case, as written), in their order; the
// fragment goes too. Fields are split at "&" and ";", and one that names "attach" or "attachment" as written or
// decoded once is dropped. Nothing when the address itself holds an escaped "?".
[[nodiscard]] std::optional<std::string> mail_link_without_attachments(const rahmen::Url& url);
// A window whose web process ended loads its first page again, a few times a minute; after that it shows the
// shell's error text. Also forgets a destroyed window's count. True when the event was a renderer's end.
bool on_renderer_event(main::App& app, const rahmen::WindowEventInfo& info,
                       std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// Where a window that strayed from the application is sent back to.
[[nodiscard]] std::string start_address();

}  // namespace vk::fenster
