#pragma once
// The windows that run the web application: building them, bringing the main window forward, and the cleaning rules
// for titles and in-app paths.

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "einstellungen/settings.h"
#include "fenster/renderer_restarts.h"
#include "kern/kontext.h"
#include "rahmen/ergebnis.h"
#include "rahmen/main_thread.h"
#include "rahmen/opener.h"
#include "rahmen/runtime.h"
#include "rahmen/url.h"
#include "rahmen/window_host.h"

namespace vk::fenster {

// The labels of the shell's windows.
inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view secondary_prefix = "w-";
inline constexpr std::string_view sign_in_label = "anmeldung";
// The payment window of the shells that have one; this build opens none, but the rules for it hold.
inline constexpr std::string_view payment_label = "zahlung";

// What the windows of the web application are built with, and what they keep.
struct Fenster {
  const kern::AppContext& context;
  rahmen::MainThread& main_thread;
  rahmen::WindowHost& windows;
  rahmen::Opener& opener;
  // The shell's texts are in the language the settings hold.
  const einstellungen::Orte& orte;
  // The process's own command line, program path first.
  const std::vector<std::string>& args;
  // Window label → the secret that its bridge script sends with every command. Main thread only.
  std::map<std::string, std::string, std::less<>> bridge_secrets{};
  // Pages loaded again after their web process ended. Main thread only.
  RendererRestarts renderer_restarts{};
};

// Titles: control characters dropped, at most 120 characters, trimmed.
[[nodiscard]] std::string sanitize_title(std::string_view text);
// In-app paths: one leading "/", at most 300 bytes, no control characters and no backslash.
[[nodiscard]] bool is_app_path(std::string_view text);
// Keys of secondary windows: 1 to 64 of [A-Za-z0-9_-].
[[nodiscard]] bool is_window_key(std::string_view key);

// Builds "main" (no key) or "w-<key>" on `path` of the local origin. Main thread.
[[nodiscard]] rahmen::Status build_shell_window(Fenster& fenster, std::string_view label, std::string_view path,
                                                std::string_view title, std::optional<std::string_view> key);
// Unminimise, show, focus the main window. Main thread.
void show_main_window(rahmen::WindowHost& windows);

// The window commands.
rahmen::Task<rahmen::Ergebnis<bool>> open_window(Fenster& fenster, std::string path, std::string key,
                                                 std::optional<std::string> title);
void set_title(Fenster& fenster, std::string_view label, std::string_view title);

// Navigation policy of the application's windows.
[[nodiscard]] bool is_internal_url(const rahmen::Url& url);
[[nodiscard]] bool allow_navigation(Fenster& fenster, const rahmen::Url& url, bool user_gesture);
// Whether a navigation to an internal address may go ahead. The policy cannot tell which frame started it, and a frame
// may set `top.location`, click or not: so an address of the local origin loads only as the window's own load (the
// shell's) or the page's reload, one rule for every way there; only a clicked script's step to a fragment of the
// shown document stays in it. An about: document (a frame's) needs the member's click, except a srcdoc; a step back
// or forward to another document is refused always (the application keeps its way back within its document).
[[nodiscard]] bool may_load_internal(const rahmen::Navigation& navigation);
// An address of the local origin that is answered with a page (the entry page at every address of the application;
// a packed script, style sheet, picture or data file is none): the only address a window's top may show.
[[nodiscard]] bool is_program_page(const rahmen::Url& url, std::span<const kern::PackedAsset> assets);
// Sends a window whose top starts loading anything but a page of the program back to the start address.
void guard_start_address(rahmen::WindowHost& windows, std::span<const kern::PackedAsset> assets, std::string_view label,
                         std::string_view url, rahmen::LoadEvent event);
// A mailto: address with only the fields to, cc, bcc, subject and body (any case, as written), in their order; the
// fragment goes too. Fields are split at "&" and ";", and one that names "attach" or "attachment" as written or
// decoded once is dropped. Nothing when the address holds an escaped "?", or the address of a field to, cc or bcc
// (read the same ways) holds a "?", escaped or not.
[[nodiscard]] std::optional<std::string> mail_link_without_attachments(const rahmen::Url& url);
// A window whose web process ended loads its first page again, a few times a minute; after that it shows the
// shell's error text. Also forgets a destroyed window's count. True when the event was a renderer's end.
bool on_renderer_event(Fenster& fenster, const rahmen::WindowEventInfo& info,
                       std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// The error text asks for a new start of the program: a second start loads the first page of every window that
// shows it again, with a fresh count. Main thread.
void restart_given_up_pages(Fenster& fenster);
// Watches a window's page for its theme and reports it at once, and again at each change, whichever way the page
// makes it: "light" or "dark" as chosen on the root element, else "auto"; a page without a theme colour is none of the
// application's and reports "". Runs in the shell's own script world with a `report` function.
inline constexpr std::string_view page_theme_watch = R"js(
  let last = null;
  const tell = () => {
    let theme = '';
    if (document.querySelector('meta[name="theme-color"]')) {
      const chosen = document.documentElement.getAttribute('data-theme');
      theme = chosen === 'light' || chosen === 'dark' ? chosen : 'auto';
    }
    if (theme === last) return;
    last = theme;
    report(theme);
  };
  // The document, not its root: at document start the root may not be there yet.
  new MutationObserver(tell).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-theme']});
  document.addEventListener('DOMContentLoaded', tell);
)js";
// The colours of the page that a theme gives, "auto" the desktop's: what a window shows before its page draws.
[[nodiscard]] rahmen::WindowColours page_colours(std::string_view theme, bool desktop_prefers_dark);
// Those of the theme the pages showed last, for a window about to be built.
[[nodiscard]] rahmen::WindowColours first_colours(Fenster& fenster);
// A theme reported by `page_theme_watch`: it gives the window its colours and the desktop's widgets their variant,
// and is stored when it changed, for the windows of the next start. Any other report changes nothing. Main thread.
void take_page_theme(Fenster& fenster, std::string_view label, std::string_view answer);
// The shell's name of an editing entry of a page's context menu, in the shell's language as it is now.
[[nodiscard]] std::string edit_label(const einstellungen::Orte& orte, rahmen::EditAction action);
// Titles the sign-in window and then the payment window, each when open, in the shell language. Main thread.
void retitle_windows(rahmen::WindowHost& windows, const einstellungen::Orte& orte);
// Where a window that strayed from the application is sent back to.
[[nodiscard]] std::string start_address();

}  // namespace vk::fenster
