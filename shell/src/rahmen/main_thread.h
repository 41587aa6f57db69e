#pragma once
// The main thread owns every window and web view. Other threads reach them only by posting work here.

#include <functional>

namespace vk::rahmen {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs `work` on the main thread, after the work posted before it. Callable from any thread.
  virtual void post(std::function<void()> work) = 0;
  [[nodiscard]] virtual bool is_current() const = 0;
  // Ends the event loop; the process then exits with `exit_code`. Callable from any thread.
  virtual void quit(int exit_code) = 0;
};

}  // namespace vk::rahmen
