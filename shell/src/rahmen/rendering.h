#pragma once
// How the desktop draws: with a GPU, or in software. Where no GPU can draw, GDK's GL probe only loads the software
// rasteriser and its compiler into the process, for nothing: the shell never draws with GL itself.

#include <optional>
#include <string>

namespace vk::rahmen {

struct GraphicsFacts {
  bool gpu_device = false;                      // a DRM card or render node, or an NVIDIA control device
  std::optional<std::string> always_software;  // LIBGL_ALWAYS_SOFTWARE
  std::optional<std::string> gdk_gl;           // GDK_GL, the user's own choice
};

// True where every GL context would be a software one. Unknown counts as hardware: acceleration is never taken
// from a user who has it.
[[nodiscard]] bool draws_in_software(const GraphicsFacts& facts);

// Where GDK's GL probe is left out: the facts of this machine's /dev and environment, and the variable that does
// it. Call before GTK starts and before any thread runs (it sets an environment variable).
[[nodiscard]] GraphicsFacts graphics_facts();
void skip_gl_probe_when_software();

}  // namespace vk::rahmen
