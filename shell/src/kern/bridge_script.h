#pragma once
#include <string_view>

namespace vk::kern {

// The page side of the bridge (bridge.js), embedded when the program is built. It follows the page environment in
// each window's initialisation script and carries the placeholder of the window's secret.
extern const std::string_view bridge_script_text;
inline constexpr std::string_view secret_placeholder = "__VK_KANALSCHLUESSEL__";
// The relay (relay.js) between the bridge script and the shell's handler, which runs in the handler's own script
// world, embedded the same way.
extern const std::string_view relay_script_text;

}  // namespace vk::kern
