#include "bridge/save_file.h"

#include <filesystem>
#include <system_error>

#include "rahmen/dialogs.h"
#include "rahmen/replace_file.h"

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
  // A member who picks a link means the file it points to; replacing the link itself would leave that file old.
  std::filesystem::path target = path;
  std::error_code error;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
    target = std::filesystem::canonical(target, error);
    if (error) return rahmen::Fehler{std::string(save_write_error)};  // dangling, or a loop
  }
  // Never written in place: a full disk after the member agreed to replace a file would leave it cut.
  if (!rahmen::replace_file_whole(target, text)) return rahmen::Fehler{std::string(save_write_error)};
  return rahmen::erfolg();
}

rahmen::Task<rahmen::Ergebnis<bool>> save_file(rahmen::MainThread& main_thread, rahmen::Dialogs& dialogs, std::string name, std::string text) {
  rahmen::Oneshot<rahmen::SaveChoice> chosen(co_await asio::this_coro::executor);
  main_thread.post([&dialogs, proposed = clean_file_name(name), chosen] {
    dialogs.ask_save_location(proposed, [chosen](rahmen::SaveChoice choice) { chosen.send(std::move(choice)); });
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
