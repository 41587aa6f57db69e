#pragma once
// The waiter of a sign-in in the shell's own window. The window's navigation guard and its event handler share it;
// whichever of them fires first hands the result to the waiting command, the other finds nothing left to send.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "rahmen/runtime.h"

namespace vk::anmeldung {

class WindowWaiter {
 public:
  using Result = std::optional<std::string>;

  explicit WindowWaiter(rahmen::Oneshot<Result> sender) : sender_(std::move(sender)) {}

  // Takes the sender and completes it with `result`; false when it was taken before or the receiver gave up.
  bool complete(Result result) {
    std::optional<rahmen::Oneshot<Result>> sender;
    {
      std::lock_guard hold(lock_);
      sender.swap(sender_);
    }
    return sender && sender->send(std::move(result));
  }

 private:
  std::mutex lock_;
  std::optional<rahmen::Oneshot<Result>> sender_;  // guarded by lock_
};

}  // namespace vk::anmeldung
