/*
 * Keeps the page's three waiting queues and announces new items. Deliver appends under the queue's
 * lock, then brings the main window forward and pings its page on the main thread. The page later
 * empties a whole queue at once through take_queue.
 */
#include "bridge/queues.h"

#include <algorithm>

#include "fenster/fenster.h"

namespace vk::bridge {

namespace {
Guarded<std::vector<std::string>>& queue_of(Wartend& wartend, PingKind kind) {
  switch (kind) {
    case PingKind::auth:
      return wartend.auth_redirects;
    case PingKind::click:
      return wartend.notification_clicks;
    case PingKind::nav:
      break;
  }
  // Nav, and any value outside the enum, land in the navigation queue.
  return wartend.navigation_requests;
}
}  // namespace

void ping_page(rahmen::WindowHost& windows, PingKind kind) {
  if (!windows.exists(fenster::main_label)) return;
  const char* word = kind == PingKind::auth ? "auth" : kind == PingKind::click ? "click" : "nav";
  windows.eval_script(fenster::main_label, std::string("window.__vkShellPing && window.__vkShellPing('") + word + "')");
}

void deliver(Wartend& wartend, PingKind kind, std::string item, bool unique) {
  auto& queue = queue_of(wartend, kind);
  {
    std::lock_guard hold(queue.lock);
    if (!unique || std::ranges::find(queue.value, item) == queue.value.end()) queue.value.push_back(std::move(item));
  }
  auto announce = [&wartend, kind] {
    fenster::show_main_window(wartend.windows);
    ping_page(wartend.windows, kind);
  };
  // The window calls belong on the main thread, so they run at once there and are posted from any
  // other thread.
  if (wartend.main_thread.is_current()) {
    announce();
  } else {
    wartend.main_thread.post(announce);
  }
}

std::vector<std::string> take_queue(Wartend& wartend, PingKind kind) {
  return take(queue_of(wartend, kind));
}

}  // namespace vk::bridge
