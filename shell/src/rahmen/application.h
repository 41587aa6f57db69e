#pragma once
// The process as one application instance on the desktop session: the first start owns the windows, every later
// start hands its command line to the first and ends.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rahmen/ergebnis.h"
#include "rahmen/main_thread.h"
#include "rahmen/opener.h"
#include "rahmen/scheme.h"
#include "rahmen/window_host.h"

namespace vk::rahmen {

struct ApplicationCallbacks {
  // Runs once in the first process, on the main thread, before the event loop. An error is fatal.
  std::function<Status(const std::vector<std::string>& argv)> setup;
  // Runs in the first process, on the main thread, for every later start with that start's command line.
  std::function<void(const std::vector<std::string>& argv, const std::string& working_directory)> second_instance;
};

// The Linux desktop: GTK, WebKitGTK and GIO behind the interfaces of this folder.
class Desktop {
 public:
  Desktop(std::string app_id, AssetServer assets);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  [[nodiscard]] MainThread& main_thread();
  [[nodiscard]] WindowHost& windows();
  [[nodiscard]] Opener& opener();
  // The icon of every window without one of its own (PNG bytes).
  void set_default_icon(std::string_view png);

  // Registers on the session bus and runs the event loop; returns the exit code. A later start returns 0 once it
  // has handed over its command line.
  int run(int argc, char** argv, ApplicationCallbacks callbacks);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk::rahmen
