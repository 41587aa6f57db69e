/*
 * Runs a test notification server on its own thread and GLib main context, so D-Bus calls are
 * answered while the test thread blocks. The constructor starts serve, which opens its own
 * session-bus connection, registers the interface, requests the well-known name and then sets
 * ready_, which the constructor waits for. Each Notify is copied into notifies_ under lock_ and
 * announced through changed_, which wait_for_notify waits on. click, invoke and close send their
 * signals on the connection that owns the name.
 */
#include "integration/notification_server.h"

#include <stdexcept>

namespace vk::testing {

namespace {

constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
constexpr const char* introspection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

}  // namespace

// Opens an unshared connection from the session bus address. The two flags make it authenticate
// and register with the bus, so it gets a unique name and its signals carry that sender. The
// caller owns the returned reference, and any failure throws.
GDBusConnection* new_session_connection() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) throw std::runtime_error("no session bus");
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (!connection) throw std::runtime_error("cannot connect to the session bus");
  return connection;
}

NotificationServer::NotificationServer(std::vector<std::string> capabilities, bool refuse)
    : capabilities_(std::move(capabilities)), refuse_(refuse) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { serve(); });
  std::unique_lock hold(lock_);
  // Because of this wait, the name has been requested before the constructor returns, so a
  // notifier started right afterwards finds the server. After ten seconds it throws instead.
  if (!changed_.wait_for(hold, std::chrono::seconds(10), [this] { return ready_; })) {
    throw std::runtime_error("the notification server did not start");
  }
}

// Quitting makes g_main_loop_run in serve return, and serve then unregisters and closes the
// connection; join waits for that before the loop and context are released.
NotificationServer::~NotificationServer() {
  g_main_loop_quit(loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void NotificationServer::serve() {
  // Pushing the context before connecting and registering makes the object's method calls dispatch
  // on this thread's loop rather than the test thread's.
  g_main_context_push_thread_default(context_);
  bus_ = new_session_connection();
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  const guint object = g_dbus_connection_register_object(bus_, path, node->interfaces[0], &vtable, this, nullptr,
                                                         nullptr);
  g_dbus_node_info_unref(node);
  GVariant* owned = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", interface, 4u /* do not queue */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (owned) g_variant_unref(owned);
  {
    std::lock_guard hold(lock_);
    ready_ = true;
  }
  changed_.notify_all();
  g_main_loop_run(loop_);
  g_dbus_connection_unregister_object(bus_, object);
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
  g_main_context_pop_thread_default(context_);
}

void NotificationServer::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& self = *static_cast<NotificationServer*>(data);
  const std::string name = method;
  // Three methods get fixed answers. Anything else that reaches here is Notify, the remaining
  // method of the registered interface. refuse_ is checked only after those three, so a refusing
  // server still answers GetCapabilities and GetServerInformation.
  if (name == "GetCapabilities") {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& capability : self.capabilities_) g_variant_builder_add(&list, "s", capability.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "vk", "1", "1.2"));
  } else if (name == "CloseNotification") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (self.refuse_) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
  } else {
    Notify notify;
    const gchar *app_name, *icon, *summary, *body;
    GVariantIter* actions = nullptr;
    GVariantIter* hints = nullptr;
    // The &s strings are borrowed from parameters, so they are copied into std::string at once.
    // Actions and hints arrive as iterators, which are freed below.
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app_name, &notify.replaces_id, &icon, &summary, &body,
                  &actions, &hints, &notify.expire_timeout);
    notify.app_name = app_name;
    notify.icon = icon;
    notify.summary = summary;
    notify.body = body;
    const gchar* text = nullptr;
    while (g_variant_iter_loop(actions, "&s", &text)) notify.actions.emplace_back(text);
    bool clickable = false;
    // Actions pair key with label: {"default","Öffnen"} makes the notification clickable, while
    // {"default",""} does not. A trailing key without a label is never read, because i+1 has to be
    // in range.
    for (std::size_t i = 0; i + 1 < notify.actions.size(); i += 2) {
      clickable = clickable || (notify.actions[i] == "default" && !notify.actions[i + 1].empty());
    }
    GVariant* value = nullptr;
    const gchar* key = nullptr;
    while (g_variant_iter_loop(hints, "{&sv}", &key, &value)) {
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) notify.string_hints[key] = g_variant_get_string(value, nullptr);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    {
      // The id is taken and the record stored under one lock, so the nth Notify sits at index n.
      // Since next_id_ starts at 41, the first two Notifies get 41 and 42, and the reply carries
      // the same id.
      std::lock_guard hold(self.lock_);
      notify.id = self.next_id_++;
      self.notifies_.push_back(notify);
      if (clickable) self.clickable_.insert(notify.id);
    }
    self.changed_.notify_all();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", notify.id));
  }
}

std::optional<NotificationServer::Notify> NotificationServer::wait_for_notify(std::size_t index,
                                                                              std::chrono::milliseconds limit) {
  std::unique_lock hold(lock_);
  if (!changed_.wait_for(hold, limit, [&] { return notifies_.size() > index; })) return std::nullopt;
  return notifies_[index];
}

void NotificationServer::emit(const char* signal, GVariant* parameters) {
  // The null destination broadcasts the signal. The flush has it written out before emit returns.
  g_dbus_connection_emit_signal(bus_, nullptr, path, interface, signal, parameters, nullptr);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

void NotificationServer::click(std::uint32_t id) {
  {
    std::lock_guard hold(lock_);
    // The bubble closes on the click either way; without the action nobody hears of it.
    if (!clickable_.contains(id)) return;
  }
  invoke(id, "default");
}

void NotificationServer::invoke(std::uint32_t id, const char* action) {
  // Skips the clickable check, so it sends ActionInvoked for any id, including ids never issued or
  // already closed.
  emit("ActionInvoked", g_variant_new("(us)", id, action));
}

void NotificationServer::close(std::uint32_t id, std::uint32_t reason) {
  emit("NotificationClosed", g_variant_new("(uu)", id, reason));
}

}  // namespace vk::testing
