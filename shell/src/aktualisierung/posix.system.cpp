// The running executable and the restart into its replacement.

#include <linux/close_range.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "aktualisierung/updater.h"
#include "rahmen/color_scheme.h"

namespace vk::aktualisierung {

namespace {

class PosixSystem final : public System {
 public:
  std::optional<std::filesystem::path> executable() override {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty() || !path.is_absolute()) return std::nullopt;
    // Once replaced, the running file shows as deleted; its successor has the plain name.
    constexpr std::string_view deleted = " (deleted)";
    if (auto text = path.string(); text.ends_with(deleted)) path = text.substr(0, text.size() - deleted.size());
    return path;
  }

  rahmen::Status restart(const std::filesystem::path& executable, const std::vector<std::string>& args) override {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    // The new program inherits no descriptor of this one (the display, the session bus, the web processes'
    // sockets): the bus sees this instance go before the new one asks for its name.
    (void)::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // The successor sees the desktop's theme as this program found it at its start.
    const std::vector<std::string> environment = rahmen::environment_for_children();
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    ::execve(executable.c_str(), argv.data(), envp.data());
    return rahmen::Fehler{"restart"};
  }
};

}  // namespace

std::unique_ptr<System> posix_system() { return std::make_unique<PosixSystem>(); }

}  // namespace vk::aktualisierung
