/*
 * Keeps credentials in memory for tests. Each operation first passes through enter, which runs the
 * before hook, logs the call and consults fails, and only then touches the map under the lock.
 * plant, find and targets let a test seed and inspect the store without being logged.
 */
#include "fakes/fake_credentials.h"

namespace vk::fakes {

bool FakeCredentials::enter(std::string_view operation, std::string_view target) {
  // before runs outside the lock, so a test can hold an operation here while other operations and
  // inspection calls still proceed.
  if (before) before(operation, target);
  {
    std::lock_guard hold(lock_);
    calls_.push_back(std::string(operation) + " " + std::string(target));
  }
  return !(fails && fails(operation, target));
}

rahmen::Ergebnis<std::optional<std::string>> FakeCredentials::read(std::string_view target) {
  if (!enter("read", target)) return rahmen::Fehler{"read failed"};
  std::lock_guard hold(lock_);
  const auto at = stored_.find(target);
  // A missing target is a success with no value, distinct from a failed read.
  if (at == stored_.end()) return std::optional<std::string>();
  return std::optional<std::string>(at->second.secret);
}

rahmen::Status FakeCredentials::write(const bridge::CredentialEntry& entry, std::string_view secret) {
  if (!enter("write", entry.target)) return rahmen::Fehler{"write failed"};
  std::lock_guard hold(lock_);
  stored_[entry.target] = Stored{entry, std::string(secret)};
  return rahmen::erfolg();
}

rahmen::Status FakeCredentials::remove(std::string_view target) {
  if (!enter("remove", target)) return rahmen::Fehler{"remove failed"};
  std::lock_guard hold(lock_);
  // Removing an absent target still succeeds.
  if (const auto at = stored_.find(target); at != stored_.end()) stored_.erase(at);
  return rahmen::erfolg();
}

void FakeCredentials::plant(std::string target, std::string secret) {
  std::lock_guard hold(lock_);
  // service and user stay empty, unlike entries stored through write.
  stored_[target] = Stored{bridge::CredentialEntry{.target = target, .service = {}, .user = {}}, std::move(secret)};
}

std::optional<FakeCredentials::Stored> FakeCredentials::find(std::string_view target) const {
  std::lock_guard hold(lock_);
  const auto at = stored_.find(target);
  if (at == stored_.end()) return std::nullopt;
  return at->second;
}

std::vector<std::string> FakeCredentials::targets() const {
  std::lock_guard hold(lock_);
  std::vector<std::string> names;
  for (const auto& [target, stored] : stored_) names.push_back(target);
  return names;
}

std::vector<std::string> FakeCredentials::calls() const {
  std::lock_guard hold(lock_);
  return calls_;
}

void FakeCredentials::clear_calls() {
  std::lock_guard hold(lock_);
  calls_.clear();
}

}  // namespace vk::fakes
