#include "bridge/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "rahmen/dialogs.h"

namespace vk::bridge {

std::string clean_file_name(std::string_view name) {
  std::string out;
  std::size_t kept = 0;
  for (const char c : name) {
    // Continuation bytes go with the character they belong to.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      if (c == '/' || c == ':' || c == '\\' || c == '\0') continue;
      if (kept == save_name_max_chars) break;
      ++kept;
    }
    out += c;
  }
  if (out.empty()) return std::string(save_fallback_name);
  return out;
}

rahmen::Status write_text_file(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return rahmen::Fehler{std::string(save_write_error)};
  std::size_t written = 0;
  bool ok = true;
  while (ok && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  // A failed close can be the first report of a write that did not reach the disk.
  if (::close(fd) != 0) ok = false;
  if (!ok) return rahmen::Fehler{std::string(save_write_error)};
  return rahmen::erfolg();
}

rahmen::Task<rahmen::Ergebnis<bool>> save_file(main::App& app, std::string name, std::string text) {
  rahmen::Oneshot<rahmen::SaveChoice> chosen(co_await asio::this_coro::executor);
  app.main_thread.post([&app, proposed = clean_file_name(name), chosen] {
    app.dialogs.ask_save_location(proposed, [chosen](rahmen::SaveChoice choice) { chosen.send(std::move(choice)); });
  });
  const rahmen::SaveChoice choice = co_await chosen.receive();
  switch (choice.kind) {
    case rahmen::SaveChoice::Kind::cancelled:
      co_return false;
    case rahmen::SaveChoice::Kind::elsewhere:
      co_return rahmen::Fehler{std::string(save_path_error)};
    case rahmen::SaveChoice::Kind::local_file:
      break;
  }
  if (choice.path.empty()) co_return rahmen::Fehler{std::string(save_path_error)};
  auto written = write_text_file(choice.path, text);
  if (!written) co_return rahmen::Fehler{written.error()};
  co_return true;
}

}  // namespace vk::bridge
