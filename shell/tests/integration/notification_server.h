#pragma once
// A notification server of the test's own on the session bus: it owns org.freedesktop.Notifications, records every
// Notify, and sends the signals a real server sends when the member clicks or a notification closes. It is
// stricter than Debian's stock server (notification-daemon 3.20 reports a click on the bubble as "default" even when
// no action came): it drops an action without a label, as a server may, so a click on a notification whose "default"
// action came without one reports nothing.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vk::testing {

class NotificationServer {
 public:
  struct Notify {
    std::uint32_t id = 0;
    std::string app_name;
    std::uint32_t replaces_id = 0;
    std::string icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // as sent: key, label, key, label, …
    std::map<std::string, std::string> string_hints;
    std::int32_t expire_timeout = 0;
  };

  // `capabilities` is what GetCapabilities answers; with `refuse` every Notify fails.
  explicit NotificationServer(std::vector<std::string> capabilities, bool refuse = false);
  ~NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  // The `index`th Notify (from 0), or nothing when it does not come within `limit`.
  std::optional<Notify> wait_for_notify(std::size_t index, std::chrono::milliseconds limit);
  // The member clicks notification `id`: its "default" action is reported when it came with a label.
  void click(std::uint32_t id);
  // Reports `action` of notification `id` whether or not the server showed it (a server's report of its own).
  void invoke(std::uint32_t id, const char* action);
  void close(std::uint32_t id, std::uint32_t reason = 2);

 private:
  void serve();
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  void emit(const char* signal, GVariant* parameters);

  std::vector<std::string> capabilities_;
  bool refuse_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
  std::mutex lock_;  // guards notifies_, clickable_, next_id_ and ready_
  std::condition_variable changed_;
  std::vector<Notify> notifies_;
  std::set<std::uint32_t> clickable_;  // the notifications whose "default" action came with a label
  std::uint32_t next_id_ = 41;
  bool ready_ = false;
};

// A connection of its own to the session bus, as another program on the bus has.
GDBusConnection* new_session_connection();

}  // namespace vk::testing
