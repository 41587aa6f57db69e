/*
 * Adds to and drains string queues, holding each queue's lock only for a single push or swap.
 */
#include "bridge/wartend.h"

namespace vk::bridge {

void append(Guarded<std::vector<std::string>>& queue, std::string item) {
  std::lock_guard hold(queue.lock);
  queue.value.push_back(std::move(item));
}

std::vector<std::string> take(Guarded<std::vector<std::string>>& queue) {
  std::vector<std::string> taken;
  std::lock_guard hold(queue.lock);
  // Swapping empties the queue and moves its items out without copying them.
  taken.swap(queue.value);
  return taken;
}

}  // namespace vk::bridge
