#pragma once
// The user's default browser, named for the page so that its sign-in can say where the sign-in page opens.

#include <optional>
#include <string>
#include <string_view>

namespace vk::umgebung {

// The display name for the desktop id of a browser ("firefox.desktop" -> "Firefox"), in any letter case; nothing
// for browsers the page has no name for.
[[nodiscard]] std::optional<std::string> browser_display_name(std::string_view desktop_id);

// The desktop id of the user's default handler of https URLs; nothing when there is none. Backend (GIO).
[[nodiscard]] std::optional<std::string> default_https_handler();

// The display name of the default browser. Computed once, on the first call from any thread; every later call
// answers the same, so a change of the default browser shows after a restart.
[[nodiscard]] std::optional<std::string> detect_default_browser();

}  // namespace vk::umgebung
