#pragma once
// The shell in the notification area: hiding its windows to the tray icon and bringing them back, and the icon's
// menu (open, check for updates, about, quit).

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

// "veldaKorrin 0.8.4\nWeb-App <commit>\n\n<legal notice>".
[[nodiscard]] std::string about_text(const kern::AppContext& context, std::string_view webapp_commit);

// Builds the icon on first use (a failure ends the program with exit code 0 and hides nothing), hides the main and
// secondary windows, remembers the visible secondary ones and destroys the sign-in window. Main thread.
void hide_to_tray(Infobereich& infobereich);

// Shows the remembered secondary windows that still exist, then brings the main window forward. Main thread.
void restore_from_tray(Infobereich& infobereich);

// A fresh menu in the current language for the icon, when there is one; failures are ignored. Main thread.
void rebuild_tray_menu(Infobereich& infobereich);

// Main thread.
void on_tray_menu_event(Infobereich& infobereich, std::string_view item_id);
void on_tray_icon_event(Infobereich& infobereich, const IconEvent& event);

}  // namespace vk::infobereich
