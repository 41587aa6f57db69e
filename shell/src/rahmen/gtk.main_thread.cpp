/*
 * Runs posted work on the thread that built this object by queuing it as one-shot GLib idle
 * sources, and ends the attached application's loop from any thread, keeping the exit code for the
 * caller to read.
 */
#include "rahmen/gtk.main_thread.h"

#include <cstdlib>

namespace vk::rahmen {

void GtkMainThread::post(std::function<void()> work) {
  // Boxed on the heap because GLib carries only a pointer; the destroy notify below frees it once
  // the source is gone.
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source makes each posted item run exactly once.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkMainThread::quit(int exit_code) {
  exit_code_.store(exit_code);
  GApplication* app = app_.load();
  // With no application attached there is no loop to end, so the process exits at once with the
  // code.
  if (app == nullptr) std::_Exit(exit_code);
  // Posted rather than called, so the quit happens on the main thread after the work queued before
  // it.
  post([app] { g_application_quit(app); });
}

}  // namespace vk::rahmen
