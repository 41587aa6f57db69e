#pragma once
#include <string_view>

namespace vk::kern {

// The page side of the bridge (bridge.js), embedded when the program is built. It follows the page environment in
// each window's initialisation script and carries the placeholder of the window's secret.
extern const std::string_view bridge_script_text;
inline constexpr std::string_view secret_placeholder = "__VK_KANALSCHLUESSEL__";

}  // namespace vk::kern
