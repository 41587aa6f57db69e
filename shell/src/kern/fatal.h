#pragma once
#include <string_view>

namespace vk::kern {

// A broken invariant or a failed start: the message goes to standard error and the process ends at once, with no
// unwinding and no clean-up, so no other thread ever sees a half-finished state.
[[noreturn]] void fatal(std::string_view message);

}  // namespace vk::kern
