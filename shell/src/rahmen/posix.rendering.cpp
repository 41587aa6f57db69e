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

void skip_gl_probe_when_software() {
  if (draws_in_software(graphics_facts())) setenv("GDK_GL", "disable", 0);
}

}  // namespace vk::rahmen
