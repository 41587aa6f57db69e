#pragma once
// The shell's side of the pull protocol: an item is appended to its queue, the main window comes forward and its
// page is pinged; the page then takes the whole queue.

#include <string>

#include "fenster/fenster.h"
#include "main/app.h"

namespace vk::bridge {

// Callable from any thread; the window work runs on the main thread. With `unique`, an item already waiting in the
// queue is not appended again, but the window still comes forward and the page is pinged.
void deliver(main::App& app, fenster::PingKind kind, std::string item, bool unique = false);

// The take commands.
[[nodiscard]] std::vector<std::string> take_queue(main::App& app, fenster::PingKind kind);

}  // namespace vk::bridge
