#include "bridge/queues.h"

#include <algorithm>

namespace vk::bridge {

namespace {
Guarded<std::vector<std::string>>& queue_of(Wartend& wartend, fenster::PingKind kind) {
  switch (kind) {
    case fenster::PingKind::auth:
      return wartend.auth_redirects;
    case fenster::PingKind::click:
      return wartend.notification_clicks;
    case fenster::PingKind::nav:
      break;
  }
  return wartend.navigation_requests;
}
}  // namespace

void deliver(main::App& app, fenster::PingKind kind, std::string item, bool unique) {
  auto& queue = queue_of(app.wartend, kind);
  {
    std::lock_guard hold(queue.lock);
    if (!unique || std::ranges::find(queue.value, item) == queue.value.end()) queue.value.push_back(std::move(item));
  }
  auto announce = [&app, kind] {
    fenster::show_main_window(app);
    fenster::ping_page(app, kind);
  };
  if (app.main_thread.is_current()) {
    announce();
  } else {
    app.main_thread.post(announce);
  }
}

std::vector<std::string> take_queue(main::App& app, fenster::PingKind kind) {
  return take(queue_of(app.wartend, kind));
}

}  // namespace vk::bridge
