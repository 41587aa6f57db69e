// The tray icon as a StatusNotifierItem through libayatana-appindicator3.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "infobereich/tray.h"

namespace vk::infobereich {

namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* icon_name = "veldakorrin-infobereich";

// The icon needs a host that shows it. Without one the library would fall back to an embedded icon that no current
// desktop displays, and the windows hidden to it could never be brought back.
bool status_notifier_host_registered() {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, watcher_name, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (!reply) return false;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  return g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
}

class AppIndicatorTray final : public Tray {
 public:
  explicit AppIndicatorTray(std::string app_id) : app_id_(std::move(app_id)) {}
  ~AppIndicatorTray() override { g_clear_object(&indicator_); }

  rahmen::Status build(const TraySpec& spec) override {
    if (indicator_) return rahmen::Fehler{"exists"};
    if (!status_notifier_host_registered()) return rahmen::Fehler{"no tray host"};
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
  AppIndicator* indicator_ = nullptr;
  std::string id_;
  std::function<void(std::string_view)> on_menu_;
  // Hosts open an indicator's menu on a left click and report no clicks of their own, so nothing calls this yet.
  std::function<void(const IconEvent&)> on_icon_;
};

}  // namespace

std::unique_ptr<Tray> appindicator_tray(std::string app_id) { return std::make_unique<AppIndicatorTray>(std::move(app_id)); }

}  // namespace vk::infobereich
