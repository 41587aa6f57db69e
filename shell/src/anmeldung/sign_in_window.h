#pragma once
// The sign-in window (fenster::sign_in_label): the service's own sign-in pages in a window of the shell, with no
// page environment and no bridge. The redirect that ends the sign-in is caught when the top frame arrives there,
// before anything of it shows; a frame of the sign-in page never ends it.

#include <memory>
#include <string_view>

#include "anmeldung/anmeldung.h"
#include "anmeldung/window_waiter.h"
#include "fenster/fenster.h"
#include "rahmen/ergebnis.h"
#include "rahmen/url.h"
#include "rahmen/window_host.h"

namespace vk::anmeldung {

// Same scheme, host and port (the scheme's default when none is written) as the configured application origin.
[[nodiscard]] bool is_app_origin(std::string_view app_origin, const rahmen::Url& url);

enum class SignInNavigation { allow, deny, capture };
// What the sign-in window's top frame does at `url`: the callback and every other page of the web application end
// the sign-in with that address; the service's sign-in pages under "/oauth/" and about: pages load; nothing else.
[[nodiscard]] SignInNavigation classify_sign_in_navigation(std::string_view app_origin, std::string_view url);

// The sign-in window's navigation rule, for every frame: what the top frame would capture loads on (the callback
// cannot load, an application page is taken at its response), the rest as `classify_sign_in_navigation` says. So a
// frame follows the rules of frames and ends nothing. Main thread.
[[nodiscard]] bool guard_sign_in_navigation(Anmeldung& anmeldung, const rahmen::Navigation& navigation);

// The top frame arrived at `url`: a capture completes the waiter, closes the window and answers true (the page is
// not shown). Main thread.
[[nodiscard]] bool take_sign_in_page(Anmeldung& anmeldung, WindowWaiter& waiter, std::string_view url);

// Builds the sign-in window on `url`, owned by and centred on `owner`, and shows it. Fails when `owner` is gone or
// the window cannot be built. Main thread.
[[nodiscard]] rahmen::Status open_sign_in_window(Anmeldung& anmeldung, std::string_view owner, std::string_view url,
                                                 std::shared_ptr<WindowWaiter> waiter);
// Destroys the sign-in window if there is one. Main thread.
void close_sign_in_window(rahmen::WindowHost& windows);
// A destroyed sign-in window ends its sign-in with nothing; every other event is ignored. Main thread.
void on_sign_in_window_event(Anmeldung& anmeldung, const rahmen::WindowEventInfo& info);

}  // namespace vk::anmeldung
