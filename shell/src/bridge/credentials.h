#pragma once
// The desktop's secret store as the secure store sees it: one secret per target name. Every call blocks until the
// store answers or gives up, so it runs on runtime workers only.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rahmen/ergebnis.h"

namespace vk::bridge {

// One stored secret: found by its target name; the service and user name go along as its attributes.
struct CredentialEntry {
  std::string target;
  std::string service;
  std::string user;

  bool operator==(const CredentialEntry&) const = default;
};

class Credentials {
 public:
  // Drops what the secure store keeps of this store's values (secure_store.cpp), so that nothing read from it
  // answers for a store made later at the same address.
  virtual ~Credentials();
  // The secret's bytes, or nothing when no secret has this target name.
  [[nodiscard]] virtual rahmen::Ergebnis<std::optional<std::string>> read(std::string_view target) = 0;
  // Creates the entry or replaces its secret.
  [[nodiscard]] virtual rahmen::Status write(const CredentialEntry& entry, std::string_view secret) = 0;
  // Succeeds also when nothing has this target name.
  [[nodiscard]] virtual rahmen::Status remove(std::string_view target) = 0;
};

// The Secret Service of the session (libsecret), in its default collection. It never prompts: a locked or missing
// collection, or a service that does not answer within `limit`, is a failure.
[[nodiscard]] std::unique_ptr<Credentials> secret_service_credentials(
    std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace vk::bridge
