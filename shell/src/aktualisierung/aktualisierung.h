#pragma once
// Update check and installation: a silent periodic check, the tray's check and the page's check_for_updates. An
// accepted update is downloaded, its minisign signature checked against the compiled-in key, written beside the
// running executable, renamed over it, and the program starts itself anew.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "einstellungen/settings.h"
#include "kern/kontext.h"
#include "rahmen/ergebnis.h"
#include "rahmen/main_thread.h"
#include "rahmen/runtime.h"
#include "rahmen/window_host.h"

namespace vk::aktualisierung {

class Dialogs;

// What the update check works with.
struct Aktualisierung {
  const kern::AppContext& context;
  // The dialogs' texts are in the shell language.
  const einstellungen::Orte& orte;
  // The process's own command line, program path first: the new program starts with the same.
  const std::vector<std::string>& args;
  rahmen::MainThread& main_thread;
  // The main page hears of an update that was announced and not installed.
  rahmen::WindowHost& windows;
  // The check's questions and messages.
  Dialogs& update_dialogs;
};

// The outcome of one check; check_for_updates answers with its word.
enum class UpdateStatus : std::uint8_t {
  none = 0,         // no newer version
  later = 1,        // found and not installed now ("Later", or a silent check met the version put off)
  installing = 2,   // accepted; sent before the download starts
  error = 3,        // the check failed and was not retried, or ended without a status
  busy = 4,         // another check was running
  unavailable = 5,  // the manifest address cannot be formed
};

[[nodiscard]] std::string_view status_word(UpdateStatus status);

// The release manifest's address under the web application's origin. An error when it cannot be formed, which
// includes a build without an update key: such a program runs without updates.
[[nodiscard]] rahmen::Ergebnis<std::string> update_endpoint(const kern::AppContext& context);

// Body of the periodic thread: first check 10 s after it starts, then 21,600 s after the end of each check;
// silent. Never returns.
[[noreturn]] void update_loop_thread(Aktualisierung& updates);

// Starts the periodic thread when the manifest address can be formed (start-up does this once). A thread that
// cannot be started is fatal.
void start_update_loop(Aktualisierung& updates);

// The tray's "update" item: one interactive check on a thread of its own, without reply. Any thread. Like the
// page's check, it tells the member in the shell's own message when this build does not update itself.
void check_from_menu(Aktualisierung& updates);

// The bridge command check_for_updates: "none", "later", "installing", "error", "busy" or "unavailable". Never
// fails.
[[nodiscard]] rahmen::Task<std::string> check_for_updates(Aktualisierung& updates);

// Tells the main window's page that an announced update was not installed.
void notify_update_aborted(Aktualisierung& updates);

}  // namespace vk::aktualisierung
