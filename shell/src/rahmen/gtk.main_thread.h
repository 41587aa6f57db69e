#pragma once
// The main thread of the GTK event loop: work posted from any thread runs there in order.

#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "rahmen/main_thread.h"

namespace vk::rahmen {

class GtkMainThread final : public MainThread {
 public:
  GtkMainThread() : owner_(std::this_thread::get_id()) {}

  void post(std::function<void()> work) override {
    auto* boxed = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  bool is_current() const override { return std::this_thread::get_id() == owner_; }

  void quit(int exit_code) override {
    exit_code_.store(exit_code);
    GApplication* app = app_.load();
    if (app == nullptr) std::_Exit(exit_code);
    post([app] { g_application_quit(app); });
  }

  void attach(GApplication* app) { app_.store(app); }
  int exit_code() const { return exit_code_.load(); }

 private:
  std::thread::id owner_;
  std::atomic<GApplication*> app_{nullptr};
  std::atomic<int> exit_code_{0};
};

}  // namespace vk::rahmen
