// The graphics facts of a Linux machine: its device nodes and the environment.

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "rahmen/rendering.h"

namespace vk::rahmen {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

bool has_gpu_device() {
  if (::access("/dev/nvidiactl", F_OK) == 0) return true;
  DIR* dri = ::opendir("/dev/dri");
  if (!dri) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dri)) {
    const std::string_view name(entry->d_name);
    if (name.starts_with("renderD") || name.starts_with("card")) {
      found = true;
      break;
    }
  }
  ::closedir(dri);
  return found;
}

}  // namespace

GraphicsFacts graphics_facts() {
  return {.gpu_device = has_gpu_device(),
          .always_software = variable("LIBGL_ALWAYS_SOFTWARE"),
          .gdk_gl = variable("GDK_GL")};
}

void skip_gl_probe_when_software() {
  if (draws_in_software(graphics_facts())) ::setenv("GDK_GL", "disable", 0);
}

}  // namespace vk::rahmen
