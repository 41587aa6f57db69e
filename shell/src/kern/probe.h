#pragma once
// What the integration tests observe of a running program. Only test builds record anything: they append one line
// per event to the file named by VK_PROBE_FILE. In a release build these calls compile to nothing.

#include <string_view>

namespace vk::kern {

void probe(std::string_view event, std::string_view detail = {});

}  // namespace vk::kern
