#pragma once
// How the desktop draws: with a GPU, or in software. Where no GPU can draw, GDK's GL probe only loads the software
// rasteriser and its compiler into the process, for nothing: the shell never draws with GL itself; and the web
// views draw without acceleration, which there would only be the same rasteriser.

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

// Where GDK's GL probe and WebKit's DMA-BUF renderer are left out of this process: the facts of this machine's /dev and
// environment, and the variables that do it. Call before GTK starts and before any thread runs (it sets
// environment variables).
[[nodiscard]] GraphicsFacts graphics_facts();
void skip_gl_probe_when_software();

// draws_in_software over the facts as they were at the first call (before the variable above was set): the web
// views take hardware acceleration from the same decision as the GL probe.
[[nodiscard]] bool draws_in_software_here();

}  // namespace vk::rahmen
