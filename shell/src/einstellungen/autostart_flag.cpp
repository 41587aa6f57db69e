/*
 * Detects the exact "--autostart" argument that the autostart entry's command appends.
 */
#include <algorithm>

#include "einstellungen/einstellungen.h"

namespace vk::einstellungen {

bool started_by_autostart(const std::vector<std::string>& args) {
  return std::ranges::find(args, std::string("--autostart")) != args.end();
}

}  // namespace vk::einstellungen
