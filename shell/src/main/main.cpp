// The process entry: assembles the application and hands the main thread to the event loop.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "aktualisierung/updater.h"
#include "anmeldung/sign_in_window.h"
#include "bridge/credentials.h"
#include "einstellungen/settings.h"
#include "fenster/fenster.h"
#include "infobereich/close_request.h"
#include "infobereich/infobereich.h"
#include "infobereich/tray.h"
#include "main/assets.h"
#include "main/deep_links.h"
#include "main/dispatch.h"
#include "kern/fatal.h"
#include "kern/kontext.h"
#include "kern/probe.h"
#include "main/setup.h"
#include "main/shell.h"
#include "meldung/meldung.h"
#include "meldung/notifier.h"
#include "rahmen/application.h"
#include "rahmen/color_scheme.h"
#include "rahmen/dialogs.h"
#include "rahmen/inspector.h"
#include "rahmen/rendering.h"
#include "rahmen/replace_file.h"
#include "rahmen/runtime.h"

namespace vk::main {

namespace {

// The context is built on a thread of its own with a large stack, and joined at once.
kern::AppContext build_context_on_own_thread() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // 8 MiB, as the fatal message says; the thread exists only to give build_app_context this stack.
  pthread_attr_setstacksize(&attributes, 8u * 1024u * 1024u);
  // The thread fills this optional through the void pointer; it is read only after the join.
  std::optional<kern::AppContext> context;
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* out) -> void* {
        static_cast<std::optional<kern::AppContext>*>(out)->emplace(kern::build_app_context());
        return nullptr;
      },
      &context);
  // Destroying the attributes after pthread_create does not affect the thread, so this happens
  // before the check.
  pthread_attr_destroy(&attributes);
  // A failed start ends the process here; otherwise the empty optional would be dereferenced
  // below.
  if (started != 0) kern::fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return std::move(*context);
}

int run(int argc, char** argv) {
  const kern::AppContext context = build_context_on_own_thread();

  // The desktop serves local pages through serve_local over the context, which lives for the whole
  // of run.
  rahmen::Desktop desktop(context.app_id,
                          [&context](std::string_view path) { return serve_local(context, path); });
  desktop.set_default_icon(std::string_view(reinterpret_cast<const char*>(context.window_icon_png.data()),
                                            context.window_icon_png.size()));
  rahmen::Runtime runtime;
  const auto credentials = bridge::secret_service_credentials();
  const auto notifier = meldung::gdbus_notifier();
  const auto dialogs = rahmen::gtk_dialogs();
  const auto tray = infobereich::appindicator_tray(context.app_id);
  const auto info_box = infobereich::gtk_info_box();
  const auto update_dialogs = aktualisierung::gtk_dialogs(desktop.main_thread());
  // Every facility is borrowed by reference; because the desktop and the objects above are
  // declared before shell, they outlive it.
  Shell shell(context,
              {desktop.main_thread(), desktop.windows(), desktop.opener(), runtime, *credentials, *notifier, *dialogs,
               *tray, *info_box, *update_dialogs},
              einstellungen::user_orte(context.app_id));
  meldung::listen_for_clicks(*notifier, shell.wartend);
  infobereich::listen_for_tray_host(shell.infobereich);
  // Set only by the setup callback; a second start that arrives before it is ignored.
  std::optional<DeepLinks> deep_links;

  // Every page command goes to the dispatcher, which answers it on this thread or from the
  // runtime.
  desktop.windows().set_command_handler(
      [&shell](rahmen::CommandMessage message) { dispatch_bridge_command(shell, std::move(message)); });
  desktop.windows().set_event_handler([&shell](const rahmen::WindowEventInfo& info) {
    if (info.event == rahmen::WindowEvent::destroyed) kern::probe("window-closed", info.label);
    // The first module that takes an event ends the chain: fenster first, then the sign-in window
    // by its label, then infobereich, whose answer is returned.
    if (fenster::on_renderer_event(shell.fenster, info)) return false;
    if (info.label == fenster::sign_in_label) {
      anmeldung::on_sign_in_window_event(shell.anmeldung, info);
      return false;
    }
    return infobereich::on_window_event(shell.infobereich, info);
  });

  rahmen::ApplicationCallbacks callbacks;
  // Stores the command line and builds the deep links before setup_app, which needs both.
  callbacks.setup = [&](const std::vector<std::string>& args) {
    shell.args = args;
    deep_links.emplace(context.deep_link_schemes, args);
    return setup_app(shell, *deep_links);
  };
  callbacks.second_instance = [&](const std::vector<std::string>& args, const std::string& cwd) {
    if (deep_links) on_second_instance(shell, *deep_links, args, cwd);
  };
  // Blocks in the event loop until the application quits; its code becomes the process's exit
  // code.
  return desktop.run(argc, argv, std::move(callbacks));
}

}  // namespace

}  // namespace vk::main

int main(int argc, char** argv) {
  // First, while no other thread runs: these change the environment.
#ifndef VK_DEV_ORIGINS
  // A release build opens no inspector, whatever its environment says; development builds keep WebKit's.
  vk::rahmen::close_inspector_servers();
#endif
  vk::rahmen::skip_gl_probe_when_software();
  vk::rahmen::take_theme_variable();
  vk::rahmen::ignore_file_size_signal();
  const int code = vk::main::run(argc, argv);
  // Workers may still hold tasks that wait; the process ends here without tearing them down.
  std::fflush(nullptr);
  // _Exit skips static destructors and atexit handlers, so the output buffers are flushed by hand
  // just before it.
  std::_Exit(code);
}
