#include "kern/probe.h"

#ifdef VK_TEST_HOOKS
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#endif

namespace vk::kern {

#ifdef VK_TEST_HOOKS
void probe(std::string_view event, std::string_view detail) {
  const char* file = std::getenv("VK_PROBE_FILE");
  if (file == nullptr || *file == '\0') return;
  std::string line(event);
  if (!detail.empty()) line.append(" ").append(detail);
  line.push_back('\n');
  // One write per line on an O_APPEND file: lines of several processes never interleave.
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}
#else
void probe(std::string_view, std::string_view) {}
#endif

}  // namespace vk::kern
