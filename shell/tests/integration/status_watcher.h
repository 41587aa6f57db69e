/*
 * Runs a StatusNotifierWatcher on a session-bus connection of its own, on a background thread with
 * its own GLib main context, so a test can see whether the program registers a tray item and where
 * that item lives. The constructor starts the thread and waits for run() to either acquire the
 * watcher's name or fail; mark() records the outcome under lock_ and wakes changed_. The bus calls
 * on_call and on_get on the loop thread: on_call stores the registered item for wait_for_item, and
 * on_get answers property reads using the host flag given to the constructor. The destructor makes
 * the loop thread quit its loop, and run() then closes the connection, which gives up the name.
 */
#pragma once
// A StatusNotifierWatcher of the test's own on the session bus, standing in for a desktop's panel, so that the
// program can put its tray icon somewhere.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vk::testing {

// Only node->interfaces[0] is registered, so this interface must stay the first in the node.
inline constexpr const char* watcher_xml = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Where a registered item lives on the bus.
struct Item {
  // For a registration by object path, this is the caller's unique bus name.
  std::string service;
  // The path is either the one the caller sent or the fixed "/StatusNotifierItem".
  std::string path;
};

// A StatusNotifierWatcher on the test's session bus, standing in for a desktop's panel. It owns the watcher's name
// and records the items that register with it.
class FakeWatcher {
 public:
  // host becomes the answer to IsStatusNotifierHostRegistered. The wait ends after ten seconds
  // even if neither outcome came, and ready() then stays false.
  explicit FakeWatcher(bool host) : host_(host) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock hold(lock_);
    changed_.wait_for(hold, std::chrono::seconds(10), [this] { return owned_ || failed_; });
  }
  // The quit must run on the loop's own context, so it is posted there with g_main_context_invoke;
  // join then waits for run() to finish its cleanup.
  ~FakeWatcher() {
    if (context_) g_main_context_invoke(context_, +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      }, loop_);
    thread_.join();
  }
  // True only after the name-acquired callback has run.
  bool ready() {
    std::lock_guard hold(lock_);
    return owned_;
  }
  // Returns the most recent registration, or nullopt if none came within limit; a limit of 0ms
  // checks without waiting. The item is not cleared, so later calls return it again.
  std::optional<Item> wait_for_item(std::chrono::milliseconds limit) {
    std::unique_lock hold(lock_);
    changed_.wait_for(hold, limit, [this] { return item_.has_value(); });
    return item_;
  }

 private:
  // The context is pushed as thread default before the connection, object and name are set up, so
  // all their callbacks are dispatched on this thread's loop.
  void run() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    // A connection of its own, so that the name goes with it when the watcher ends.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Both flags are needed on a private connection: the client authenticates and says Hello to
    // the bus, which it must do before it can own a name.
    GDBusConnection* bus =
        address ? g_dbus_connection_new_for_address_sync(
                      address,
                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, nullptr)
                : nullptr;
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
    // The vtable is static because it must outlive the registration; there is no set-property
    // handler, so every property is read-only.
    static const GDBusInterfaceVTable vtable = {&FakeWatcher::on_call, &FakeWatcher::on_get, nullptr, {}};
    if (bus && node) {
      g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      // The name-lost callback also fires when the name cannot be obtained, which sets failed_ and
      // ends the constructor's wait early.
      g_bus_own_name_on_connection(
          bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
          +[](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeWatcher*>(self)->mark(true); },
          +[](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeWatcher*>(self)->mark(false); }, this,
          nullptr);
      // Blocks until the destructor quits the loop.
      g_main_loop_run(loop_);
    } else {
      // With no bus or no parsed XML, reporting failure at once spares the constructor its
      // ten-second wait.
      mark(false);
    }
    if (node) g_dbus_node_info_unref(node);
    if (bus) {
      // Closing the connection releases the watcher's name on the bus.
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    // Pops the context pushed at the start of run().
    g_main_context_pop_thread_default(context_);
  }
  void mark(bool owned) {
    std::lock_guard hold(lock_);
    (owned ? owned_ : failed_) = true;
    changed_.notify_all();
  }
  // Each method call gets an empty reply, so RegisterStatusNotifierHost also succeeds; only
  // RegisterStatusNotifierItem records anything.
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    if (std::string(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      // "&s" borrows the string from parameters, and it is valid only for this call; Item copies
      // it.
      g_variant_get(parameters, "(&s)", &service);
      // An item names its object path (on the caller's connection) or its bus name.
      Item item = service[0] == '/' ? Item{sender, service} : Item{service, "/StatusNotifierItem"};
      // item_ is read by test threads, so it is written under the lock; a later registration
      // replaces an earlier one.
      std::lock_guard hold(self->lock_);
      self->item_ = item;
      self->changed_.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  // RegisteredStatusNotifierItems, and any other unmatched name, is answered with an empty string
  // array whatever item_ holds.
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                          gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    const std::string name(property);
    if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(self->host_);
    if (name == "ProtocolVersion") return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }

  // If false, the watcher reports that no host is registered, as a panel without a tray would.
  bool host_;
  std::thread thread_;
  // context_ and loop_ are set by the loop thread in run().
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  // owned_, failed_ and item_ are guarded by lock_ and signalled through changed_.
  bool owned_ = false;
  bool failed_ = false;
  std::optional<Item> item_;
};

}  // namespace vk::testing
