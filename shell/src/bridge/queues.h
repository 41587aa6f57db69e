#pragma once
// The shell's side of the pull protocol: an item is appended to its queue, the main window comes forward and its
// page is pinged; the page then takes the whole queue.

#include <string>

#include <vector>

#include "bridge/wartend.h"
#include "rahmen/window_host.h"

namespace vk::bridge {

// The three queues, each with its ping word.
enum class PingKind { auth, click, nav };

// Tells the main page that a queue has items. Main thread.
void ping_page(rahmen::WindowHost& windows, PingKind kind);

// Callable from any thread; the window work runs on the main thread. With `unique`, an item already waiting in the
// queue is not appended again, but the window still comes forward and the page is pinged.
void deliver(Wartend& wartend, PingKind kind, std::string item, bool unique = false);

// The take commands.
[[nodiscard]] std::vector<std::string> take_queue(Wartend& wartend, PingKind kind);

}  // namespace vk::bridge
