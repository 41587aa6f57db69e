#pragma once
// What waits in the shell for the main page: three queues that the page pulls, the sign-in redirects already
// handed to a sign-in, and the sign-in waiting for its callback. Each field has a lock of its own, held only to
// append, look up, take or swap, never across a call into other code.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rahmen/runtime.h"

namespace vk::bridge {

template <typename T>
struct Guarded {
  std::mutex lock;
  T value{};
};

struct SignInWaiter {
  std::uint64_t id = 0;
  std::shared_ptr<rahmen::Oneshot<std::optional<std::string>>> result;
};

struct Wartend {
  Guarded<std::vector<std::string>> auth_redirects;
  Guarded<std::vector<std::string>> notification_clicks;
  Guarded<std::vector<std::string>> navigation_requests;
  Guarded<std::vector<std::string>> handled_redirects;
  Guarded<std::optional<SignInWaiter>> pending_sign_in;
};

// Appends to a queue under its lock.
void append(Guarded<std::vector<std::string>>& queue, std::string item);
// Takes the whole queue, leaving it empty.
[[nodiscard]] std::vector<std::string> take(Guarded<std::vector<std::string>>& queue);

}  // namespace vk::bridge
