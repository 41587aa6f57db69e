#pragma once
// The page's sign-in: open_auth shows the service's authorisation page in the system browser or in the shell's
// sign-in window and resolves with the redirect that ends it; cancel_auth ends a waiting sign-in.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "anmeldung/anmeldung.h"
#include "rahmen/ergebnis.h"
#include "rahmen/runtime.h"
#include "rahmen/url.h"

namespace vk::anmeldung {

// How long a sign-in through the system browser waits for its callback.
inline constexpr std::chrono::seconds sign_in_wait_timeout{900};
inline constexpr std::string_view desktop_client_id = "veldakorrin-desktop";

// The authorisation endpoint "<app origin>/oauth/auth" with a client_id pair of the desktop client, or the refusal
// "invalid url" or "not an auth url".
[[nodiscard]] rahmen::Ergebnis<rahmen::Url> check_auth_url(std::string_view app_origin, std::string_view text);

// `caller`: the window that asked. Only `via` "fenster" takes the sign-in window; anything else the system browser.
rahmen::Task<rahmen::Ergebnis<std::optional<std::string>>> open_auth(
    Anmeldung& anmeldung, std::string caller, std::string url, std::optional<std::string> via,
    std::chrono::milliseconds wait_limit = sign_in_wait_timeout);

// Ends the sign-in window and a waiting browser sign-in; true when either was there to end.
rahmen::Task<bool> cancel_auth(Anmeldung& anmeldung);

}  // namespace vk::anmeldung
