#include "rahmen/rendering.h"

namespace vk::rahmen {

bool draws_in_software(const GraphicsFacts& facts) {
  if (facts.gdk_gl) return false;  // the user has decided; GDK follows the variable as it is
  if (facts.always_software && !facts.always_software->empty() && *facts.always_software != "0" &&
      *facts.always_software != "false") {
    return true;
  }
  return !facts.gpu_device;
}

}  // namespace vk::rahmen
