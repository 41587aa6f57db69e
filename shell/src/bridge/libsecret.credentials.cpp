// The secure store's entries as items of the Secret Service's default collection, one item per target name.

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "bridge/credentials.h"
#include "kern/kontext.h"

namespace vk::bridge {

namespace {

// One call into the service with a time limit: the cancellable fires when the limit passes first. A service that
// hangs, or a prompt nobody answers, so costs at most the limit.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    try {
      watch_ = std::thread([this, limit] {
        std::unique_lock hold(lock_);
        if (!ended_changed_.wait_for(hold, limit, [this] { return ended_; })) {
          g_cancellable_cancel(cancellable_);
        }
      });
    } catch (const std::system_error&) {
      // No watch: the call runs without a limit of its own.
    }
  }
  ~Deadline() {
    {
      std::lock_guard hold(lock_);
      ended_ = true;
    }
    ended_changed_.notify_one();
    if (watch_.joinable()) watch_.join();
    g_clear_object(&cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  bool passed() const { return g_cancellable_is_cancelled(cancellable_); }

 private:
  GCancellable* cancellable_;  // owned
  std::mutex lock_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
  std::thread watch_;
};

class SecretServiceCredentials final : public Credentials {
 public:
  explicit SecretServiceCredentials(std::chrono::milliseconds limit)
      : limit_(limit), schema_name_(std::string(kern::compiled_app_id()) + ".Credential") {
    schema_.name = schema_name_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[1] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[2] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[3] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  rahmen::Ergebnis<std::optional<std::string>> read(std::string_view target) override {
    if (quiet()) return not_answering();
    Deadline deadline(limit_);
    g_autolist(SecretItem) found = nullptr;
    if (auto searched = find_items(target, SECRET_SEARCH_LOAD_SECRETS, deadline, &found); !searched) {
      return rahmen::Fehler{searched.error()};
    }
    if (found == nullptr) return std::optional<std::string>();

    auto* item = SECRET_ITEM(found->data);
    if (secret_item_get_locked(item)) return failed("the item is locked");
    g_autoptr(SecretValue) value = secret_item_get_secret(item);
    if (!value) {
      g_autoptr(GError) error = nullptr;
      if (!secret_item_load_secret_sync(item, deadline.cancellable(), &error)) return failed(error, deadline);
      value = secret_item_get_secret(item);
      if (!value) return failed("the item has no secret");
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    return std::optional<std::string>(std::string(bytes, length));
  }

  rahmen::Status write(const CredentialEntry& entry, std::string_view secret) override {
    if (quiet()) return not_answering();
    Deadline deadline(limit_);
    g_autoptr(SecretCollection) collection = nullptr;
    if (auto opened = open_collection(deadline, &collection); !opened) return rahmen::Fehler{opened.error()};
    g_autoptr(GHashTable) attributes = secret_attributes_build(&schema_, "target", entry.target.c_str(), "service",
                                                               entry.service.c_str(), "user", entry.user.c_str(),
                                                               nullptr);
    g_autoptr(SecretValue) value =
        secret_value_new(secret.empty() ? "" : secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    const std::string label = std::string(kern::product_name) + ": " + entry.target;
    g_autoptr(GError) error = nullptr;
    // Replace: an item with the same attributes, that is the same target name, gets the new secret.
    g_autoptr(SecretItem) item =
        secret_item_create_sync(collection, &schema_, attributes, label.c_str(), value, SECRET_ITEM_CREATE_REPLACE,
                                deadline.cancellable(), &error);
    if (!item) return failed(error, deadline);
    return rahmen::erfolg();
  }

  rahmen::Status remove(std::string_view target) override {
    if (quiet()) return not_answering();
    Deadline deadline(limit_);
    g_autolist(SecretItem) found = nullptr;
    if (auto searched = find_items(target, SECRET_SEARCH_NONE, deadline, &found); !searched) {
      return rahmen::Fehler{searched.error()};
    }
    for (GList* at = found; at != nullptr; at = at->next) {
      g_autoptr(GError) error = nullptr;
      if (!secret_item_delete_sync(SECRET_ITEM(at->data), deadline.cancellable(), &error)) {
        return failed(error, deadline);
      }
    }
    return rahmen::erfolg();
  }

 private:
  // The default collection, unlocked, into `out` (the caller's). Nothing here asks to unlock it or to create it:
  // both would prompt.
  rahmen::Status open_collection(const Deadline& deadline, SecretCollection** out) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretService) service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &error);
    if (!service) return failed(error, deadline);
    g_autoptr(SecretCollection) collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &error);
    if (!collection) return error ? failed(error, deadline) : failed("there is no default collection");
    if (secret_collection_get_locked(collection)) return failed("the default collection is locked");
    *out = static_cast<SecretCollection*>(g_steal_pointer(&collection));
    return rahmen::erfolg();
  }

  // The items of `target` in the default collection into `out` (the caller's).
  rahmen::Status find_items(std::string_view target, SecretSearchFlags load, const Deadline& deadline, GList** out) {
    g_autoptr(SecretCollection) collection = nullptr;
    if (auto opened = open_collection(deadline, &collection); !opened) return opened;
    const std::string name(target);
    g_autoptr(GHashTable) attributes = secret_attributes_build(&schema_, "target", name.c_str(), nullptr);
    g_autoptr(GError) error = nullptr;
    *out = secret_collection_search_sync(collection, &schema_, attributes,
                                         static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | load),
                                         deadline.cancellable(), &error);
    if (error) return failed(error, deadline);
    return rahmen::erfolg();
  }

  // A failure also lets go of the shared connection to the service, so that the next call meets a restarted one.
  static rahmen::Fehler failed(std::string why) {
    secret_service_disconnect();
    return rahmen::Fehler{std::move(why)};
  }
  rahmen::Fehler failed(const GError* error, const Deadline& deadline) {
    if (deadline.passed()) {
      std::lock_guard hold(quiet_lock_);
      quiet_until_ = std::chrono::steady_clock::now() + limit_;
      return failed(std::string(not_answering().text));
    }
    return failed(error ? std::string(error->message) : std::string("the secret service failed"));
  }
  static rahmen::Fehler not_answering() { return rahmen::Fehler{"the secret service did not answer in time"}; }
  bool quiet() {
    std::lock_guard hold(quiet_lock_);
    return std::chrono::steady_clock::now() < quiet_until_;
  }

  std::chrono::milliseconds limit_;
  // After a call ran out of time the service counts as hung for one more limit, so that the further calls of the
  // same command fail at once instead of each waiting out a limit of its own.
  std::mutex quiet_lock_;
  std::chrono::steady_clock::time_point quiet_until_;
  std::string schema_name_;
  SecretSchema schema_{};
};

}  // namespace

std::unique_ptr<Credentials> secret_service_credentials(std::chrono::milliseconds limit) {
  return std::make_unique<SecretServiceCredentials>(limit);
}

}  // namespace vk::bridge
