#pragma once
// What waits in the shell for the main page: three queues that the page pulls, the sign-in redirects already
// handed to a sign-in, and the sign-in waiting for its callback. Each field has a lock of its own, held only to
// append, look up, take or swap, never across a call into other code.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fenster/sign_in_waiter.h"
#include "rahmen/runtime.h"

namespace vk::bridge {

template <typename T>
struct Guarded {
  std::mutex lock;
  T value{};
};

// The waiter of a sign-in through the system browser. The id tells a sign-in's own waiter from a newer one that
// took its place in the slot.
struct SignInWaiter {
  std::uint64_t id = 0;
  std::shared_ptr<rahmen::Oneshot<std::optional<std::string>>> result;
  // The "state" of the address it opened: only a callback that carries the same one is this sign-in's.
  std::optional<std::string> state;
};

struct Wartend {
  Guarded<std::vector<std::string>> auth_redirects;
  Guarded<std::vector<std::string>> notification_clicks;
  Guarded<std::vector<std::string>> navigation_requests;
  Guarded<std::vector<std::string>> handled_redirects;
  Guarded<std::optional<SignInWaiter>> pending_sign_in;
  std::atomic<std::uint64_t> next_sign_in_id{1};
  // The waiter of the open sign-in window, for its event handler (set and taken on the main thread).
  Guarded<std::shared_ptr<fenster::SignInWaiter>> sign_in_window;
};

// Appends to a queue under its lock.
void append(Guarded<std::vector<std::string>>& queue, std::string item);
// Takes the whole queue, leaving it empty.
[[nodiscard]] std::vector<std::string> take(Guarded<std::vector<std::string>>& queue);

}  // namespace vk::bridge
