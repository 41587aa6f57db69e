#pragma once
// Windows with web views: a GTK window around a WebKit web view each, all in the one web context.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "rahmen/color_scheme.h"
#include "rahmen/gtk.main_thread.h"
#include "rahmen/gtk.window_state.h"
#include "rahmen/scheme.h"
#include "rahmen/window_host.h"

namespace vk::rahmen {

class WebKitWindowHost final : public WindowHost {
 public:
  WebKitWindowHost(std::string app_id, AssetServer assets, GtkMainThread& main);
  ~WebKitWindowHost() override;
  WebKitWindowHost(const WebKitWindowHost&) = delete;
  WebKitWindowHost& operator=(const WebKitWindowHost&) = delete;

  // The web context and the kept window states; the first window does this if nothing did before.
  void start();
  // Windows built from now on belong to `app`, which runs while any of them is open.
  void set_application(GtkApplication* app) { application_ = app; }
  // Records every open window and writes the state file; called when a window goes and when the program ends.
  void save_window_states();

  Status build(const WindowSpec& spec) override;
  bool exists(std::string_view label) const override { return find(label) != nullptr; }
  std::vector<std::string> labels() const override;
  bool is_visible(std::string_view label) const override;
  std::optional<std::string> current_uri(std::string_view label) const override;
  std::optional<std::string> start_uri(std::string_view label) const override;

  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void minimise(std::string_view label) override;
  void unminimise(std::string_view label) override;
  void focus(std::string_view label) override;
  void destroy(std::string_view label) override;
  void set_title(std::string_view label, std::string_view title) override;
  void eval_script(std::string_view label, std::string_view script) override;
  void navigate(std::string_view label, std::string_view url) override;
  void show_text(std::string_view label, std::string_view text) override;
  void set_colours(std::string_view label, const WindowColours& colours) override;
  bool desktop_prefers_dark() const override;

  void set_command_handler(CommandHandler handler) override { commands_ = std::move(handler); }
  void set_event_handler(std::function<bool(const WindowEventInfo&)> handler) override {
    events_ = std::move(handler);
  }

 private:
  struct Window;
  [[nodiscard]] Window* find(std::string_view label) const;
  void disconnect(Window& w);
  void apply_colours(Window& w, const WindowColours& colours);
  static void paint_surface(Window& w);
  // The desktop's theme as it was before the shell set a variant, read once.
  const DesktopTheme& desktop() const;
  // The variant of GTK's widgets (menus, pop-ups) and of the pages' colour scheme, for every window.
  void use_variant(bool dark);

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                                 gpointer data);
#ifdef VK_TEST_HOOKS
  static void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data);
#endif
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  static void on_realize(GtkWidget*, gpointer data);
  static void on_look(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer data);
  static void on_renderer_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);

  std::string app_id_;
  AssetServer assets_;  // the local scheme's, for as long as the web context lives
  GtkMainThread& main_;
  WebKitWebContext* context_ = nullptr;  // owned
  GtkApplication* application_ = nullptr;
  GtkWindowStateKeeper states_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  CommandHandler commands_;
  std::function<bool(const WindowEventInfo&)> events_;
  mutable std::optional<DesktopTheme> desktop_;
};

}  // namespace vk::rahmen
