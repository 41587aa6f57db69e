#pragma once
// The shell as the process assembles it: the desktop's facilities, and each module's part, which keeps that
// module's state and holds only the facilities the module uses. Only main sees the whole; the dispatcher, the
// start-up and the window events hand each module its own part.

#include <string>
#include <vector>

#include "aktualisierung/aktualisierung.h"
#include "anmeldung/anmeldung.h"
#include "bridge/credentials.h"
#include "bridge/wartend.h"
#include "einstellungen/settings.h"
#include "fenster/fenster.h"
#include "infobereich/infobereich.h"
#include "infobereich/tray.h"
#include "kern/kontext.h"
#include "meldung/notifier.h"
#include "rahmen/dialogs.h"
#include "rahmen/main_thread.h"
#include "rahmen/opener.h"
#include "rahmen/runtime.h"
#include "rahmen/window_host.h"

namespace vk::main {

// What the desktop (or a test's fakes) provides.
struct Facilities {
  rahmen::MainThread& main_thread;
  rahmen::WindowHost& windows;
  rahmen::Opener& opener;
  rahmen::Runtime& runtime;
  bridge::Credentials& credentials;
  meldung::Notifier& notifier;
  rahmen::Dialogs& dialogs;
  infobereich::Tray& tray;
  infobereich::InfoBox& info_box;
  aktualisierung::Dialogs& update_dialogs;
};

struct Shell {
  Shell(const kern::AppContext& context, Facilities facilities, einstellungen::Orte orte);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const kern::AppContext& context;
  Facilities desktop;
  // Where the settings file and the autostart entry live.
  einstellungen::Orte orte;
  // The process's own command line, program path first; the start-up sets it.
  std::vector<std::string> args;

  fenster::Fenster fenster;
  bridge::Wartend wartend;
  anmeldung::Anmeldung anmeldung;
  aktualisierung::Aktualisierung aktualisierung;
  infobereich::Infobereich infobereich;
};

}  // namespace vk::main
