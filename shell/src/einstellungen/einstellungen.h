#pragma once
// The shell's own settings.

#include <string>
#include <vector>

namespace vk::einstellungen {

// True when some argument of the process is exactly "--autostart": the desktop session started the program.
[[nodiscard]] bool started_by_autostart(const std::vector<std::string>& args);

}  // namespace vk::einstellungen
