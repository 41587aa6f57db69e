#pragma once
// The application handle that commands, window callbacks and the setup step share.

#include <map>
#include <string>
#include <vector>

#include "bridge/credentials.h"
#include "bridge/wartend.h"
#include "einstellungen/close_request.h"
#include "einstellungen/settings.h"
#include "fenster/renderer_restarts.h"
#include "infobereich/infobereich.h"
#include "infobereich/tray.h"
#include "kern/kontext.h"
#include "meldung/notifier.h"
#include "rahmen/dialogs.h"
#include "rahmen/main_thread.h"
#include "rahmen/opener.h"
#include "rahmen/runtime.h"
#include "rahmen/window_host.h"

namespace vk::aktualisierung {
class Dialogs;
}  // namespace vk::aktualisierung

namespace vk::main {

struct App {
  const kern::AppContext& context;
  rahmen::MainThread& main_thread;
  rahmen::WindowHost& windows;
  rahmen::Opener& opener;
  rahmen::Runtime& runtime;
  bridge::Wartend& wartend;
  bridge::Credentials& credentials;
  meldung::Notifier& notifier;
  rahmen::Dialogs& dialogs;
  infobereich::Tray& tray;
  infobereich::InfoBox& info_box;
  // The update check's questions and messages.
  aktualisierung::Dialogs& update_dialogs;
  // Where the settings file and the autostart entry live.
  einstellungen::Orte orte;
  // The process's own command line, program path first.
  std::vector<std::string> args;
  // Window label → the secret that its bridge script sends with every command. Main thread only.
  std::map<std::string, std::string, std::less<>> bridge_secrets;
  // Closing the main window: the request that waits for the page's answer.
  einstellungen::CloseRequestState close_request{};
  // The secondary windows to show again when the shell comes back from the tray.
  infobereich::HiddenWindows hidden_windows{};
  // Pages loaded again after their web process ended. Main thread only.
  fenster::RendererRestarts renderer_restarts{};
};

}  // namespace vk::main
