// The whole-file replace with the POSIX calls.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

#include "rahmen/replace_file.h"

namespace vk::rahmen {

namespace {

// Read from /proc: umask() itself would change the mask for every thread while it is asked.
mode_t process_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

void ignore_file_size_signal() {
  // A handler that does nothing rather than SIG_IGN: an ignored signal would stay ignored in the programs the shell
  // starts (the web process, the mail program), a handler goes back to the default in them.
  struct sigaction ignore {};
  ignore.sa_handler = [](int) {};
  sigemptyset(&ignore.sa_mask);
  (void)::sigaction(SIGXFSZ, &ignore, nullptr);
}

Status replace_file_whole(const std::filesystem::path& path, std::string_view bytes, std::optional<mode_t> mode) {
  struct stat current {};
  if (::stat(path.c_str(), &current) == 0) {
    if (!S_ISREG(current.st_mode)) return Fehler{"not a regular file"};
    if (!mode) mode = current.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Fehler{"path"};
  }
  if (!mode) mode = 0666 & ~process_umask();

  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fehler{"write"};
  const bool written = write_all(fd, bytes) && ::fchmod(fd, *mode) == 0 && ::fsync(fd) == 0;
  // A failed close can be the first report of a write that did not reach the disk.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return Fehler{"write"};
  }
  // The rename itself reaches the disk with the folder; the new file is in place either way.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return erfolg();
}

}  // namespace vk::rahmen
