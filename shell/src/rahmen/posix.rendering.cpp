// The graphics facts of a Linux machine: its device nodes and the environment.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "rahmen/rendering.h"

namespace vk::rahmen {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

bool has_gpu_device() {
  std::error_code error;
  if (std::filesystem::exists("/dev/nvidiactl", error)) return true;
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") || name.starts_with("card")) return true;
  }
  return false;
}

}  // namespace

GraphicsFacts graphics_facts() {
  return {.gpu_device = has_gpu_device(),
          .always_software = variable("LIBGL_ALWAYS_SOFTWARE"),
          .gdk_gl = variable("GDK_GL")};
}

bool draws_in_software_here() {
  static const bool software = draws_in_software(graphics_facts());
  return software;
}

void skip_gl_probe_when_software() {
  if (!draws_in_software_here()) return;
  setenv("GDK_GL", "disable", 0);
  // WebKit's renderer over DMA-BUF opens an EGL display in this process: without a GPU that loads the software
  // rasteriser here as well as in the web process, which draws without it anyway (no acceleration). WebKit's search
  // for a render device still opens one; naming a device in its place would spare it, but a web process handed a
  // device it cannot open no longer learns the desktop's colour scheme, and its pages stay light on a dark desktop.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace vk::rahmen
