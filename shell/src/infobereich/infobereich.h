#pragma once
// The shell in the notification area: hiding its windows to the tray icon and bringing them back, the icon's menu
// (open, check for updates, about, quit), and following whether the desktop shows the icon at all.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "aktualisierung/aktualisierung.h"
#include "einstellungen/settings.h"
#include "infobereich/close_request.h"
#include "infobereich/tray.h"
#include "kern/kontext.h"
#include "rahmen/main_thread.h"
#include "rahmen/runtime.h"
#include "rahmen/window_host.h"
#include "sprache/sprache.h"

namespace vk::infobereich {

inline constexpr std::string_view tray_id = "infobereich";

// The secondary windows that were visible when the shell last went to the tray, in the order found, each once.
struct HiddenWindows {
  std::mutex lock;  // held for a whole hide pass and a whole restore pass
  std::vector<std::string> labels;
};

// What the shell in the notification area works with, and what it keeps.
struct Infobereich {
  const kern::AppContext& context;
  // The menu's texts and the close action come from the settings.
  const einstellungen::Orte& orte;
  rahmen::MainThread& main_thread;
  rahmen::WindowHost& windows;
  // The close request's watchdog runs there.
  rahmen::Runtime& runtime;
  Tray& tray;
  InfoBox& info_box;
  // The menu's "check for updates".
  aktualisierung::Aktualisierung& updates;
  // The secondary windows to show again when the shell comes back from the tray.
  HiddenWindows hidden_windows{};
  // Closing the main window: the request that waits for the page's answer.
  CloseRequestState close_request{};
};

// "open", "check for updates", "about", a separator, "quit", in the shell's current language.
[[nodiscard]] Menu build_tray_menu(const Infobereich& infobereich);

// "veldaKorrin 0.8.4\nWeb-App <commit>\n\n<legal notice in `language`>".
[[nodiscard]] std::string about_text(const kern::AppContext& context, std::string_view webapp_commit,
                                     sprache::UiLanguage language);

// Whether the desktop shows the tray icon now, so that "tray" can be offered. Main thread.
[[nodiscard]] bool tray_available(Infobereich& infobereich);

// Builds the icon on first use, hides the main and secondary windows, remembers the visible secondary ones and
// destroys the sign-in window. False, with nothing hidden, where the desktop shows no icon or it cannot be built:
// windows hidden there could never be brought back. Main thread.
[[nodiscard]] bool hide_to_tray(Infobereich& infobereich);

// The close action "tray": hides to the tray where there is one, else minimises the main window, so that the
// program neither ends nor vanishes unasked. Main thread.
void hide_to_tray_or_minimise(Infobereich& infobereich);

// Follows the desktop's tray host for the lifetime of the program (start-up calls this once).
void listen_for_tray_host(Infobereich& infobereich);

// The host came or went: the main page hears that its tray choice changed, and windows hidden to an icon that is
// no longer shown come back. Main thread.
void on_tray_host_changed(Infobereich& infobereich, bool present);

// Shows the remembered secondary windows that still exist, then brings the main window forward. Main thread.
void restore_from_tray(Infobereich& infobereich);

// A fresh menu in the current language for the icon, when there is one; failures are ignored. Main thread.
void rebuild_tray_menu(Infobereich& infobereich);

// Main thread.
void on_tray_menu_event(Infobereich& infobereich, std::string_view item_id);
void on_tray_icon_event(Infobereich& infobereich, const IconEvent& event);

}  // namespace vk::infobereich
