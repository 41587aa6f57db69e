// Notifications through the freedesktop notification server (org.freedesktop.Notifications) on the session bus.
// The "default" action is the click on the notification itself; it goes out with a label, since a server may drop an
// action without one and then report no click.

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <vector>

#include "meldung/meldung.h"
#include "meldung/notifier.h"

namespace vk::meldung {

namespace {

constexpr const char* server_name = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";
constexpr const char* server_interface = "org.freedesktop.Notifications";

// What the signal callbacks share with the notifier; the bus drops its reference when a subscription ends.
struct Zustand {
  Klickziele ziele;
  std::mutex lock;  // guards handler
  Notifier::ClickHandler handler;

  void clicked(std::uint32_t id) {
    auto target = ziele.clicked(id);
    if (!target) return;  // not ours, or from before a restart
    Notifier::ClickHandler call;
    {
      std::lock_guard hold(lock);
      call = handler;
    }
    if (call) call(std::move(*target));
  }
};

void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* parameters,
               gpointer data) {
  auto& zustand = **static_cast<std::shared_ptr<Zustand>*>(data);
  if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (g_strcmp0(action, "default") == 0) zustand.clicked(id);
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    zustand.ziele.closed(id);
  }
}

void drop_reference(gpointer data) { delete static_cast<std::shared_ptr<Zustand>*>(data); }

class GdbusNotifier final : public Notifier {
 public:
  explicit GdbusNotifier(int limit_ms) : limit_ms_(limit_ms) {}

  ~GdbusNotifier() override {
    std::lock_guard hold(lock_);
    if (!bus_) return;
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    g_clear_object(&bus_);
  }

  bool show(const Meldung& meldung) override {
    GDBusConnection* bus = connection();
    if (!bus) return false;
    g_autoptr(GVariant) capabilities = call(bus, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"));
    if (!capabilities) return false;
    const std::string body = reads_markup(capabilities) ? escape_markup(meldung.text) : meldung.text;

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    for (const auto& word : actions_of(meldung)) g_variant_builder_add(&actions, "s", word.c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(meldung.desktop_entry.c_str()));
    GVariant* arguments = g_variant_new("(susssasa{sv}i)", meldung.app_name.c_str(), 0u, meldung.icon.c_str(),
                                        meldung.title.c_str(), body.c_str(), &actions, &hints, -1);
    g_autoptr(GVariant) reply = call(bus, "Notify", arguments, G_VARIANT_TYPE("(u)"));
    if (!reply) return false;
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    zustand_->ziele.remember(id, meldung.target);
    return true;
  }

  void on_click(ClickHandler handler) override {
    std::lock_guard hold(zustand_->lock);
    zustand_->handler = std::move(handler);
  }

 private:
  // The session bus, with the signals of the server subscribed in the calling thread's main context. A failed
  // connection is tried again with the next notification.
  GDBusConnection* connection() {
    std::lock_guard hold(lock_);
    if (bus_) return bus_;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return nullptr;
    for (const char* signal : {"ActionInvoked", "NotificationClosed"}) {
      // Only the owner of the server's name can report clicks.
      subscriptions_.push_back(g_dbus_connection_signal_subscribe(
          bus_, server_name, server_interface, signal, server_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
          new std::shared_ptr<Zustand>(zustand_), drop_reference));
    }
    return bus_;
  }

  // The server's reply (the caller's), or nothing when the call failed.
  GVariant* call(GDBusConnection* bus, const char* method, GVariant* arguments, const GVariantType* reply_type) const {
    return g_dbus_connection_call_sync(bus, server_name, server_path, server_interface, method, arguments, reply_type,
                                       G_DBUS_CALL_FLAGS_NONE, limit_ms_, nullptr, nullptr);
  }

  static bool reads_markup(GVariant* capabilities) {
    g_autoptr(GVariantIter) iter = nullptr;
    const gchar* capability = nullptr;
    bool markup = false;
    g_variant_get(capabilities, "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &capability)) markup = markup || g_strcmp0(capability, "body-markup") == 0;
    return markup;
  }

  const int limit_ms_;
  std::shared_ptr<Zustand> zustand_ = std::make_shared<Zustand>();
  std::mutex lock_;  // guards bus_ and subscriptions_
  GDBusConnection* bus_ = nullptr;
  std::vector<guint> subscriptions_;
};

}  // namespace

std::unique_ptr<Notifier> gdbus_notifier(int limit_ms) { return std::make_unique<GdbusNotifier>(limit_ms); }

}  // namespace vk::meldung
