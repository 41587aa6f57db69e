#pragma once
// What waits in the shell for the main page: three queues that the page pulls. Each queue has a lock of its own,
// held only to append, look up, take or swap, never across a call into other code.

#include <mutex>
#include <string>
#include <vector>

#include "rahmen/main_thread.h"
#include "rahmen/window_host.h"

namespace vk::bridge {

template <typename T>
struct Guarded {
  std::mutex lock;
  T value{};
};

struct Wartend {
  // Where a new item is announced: the main window comes forward and its page is pinged.
  rahmen::MainThread& main_thread;
  rahmen::WindowHost& windows;
  Guarded<std::vector<std::string>> auth_redirects{};
  Guarded<std::vector<std::string>> notification_clicks{};
  Guarded<std::vector<std::string>> navigation_requests{};
};

// Appends to a queue under its lock.
void append(Guarded<std::vector<std::string>>& queue, std::string item);
// Takes the whole queue, leaving it empty.
[[nodiscard]] std::vector<std::string> take(Guarded<std::vector<std::string>>& queue);

}  // namespace vk::bridge
