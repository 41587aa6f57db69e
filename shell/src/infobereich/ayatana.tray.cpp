// The tray icon as a StatusNotifierItem through libayatana-appindicator3.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <functional>
#include <string>
#include <string_view>

#include "infobereich/tray.h"

namespace vk::infobereich {

namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* icon_name = "veldakorrin-infobereich";

constexpr const char* watcher_path = "/StatusNotifierWatcher";

// The watcher's answer to "is a host registered": a boolean inside the reply of Properties.Get.
bool host_registered_in(GVariant* reply) {
  if (!reply) return false;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  return g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
}

GVariant* host_question() {
  return g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered");
}

// The icon needs a host that shows it. Without one the library would fall back to an embedded icon that no current
// desktop displays, and the windows hidden to it could never be brought back.
bool status_notifier_host_registered() {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get", host_question(),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  return host_registered_in(reply);
}

class AppIndicatorTray final : public Tray {
 public:
  explicit AppIndicatorTray(std::string app_id) : app_id_(std::move(app_id)), cancel_(g_cancellable_new()) {}
  ~AppIndicatorTray() override {
    g_cancellable_cancel(cancel_);
    if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
    forget_watcher();
    g_clear_object(&cancel_);
    g_clear_object(&indicator_);
  }

  bool host_present() override {
    // Asked once before the watch has answered; from then on the watch keeps the answer current.
    if (!known_) settle(status_notifier_host_registered());
    return present_;
  }

  void watch_host(std::function<void(bool)> changed) override {
    changed_ = std::move(changed);
    if (watch_id_ == 0) {
      watch_id_ = g_bus_watch_name(G_BUS_TYPE_SESSION, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                   &AppIndicatorTray::on_watcher_appeared, &AppIndicatorTray::on_watcher_vanished,
                                   this, nullptr);
    }
  }

  rahmen::Status build(const TraySpec& spec) override {
    if (indicator_) return rahmen::Fehler{"exists"};
    if (!host_present()) return rahmen::Fehler{"no tray host"};
    std::string theme_path;
    std::string icon;
    if (!spec.icon_png.empty()) {
      auto written = write_icon(spec.icon_png);
      if (!written) return rahmen::Fehler{written.error()};
      theme_path = written.value();
      icon = icon_name;
    }
    AppIndicator* indicator = app_indicator_new_with_path(spec.id.c_str(), icon.c_str(),
                                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                          theme_path.empty() ? nullptr : theme_path.c_str());
    if (!indicator) return rahmen::Fehler{"tray"};
    // The StatusNotifierItem's title is what hosts show as the icon's tooltip.
    app_indicator_set_title(indicator, spec.tooltip.c_str());
    on_menu_ = spec.on_menu;
    on_icon_ = spec.on_icon;
    app_indicator_set_menu(indicator, make_menu(spec.menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    indicator_ = indicator;
    id_ = spec.id;
    return rahmen::erfolg();
  }

  bool exists(std::string_view id) const override { return indicator_ != nullptr && id == id_; }

  rahmen::Status set_menu(std::string_view id, const Menu& menu) override {
    if (!exists(id)) return rahmen::Fehler{"no tray"};
    app_indicator_set_menu(indicator_, make_menu(menu));
    return rahmen::erfolg();
  }

 private:
  void settle(bool present) {
    const bool change = known_ && present != present_;
    known_ = true;
    present_ = present;
    if (change && changed_) changed_(present);
  }

  // A watcher owns the name: follow its host signals and ask it whether a host is registered.
  static void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
    auto* self = static_cast<AppIndicatorTray*>(data);
    self->forget_watcher();
    self->bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
    self->owner_ = owner;
    // Hosts announce themselves with StatusNotifierHostRegistered; some watchers also say when one went.
    self->signal_id_ = g_dbus_connection_signal_subscribe(
        bus, owner, watcher_name, nullptr, watcher_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant*,
            gpointer data) {
          const std::string_view name(member);
          if (name.starts_with("StatusNotifierHost")) static_cast<AppIndicatorTray*>(data)->ask_watcher();
        },
        self, nullptr);
    self->ask_watcher();
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<AppIndicatorTray*>(data);
    self->forget_watcher();
    self->settle(false);
  }

  void ask_watcher() {
    if (!bus_) return;
    g_dbus_connection_call(
        bus_, owner_.c_str(), watcher_path, "org.freedesktop.DBus.Properties", "Get", host_question(),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, cancel_,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          g_autoptr(GError) error = nullptr;
          g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          // Cancelled: the tray is gone, and `data` with it.
          if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
          auto* self = static_cast<AppIndicatorTray*>(data);
          // An answer that arrives after its watcher went says nothing about now.
          if (self->bus_) self->settle(host_registered_in(reply));
        },
        this);
  }

  void forget_watcher() {
    if (bus_ && signal_id_ != 0) g_dbus_connection_signal_unsubscribe(bus_, signal_id_);
    signal_id_ = 0;
    g_clear_object(&bus_);
    owner_.clear();
  }

  // The icon's folder under the user's runtime folder (private to the user), for the host to read the image from.
  rahmen::Ergebnis<std::string> write_icon(std::span<const unsigned char> png) {
    const std::string dir = std::string(g_get_user_runtime_dir()) + "/" + app_id_ + "/tray";
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return rahmen::Fehler{"icon"};
    const std::string file = dir + "/" + icon_name + ".png";
    if (!g_file_set_contents(file.c_str(), reinterpret_cast<const char*>(png.data()),
                             static_cast<gssize>(png.size()), nullptr)) {
      return rahmen::Fehler{"icon"};
    }
    return dir;
  }

  GtkMenu* make_menu(const Menu& menu) {
    GtkWidget* shell = gtk_menu_new();
    for (const auto& entry : menu) {
      GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new()
                                         : gtk_menu_item_new_with_label(entry.text.c_str());
      if (!entry.id.empty()) {
        g_object_set_data_full(G_OBJECT(item), "vk-item", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(&AppIndicatorTray::on_activate), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    }
    gtk_widget_show_all(shell);
    return GTK_MENU(shell);
  }

  static void on_activate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<AppIndicatorTray*>(data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vk-item"));
    if (id && self->on_menu_) self->on_menu_(id);
  }

  std::string app_id_;
  GCancellable* cancel_ = nullptr;
  // The host as last heard; `known_` is false until the first answer.
  bool known_ = false;
  bool present_ = false;
  std::function<void(bool)> changed_;
  guint watch_id_ = 0;
  // The watcher that owns the name now, while one does.
  GDBusConnection* bus_ = nullptr;
  std::string owner_;
  guint signal_id_ = 0;
  AppIndicator* indicator_ = nullptr;
  std::string id_;
  std::function<void(std::string_view)> on_menu_;
  // Hosts open an indicator's menu on a left click and report no clicks of their own, so nothing calls this yet.
  std::function<void(const IconEvent&)> on_icon_;
};

}  // namespace

std::unique_ptr<Tray> appindicator_tray(std::string app_id) { return std::make_unique<AppIndicatorTray>(std::move(app_id)); }

}  // namespace vk::infobereich
