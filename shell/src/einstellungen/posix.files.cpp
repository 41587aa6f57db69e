// The settings' file access with the POSIX calls, which say exactly what failed and let the new content reach the
// disk before it replaces the old.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "einstellungen/backend.h"

namespace vk::einstellungen::backend {

namespace {

rahmen::Fehler failure(std::string_view what, const std::string& path, int error) {
  return {std::string(what) + " " + path + ": " + std::generic_category().message(error)};
}

bool is_dir(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parent_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// So that the rename itself survives a crash; the new file is in place either way, so a failure here is no
// failure of the write.
void sync_dir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  (void)::close(fd);
}

}  // namespace

ReadFile read_file(const std::string& path) {
  // Non-blocking, so that a pipe in the file's place cannot hold the caller; only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {.state = ReadFile::State::missing, .bytes = {}};
    return {.state = ReadFile::State::failed, .bytes = {}};
  }
  ReadFile result{.state = ReadFile::State::read, .bytes = {}};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result.state = ReadFile::State::failed;
  } else {
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        result.bytes.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        result = {.state = ReadFile::State::failed, .bytes = {}};
        break;
      }
    }
  }
  (void)::close(fd);
  return result;
}

rahmen::Status make_dirs(const std::string& dir) {
  if (dir.empty()) return rahmen::Fehler{"kein Ordner"};
  if (is_dir(dir)) return rahmen::erfolg();
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string prefix = dir.substr(0, end);
    if (::mkdir(prefix.c_str(), 0700) != 0 && !is_dir(prefix)) return failure("mkdir", prefix, errno);
    if (end == std::string::npos) break;
  }
  return rahmen::erfolg();
}

rahmen::Status replace_file(const std::string& temporary, const std::string& path, std::string_view bytes) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return failure("open", temporary, errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      (void)::close(fd);
      return failure("write", temporary, error);
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename: otherwise a crash could leave the new name on an empty file.
  if (::fsync(fd) != 0) {
    const int error = errno;
    (void)::close(fd);
    return failure("fsync", temporary, error);
  }
  if (::close(fd) != 0) return failure("close", temporary, errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return failure("rename", temporary, errno);
  sync_dir(parent_of(path));
  return rahmen::erfolg();
}

rahmen::Status remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return failure("unlink", path, errno);
  return rahmen::erfolg();
}

}  // namespace vk::einstellungen::backend
