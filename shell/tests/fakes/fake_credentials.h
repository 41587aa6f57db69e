#pragma once
// The desktop's secret store in memory, with failures on demand and a record of what was asked of it.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/credentials.h"

namespace vk::fakes {

class FakeCredentials final : public bridge::Credentials {
 public:
  struct Stored {
    bridge::CredentialEntry entry;
    std::string secret;
  };

  rahmen::Ergebnis<std::optional<std::string>> read(std::string_view target) override;
  rahmen::Status write(const bridge::CredentialEntry& entry, std::string_view secret) override;
  rahmen::Status remove(std::string_view target) override;

  // An operation ("read", "write", "remove") on a target fails, changing nothing, when this answers true.
  std::function<bool(std::string_view operation, std::string_view target)> fails;
  // Called at the start of every operation, before the store is looked at; a test may hold an operation here.
  std::function<void(std::string_view operation, std::string_view target)> before;

  // Puts bytes under a target as another program might have left them.
  void plant(std::string target, std::string secret);
  [[nodiscard]] std::optional<Stored> find(std::string_view target) const;
  [[nodiscard]] std::vector<std::string> targets() const;  // sorted
  // "read <target>", "write <target>", "remove <target>", in order, also for failed operations.
  [[nodiscard]] std::vector<std::string> calls() const;
  void clear_calls();

 private:
  bool enter(std::string_view operation, std::string_view target);

  mutable std::mutex lock_;
  std::map<std::string, Stored, std::less<>> stored_;
  std::vector<std::string> calls_;
};

}  // namespace vk::fakes
