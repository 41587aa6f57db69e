// The secure store's entries as items of the Secret Service's default collection, one item per target name.

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "bridge/credentials.h"
#include "build_settings.h"
#include "main/kontext.h"

namespace vk::bridge {

namespace {

template <typename T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref<T>>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Table = std::unique_ptr<GHashTable, TableUnref>;

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct ItemList {
  explicit ItemList(GList* list) : list(list) {}
  ~ItemList() { g_list_free_full(list, g_object_unref); }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  GList* list;
};

// One call into the service with a time limit: the cancellable fires when the limit passes first. A service that
// hangs, or a prompt nobody answers, so costs at most the limit.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    try {
      watch_ = std::thread([this, limit] {
        std::unique_lock hold(lock_);
        if (!ended_changed_.wait_for(hold, limit, [this] { return ended_; })) {
          g_cancellable_cancel(cancellable_.get());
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
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }
  bool passed() const { return g_cancellable_is_cancelled(cancellable_.get()); }

 private:
  Ref<GCancellable> cancellable_;
  std::mutex lock_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
  std::thread watch_;
};

class SecretServiceCredentials final : public Credentials {
 public:
  explicit SecretServiceCredentials(std::chrono::milliseconds limit)
      : limit_(limit), schema_name_(std::string(build_settings::app_id) + ".Credential") {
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
    auto collection = open_collection(deadline);
    if (!collection) return rahmen::Fehler{collection.error()};
    auto found = search(collection.value().get(), target, SECRET_SEARCH_LOAD_SECRETS, deadline);
    if (!found) return rahmen::Fehler{found.error()};
    if (found.value()->list == nullptr) return std::optional<std::string>();

    auto* item = SECRET_ITEM(found.value()->list->data);
    if (secret_item_get_locked(item)) return failed("the item is locked");
    Value value(secret_item_get_secret(item));
    if (!value) {
      GError* raw = nullptr;
      if (!secret_item_load_secret_sync(item, deadline.cancellable(), &raw)) return failed(Error(raw), deadline);
      value.reset(secret_item_get_secret(item));
      if (!value) return failed("the item has no secret");
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<std::string>(std::string(bytes, length));
  }

  rahmen::Status write(const CredentialEntry& entry, std::string_view secret) override {
    if (quiet()) return not_answering();
    Deadline deadline(limit_);
    auto collection = open_collection(deadline);
    if (!collection) return rahmen::Fehler{collection.error()};
    Table attributes(secret_attributes_build(&schema_, "target", entry.target.c_str(), "service",
                                             entry.service.c_str(), "user", entry.user.c_str(), nullptr));
    Value value(secret_value_new(secret.empty() ? "" : secret.data(), static_cast<gssize>(secret.size()),
                                 "text/plain"));
    const std::string label = std::string(main::product_name) + ": " + entry.target;
    GError* raw = nullptr;
    // Replace: an item with the same attributes, that is the same target name, gets the new secret.
    Ref<SecretItem> item(secret_item_create_sync(collection.value().get(), &schema_, attributes.get(), label.c_str(),
                                                 value.get(), SECRET_ITEM_CREATE_REPLACE, deadline.cancellable(),
                                                 &raw));
    if (!item) return failed(Error(raw), deadline);
    return rahmen::erfolg();
  }

  rahmen::Status remove(std::string_view target) override {
    if (quiet()) return not_answering();
    Deadline deadline(limit_);
    auto collection = open_collection(deadline);
    if (!collection) return rahmen::Fehler{collection.error()};
    auto found = search(collection.value().get(), target, SECRET_SEARCH_NONE, deadline);
    if (!found) return rahmen::Fehler{found.error()};
    for (GList* at = found.value()->list; at != nullptr; at = at->next) {
      GError* raw = nullptr;
      if (!secret_item_delete_sync(SECRET_ITEM(at->data), deadline.cancellable(), &raw)) {
        return failed(Error(raw), deadline);
      }
    }
    return rahmen::erfolg();
  }

 private:
  // The default collection, unlocked. Nothing here asks to unlock it or to create it: both would prompt.
  rahmen::Ergebnis<Ref<SecretCollection>> open_collection(const Deadline& deadline) {
    GError* raw = nullptr;
    Ref<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &raw));
    if (!service) return failed(Error(raw), deadline);
    Ref<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &raw));
    if (!collection) return raw ? failed(Error(raw), deadline) : failed("there is no default collection");
    if (secret_collection_get_locked(collection.get())) return failed("the default collection is locked");
    return collection;
  }

  rahmen::Ergebnis<std::unique_ptr<ItemList>> search(SecretCollection* collection, std::string_view target,
                                                     SecretSearchFlags load, const Deadline& deadline) {
    const std::string name(target);
    Table attributes(secret_attributes_build(&schema_, "target", name.c_str(), nullptr));
    GError* raw = nullptr;
    auto found = std::make_unique<ItemList>(secret_collection_search_sync(
        collection, &schema_, attributes.get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | load),
        deadline.cancellable(), &raw));
    if (raw) return failed(Error(raw), deadline);
    return found;
  }

  // A failure also lets go of the shared connection to the service, so that the next call meets a restarted one.
  static rahmen::Fehler failed(std::string why) {
    secret_service_disconnect();
    return rahmen::Fehler{std::move(why)};
  }
  rahmen::Fehler failed(Error error, const Deadline& deadline) {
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
