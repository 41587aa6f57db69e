#include "bridge/queues.h"

#include <algorithm>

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
  return wartend.navigation_requests;
}
}  // namespace

void ping_page(rahmen::WindowHost& windows, PingKind kind) {
  if (!windows.exists(fenster::main_label)) return;
  const char* word = kind == PingKind::auth ? "auth" : kind == PingKind::click ? "click" : "nav";
  windows.eval_script(fenster::main_label, std::string("window.__vkShellPing && window.__vkShellPing('") + word + "')");
}

void deliver(main::App& app, PingKind kind, std::string item, bool unique) {
  auto& queue = queue_of(app.wartend, kind);
  {
    std::lock_guard hold(queue.lock);
    if (!unique || std::ranges::find(queue.value, item) == queue.value.end()) queue.value.push_back(std::move(item));
  }
  auto announce = [&app, kind] {
    fenster::show_main_window(app);
    ping_page(app.windows, kind);
  };
  if (app.main_thread.is_current()) {
    announce();
  } else {
    app.main_thread.post(announce);
  }
}

std::vector<std::string> take_queue(main::App& app, PingKind kind) {
  return take(queue_of(app.wartend, kind));
}

}  // namespace vk::bridge
