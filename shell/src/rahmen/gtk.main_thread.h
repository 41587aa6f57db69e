#pragma once
// The main thread of the GTK event loop: work posted from any thread runs there in order.

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <thread>

#include "rahmen/main_thread.h"

namespace vk::rahmen {

class GtkMainThread final : public MainThread {
 public:
  GtkMainThread() : owner_(std::this_thread::get_id()) {}

  void post(std::function<void()> work) override;
  [[nodiscard]] bool is_current() const override { return std::this_thread::get_id() == owner_; }
  void quit(int exit_code) override;

  // The application whose loop `quit` ends; nothing before it runs and after it ended.
  void attach(GApplication* app) { app_.store(app); }
  [[nodiscard]] int exit_code() const { return exit_code_.load(); }

 private:
  std::thread::id owner_;
  std::atomic<GApplication*> app_{nullptr};
  std::atomic<int> exit_code_{0};
};

}  // namespace vk::rahmen
