#pragma once
// Where URLs of the program's scheme arrive: at start, and from every later start of the program. A sign-in
// callback goes to the sign-in that waits for it when it carries that sign-in's state, or else into the queue
// "auth" for the main page.

#include <optional>
#include <string>
#include <string_view>

#include "anmeldung/anmeldung.h"

namespace vk::anmeldung {

inline constexpr std::string_view oauth_callback_url = "veldakorrin://oauth/callback";
inline constexpr std::string_view oauth_logout_prefix = "veldakorrin://oauth/logout";
// How many callbacks handed to a sign-in are remembered, so that the same callback arriving again is dropped.
inline constexpr std::size_t handled_redirects_kept = 8;

// The callback URL itself, or followed directly by "?" or "#". Bytes, case-sensitive.
[[nodiscard]] bool is_oauth_callback(std::string_view url);

// The value of the first "state" field of a URL's query; nothing when there is none.
[[nodiscard]] std::optional<std::string> state_of(std::string_view url);

// Records a callback as handed to a sign-in (the last eight are kept) and returns it; anything else is not recorded
// and gives nothing.
std::optional<std::string> remember_handled_redirect(Anmeldung& anmeldung, std::string_view url);

// Main thread.
void handle_deep_link(Anmeldung& anmeldung, std::string_view url);

}  // namespace vk::anmeldung
