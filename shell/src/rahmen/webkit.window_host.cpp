/*
 * Builds and runs the shell's GTK windows, each holding one WebKit web view and keyed by its
 * label. build fills one Window record per window with its widgets and callbacks, connects every
 * signal with that record as data, stores it in windows_ and then loads the start address; the
 * static handlers reach the host back through the record. The web context and the saved window
 * states are made by start on the first build. A window goes away through GTK's destroy signal:
 * on_destroy takes the record out of windows_ at once, cuts its view handlers and frees it from an
 * idle callback. Colours and the dark variant go through apply_colours, which restyles the window,
 * the fallback text and the view's background.
 */
#include "rahmen/webkit.window_host.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "kern/probe.h"
#include "rahmen/color_scheme.h"
#include "rahmen/rendering.h"
#include "rahmen/webkit.navigation_policy.h"
#include "rahmen/webkit.script_messages.h"
#include "rahmen/webkit.web_context.h"

namespace vk::rahmen {

namespace {

// The script world of the command handler and its relay, and of the look's watcher; the page's own scripts run in
// another.
constexpr const char* bridge_world = "veldakorrin-bridge";
// Handler name the look watcher posts to; the same string builds the signal detail and the call in
// the wrapped script.
constexpr const char* look_handler = "vkLook";

// The window and its text in the given colours; the view's own background is set beside it. A provider of a widget
// styles that widget alone, so the window and the text each get it.
std::string colours_css(const WindowColours& colours) {
  // For background "#222" and empty text this gives only "window { background-color: #222; }\n";
  // with both colours empty it gives an empty string.
  std::string css;
  if (!colours.background.empty()) css += "window { background-color: " + colours.background + "; }\n";
  if (!colours.text.empty()) css += "window, label { color: " + colours.text + "; }\n";
  return css;
}

}  // namespace

// One window's record. The signal handlers get it as their data and reach the host through it.
struct WebKitWindowHost::Window {
  // Set by build; every static handler reaches the host's callbacks, main thread and maps through
  // this pointer.
  WebKitWindowHost* host = nullptr;
  std::string label;
  std::string start_url;
  GtkWindow* window = nullptr;  // owned by GTK until destroyed
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;  // the view's
  GtkStack* pages = nullptr;                     // the view, and the text shown in its place
  GtkLabel* text = nullptr;                      // made the first time a text is shown
  std::function<bool(const Navigation&)> allow_navigation;
  std::function<bool(std::string_view)> take_top_page;
  std::function<void(std::string_view, LoadEvent)> on_load;
  std::function<void(std::string_view)> on_look;
  std::function<std::string(EditAction)> edit_label;
  GtkCssProvider* style = nullptr;  // owned: the window's colours
  // White until apply_colours parses a given background; has_background says whether one was
  // parsed.
  GdkRGBA background{1, 1, 1, 1};
  bool has_background = false;
  // The address of the window's own load until its navigation is decided, as given and as WebKit writes it.
  std::optional<std::pair<std::string, std::string>> own_load;

  // The address is recorded before the load starts, so that the policy decision for this load can
  // match it and mark the navigation as the shell's own.
  void load(const std::string& url) {
    own_load.emplace(url, url);
    webkit_web_view_load_uri(view, url.c_str());
    // WebKit's decision carries the address in WebKit's own form, which the view shows from now on.
    const char* pending = webkit_web_view_get_uri(view);
    // own_load is checked again because a policy decision taken during the call may already have
    // consumed it.
    if (own_load && pending) own_load->second = pending;
  }
  // A match on either the given or WebKit's form clears the record, so each own load is recognised
  // once and a later navigation to the same address counts as the page's.
  bool take_own_load(std::string_view url) {
    if (!own_load || (url != own_load->first && url != own_load->second)) return false;
    own_load.reset();
    return true;
  }
};

// No web context is made here; start makes it on the first build.
WebKitWindowHost::WebKitWindowHost(std::string app_id, AssetServer assets, GtkMainThread& main)
    : app_id_(std::move(app_id)), assets_(std::move(assets)), main_(main) {}

// Handlers are cut before the records go with windows_, so no later signal reaches a freed record.
// Each style provider is released here by hand because Window has no destructor of its own.
WebKitWindowHost::~WebKitWindowHost() {
  for (auto& [label, w] : windows_) {
    g_signal_handlers_disconnect_by_data(w->window, w.get());
    disconnect(*w);
    g_clear_object(&w->style);
  }
  g_clear_object(&context_);
}

// Only the view's and content manager's handlers are cut. The GTK window's handlers stay, so
// on_destroy, which calls this from inside the window's destroy signal, is not disconnected from
// itself.
void WebKitWindowHost::disconnect(Window& w) {
  g_signal_handlers_disconnect_by_data(w.view, &w);
  g_signal_handlers_disconnect_by_data(w.content, &w);
}

// The context_ check makes every call after the first return at once, so build calls it each time.
void WebKitWindowHost::start() {
  if (context_) return;
  context_ = make_web_context(app_id_, assets_);
  states_.load(app_id_);
}

// Records the geometry of every open window, then writes all states.
void WebKitWindowHost::save_window_states() {
  for (const auto& [label, w] : windows_) states_.record(label, w->window);
  states_.save();
}

// A label already in use gives a Fehler and builds nothing. Otherwise the window is made, stored,
// loaded and, when spec.visible is set, presented.
Status WebKitWindowHost::build(const WindowSpec& spec) {
  start();
  if (windows_.contains(spec.label)) return Fehler{"window exists: " + spec.label};

  auto w = std::make_unique<Window>();
  w->host = this;
  w->label = spec.label;
  w->start_url = spec.url;
  w->allow_navigation = spec.allow_navigation;
  w->take_top_page = spec.take_top_page;
  w->on_load = spec.on_load;
  w->on_look = spec.on_look;
  w->edit_label = spec.edit_label;

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  // Match pattern limiting every user script below to pages under the local origin.
  const std::string local_pages = std::string(local_origin) + "/*";
  // Null-terminated, as WebKit's allow lists expect.
  const char* local_only[] = {local_pages.c_str(), nullptr};
  // Runs in the page's own world, in the top frame only, before the document's scripts.
  if (!spec.init_script.empty()) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(spec.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, local_only, nullptr);
    webkit_user_content_manager_add_script(content, script);
  }
  if (spec.commands) {
    // Registered in a world of its own: a handler of the page's world would be visible to every frame, and what a
    // frame posts there is serialized by the web process whatever its shape.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "vk", bridge_world);
    // The record as data ties each command to this window's label and view.
    g_signal_connect(content, "script-message-with-reply-received::vk", G_CALLBACK(&WebKitWindowHost::on_message),
                     w.get());
    g_autoptr(WebKitUserScript) relay = webkit_user_script_new_for_world(
        spec.command_relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        bridge_world, local_only, nullptr);
    webkit_user_content_manager_add_script(content, relay);
  }
  // Needs both a watcher script and a callback; with either missing, no handler is registered.
  if (!spec.look_watch.empty() && spec.on_look) {
    // In the shell's world and the top frame alone: what the page's scripts or a frame post never arrives here.
    webkit_user_content_manager_register_script_message_handler_in_world(content, look_handler, bridge_world);
    g_signal_connect(content, (std::string("script-message-received::") + look_handler).c_str(),
                     G_CALLBACK(&WebKitWindowHost::on_look), w.get());
    // The watcher body becomes a function given a report callback that posts String(answer) to
    // vkLook, so report(1) arrives as the text "1" and on_look, which takes only strings, accepts
    // it.
    const std::string watch = "(function (report) {\n" + spec.look_watch +
                              "\n})(function (answer) { window.webkit.messageHandlers." + look_handler +
                              ".postMessage(String(answer)); });";
    g_autoptr(WebKitUserScript) watcher = webkit_user_script_new_for_world(
        watch.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world,
        local_only, nullptr);
    webkit_user_content_manager_add_script(content, watcher);
  }
  // Kept unowned: the autoptr drops build's reference when build returns, and the view made below
  // holds the one that stays.
  w->content = content;

  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  // A GPU draws the pages where there is one; without one acceleration would only be the software rasteriser.
  webkit_settings_set_hardware_acceleration_policy(settings, draws_in_software_here()
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
#ifdef VK_DEV_ORIGINS
  // Development builds only: the inspector's console runs on the local origin with the page's bridge.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("VK_DEVTOOLS") != nullptr);
#endif
  // Pages cannot open windows without a gesture either; decide_policy refuses every new-window
  // navigation that remains.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  // A related view shares the other view's web process and context, so web-context is passed only
  // when there is none. A process_of label that names no window falls back to a view in context_.
  const Window* related = spec.process_of ? find(*spec.process_of) : nullptr;
  auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->view,
                                                      "user-content-manager", content, "settings", settings, nullptr)
                                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                      "user-content-manager", content, "settings", settings, nullptr));
  w->view = view;

  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  w->window = window;
  // The provider must be attached before apply_colours, which loads CSS into it.
  w->style = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(w->style),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  apply_colours(*w, spec.colours);
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  // Zeroed so that only the minimum size, selected by GDK_HINT_MIN_SIZE, is applied.
  GdkGeometry hints{};
  hints.min_width = spec.min_width;
  hints.min_height = spec.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // An owner label that names no window is skipped silently; the window then has no parent.
  if (spec.owner) {
    if (Window* owner = find(*spec.owner)) {
      gtk_window_set_transient_for(window, owner->window);
      gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    }
  }
  // After the default size, so a saved geometry overrides it.
  states_.restore(spec.label, window);
  // The view sits under "seite"; show_text adds a "text" child later, and navigate switches back
  // to "seite".
  w->pages = GTK_STACK(gtk_stack_new());
  gtk_stack_add_named(w->pages, GTK_WIDGET(view), "seite");
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->pages));
  if (application_) gtk_window_set_application(window, application_);

  // Every handler gets the Window record as data; moving the unique_ptr into windows_ does not
  // move the record, so the pointer stays valid until on_destroy frees it.
  g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitWindowHost::on_decide_policy), w.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(&WebKitWindowHost::on_load_changed), w.get());
  // Only the top frame's failed loads are reported.
  if (spec.take_top_page) g_signal_connect(view, "load-failed", G_CALLBACK(&WebKitWindowHost::on_load_failed), w.get());
#ifdef VK_TEST_HOOKS
  // Tests follow where a page goes, history pushes included.
  g_signal_connect(view, "notify::uri", G_CALLBACK(&WebKitWindowHost::on_uri_changed), w.get());
#endif
  g_signal_connect(view, "create", G_CALLBACK(&WebKitWindowHost::on_create), w.get());
  if (spec.edit_label) g_signal_connect(view, "context-menu", G_CALLBACK(&WebKitWindowHost::on_context_menu), w.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebKitWindowHost::on_renderer_gone), w.get());
  g_signal_connect(window, "delete-event", G_CALLBACK(&WebKitWindowHost::on_delete), w.get());
  g_signal_connect(window, "destroy", G_CALLBACK(&WebKitWindowHost::on_destroy), w.get());
  g_signal_connect(window, "focus-in-event", G_CALLBACK(&WebKitWindowHost::on_focus_in), w.get());
  g_signal_connect(window, "focus-out-event", G_CALLBACK(&WebKitWindowHost::on_focus_out), w.get());
  g_signal_connect(window, "configure-event", G_CALLBACK(&WebKitWindowHost::on_configure), w.get());
  g_signal_connect(window, "realize", G_CALLBACK(&WebKitWindowHost::on_realize), w.get());

  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(w->pages));
  // Taken before the move, because w is empty afterwards.
  Window* raw = w.get();
  windows_.emplace(spec.label, std::move(w));
  // Loaded only once the record is in windows_, so anything the load triggers can find the window
  // by its label.
  raw->load(spec.url);
  if (spec.visible) gtk_window_present(raw->window);
  return erfolg();
}

std::vector<std::string> WebKitWindowHost::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

// False for an unknown label.
bool WebKitWindowHost::is_visible(std::string_view label) const {
  const Window* w = find(label);
  return w && gtk_widget_get_visible(GTK_WIDGET(w->window));
}

// Empty for an unknown label, and when the view has no address yet.
std::optional<std::string> WebKitWindowHost::current_uri(std::string_view label) const {
  const Window* w = find(label);
  if (!w) return std::nullopt;
  const char* uri = webkit_web_view_get_uri(w->view);
  return uri ? std::optional<std::string>(uri) : std::nullopt;
}

// The address build was given, not the current one.
std::optional<std::string> WebKitWindowHost::start_uri(std::string_view label) const {
  const Window* w = find(label);
  return w ? std::optional<std::string>(w->start_url) : std::nullopt;
}

void WebKitWindowHost::show(std::string_view label) {
  if (Window* w = find(label)) gtk_widget_show(GTK_WIDGET(w->window));
}

void WebKitWindowHost::hide(std::string_view label) {
  if (Window* w = find(label)) gtk_widget_hide(GTK_WIDGET(w->window));
}

void WebKitWindowHost::minimise(std::string_view label) {
  if (Window* w = find(label)) gtk_window_iconify(w->window);
}

void WebKitWindowHost::unminimise(std::string_view label) {
  if (Window* w = find(label)) gtk_window_deiconify(w->window);
}

void WebKitWindowHost::focus(std::string_view label) {
  if (Window* w = find(label)) gtk_window_present(w->window);
}

// Removal of the record follows through on_destroy; an unknown label does nothing.
void WebKitWindowHost::destroy(std::string_view label) {
  if (Window* w = find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
}

void WebKitWindowHost::set_title(std::string_view label, std::string_view title) {
  if (Window* w = find(label)) gtk_window_set_title(w->window, std::string(title).c_str());
}

// The script is passed with its length, so it needs no terminating NUL; with no callback, its
// result and any error are dropped.
void WebKitWindowHost::eval_script(std::string_view label, std::string_view script) {
  if (Window* w = find(label)) {
    webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

// Brings the view back in front of any text shown, and records the address as the window's own
// load.
void WebKitWindowHost::navigate(std::string_view label, std::string_view url) {
  if (Window* w = find(label)) {
    gtk_stack_set_visible_child_name(w->pages, "seite");
    w->load(std::string(url));
  }
}

void WebKitWindowHost::set_colours(std::string_view label, const WindowColours& colours) {
  if (Window* w = find(label)) apply_colours(*w, colours);
}

// The CSS replaces what the provider held. has_background is false when no colour is given or it
// does not parse, so paint_surface then leaves the display's fill alone, while the view still gets
// white.
void WebKitWindowHost::apply_colours(Window& w, const WindowColours& colours) {
  const std::string css = colours_css(colours);
  gtk_css_provider_load_from_data(w.style, css.c_str(), static_cast<gssize>(css.size()), nullptr);
  w.background = GdkRGBA{1, 1, 1, 1};  // WebKit's own
  w.has_background = !colours.background.empty() && gdk_rgba_parse(&w.background, colours.background.c_str());
  // Also what a frame of another colour scheme than its page is drawn on.
  webkit_web_view_set_background_color(w.view, &w.background);
  paint_surface(w);
  // An absent dark flag leaves the desktop variant as it is.
  if (colours.dark) use_variant(*colours.dark);
}

// A window has no GdkWindow before it is realized; on_realize repeats this once it has one.
void WebKitWindowHost::paint_surface(Window& w) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (!surface || !w.has_background) return;
  // The display fills a newly mapped window with this before the toolkit has drawn anything into it.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(surface, &w.background);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Paints the surface as soon as it exists, before anything is drawn into it.
void WebKitWindowHost::on_realize(GtkWidget*, gpointer data) { paint_surface(*static_cast<Window*>(data)); }

// Read from the GTK settings and the environment once and cached in desktop_. The first call must
// come before use_variant changes those settings, or the cached theme would record the shell's own
// change.
const DesktopTheme& WebKitWindowHost::desktop() const {
  if (desktop_) return *desktop_;
  ColorSchemeFacts facts;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gboolean prefer_dark = FALSE;
    g_autofree gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
    facts.prefer_dark_theme = prefer_dark != FALSE;
    if (theme_name) facts.theme_name = theme_name;
  }
  facts.theme_env = theme_variable_at_start();
  desktop_ = desktop_theme(facts);
  return *desktop_;
}

bool WebKitWindowHost::desktop_prefers_dark() const { return desktop().dark; }

// Puts back the desktop's starting theme name, then sets the dark preference; with no default
// settings nothing changes.
void WebKitWindowHost::use_variant(bool dark) {
  const DesktopTheme& theme = desktop();  // before the first change
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gboolean prefer_dark = FALSE;
  g_autofree gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  // Each change restyles every widget, and WebKit tells every page: only what differs is set.
  if (!theme.name.empty() && theme.name != (name ? name : "")) {
    g_object_set(settings, "gtk-theme-name", theme.name.c_str(), nullptr);
  }
  if ((prefer_dark != FALSE) != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

// Anything other than a string, or a window without a callback, is ignored.
void WebKitWindowHost::on_look(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* w = static_cast<Window*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value) || !w->on_look) return;
  g_autofree gchar* answer = jsc_value_to_string(value);
  if (answer) w->on_look(answer);
}

// Returning FALSE lets WebKit go on and show the menu with the relabelled items.
gboolean WebKitWindowHost::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                           gpointer data) {
  auto* w = static_cast<Window*>(data);
  constexpr std::pair<WebKitContextMenuAction, EditAction> named[] = {
      {WEBKIT_CONTEXT_MENU_ACTION_CUT, EditAction::cut},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY, EditAction::copy},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE, EditAction::paste},
      {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, EditAction::select_all},
  };
  // Read once: each replacement removes one item and inserts one at the same position, so the
  // count and the positions stay the same.
  const guint count = webkit_context_menu_get_n_items(menu);
  for (guint at = 0; at < count; ++at) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, at);
    const auto action = webkit_context_menu_item_get_stock_action(item);
    const auto* found = std::ranges::find(named, action, &std::pair<WebKitContextMenuAction, EditAction>::first);
    if (found == std::end(named)) continue;
    // An empty label keeps WebKit's own item.
    const std::string label = w->edit_label(found->second);
    if (label.empty()) continue;
    // The same stock action does the same thing, only its label is the shell's.
    webkit_context_menu_remove(menu, item);
    webkit_context_menu_insert(menu, webkit_context_menu_item_new_from_stock_action_with_label(action, label.c_str()),
                               static_cast<gint>(at));
  }
  return FALSE;
}

// An unknown label does nothing. The label widget is made on the first call; later calls only
// change its text.
void WebKitWindowHost::show_text(std::string_view label, std::string_view text) {
  Window* w = find(label);
  if (!w) return;
  // A label of the window, not a page: it shows also where no web process can start.
  if (!w->text) {
    w->text = GTK_LABEL(gtk_label_new(nullptr));
    // The window's provider is attached here too, because it styles only the widget it is attached
    // to; colours_css's "label" rule then colours this text.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(w->text)), GTK_STYLE_PROVIDER(w->style),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_label_set_line_wrap(w->text, TRUE);
    gtk_label_set_selectable(w->text, TRUE);
    gtk_label_set_xalign(w->text, 0.0f);
    gtk_label_set_yalign(w->text, 0.0f);
    gtk_widget_set_margin_start(GTK_WIDGET(w->text), 32);
    gtk_widget_set_margin_end(GTK_WIDGET(w->text), 32);
    gtk_widget_set_margin_top(GTK_WIDGET(w->text), 32);
    gtk_widget_set_margin_bottom(GTK_WIDGET(w->text), 32);
    gtk_stack_add_named(w->pages, GTK_WIDGET(w->text), "text");
    gtk_widget_show(GTK_WIDGET(w->text));
  }
  gtk_label_set_text(w->text, std::string(text).c_str());
  gtk_stack_set_visible_child_name(w->pages, "text");
  kern::probe("text-shown", w->label);
}

// Returns null for a label with no window.
WebKitWindowHost::Window* WebKitWindowHost::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// TRUE tells WebKit the message is handled; the reply travels inside the message and is answered
// later, possibly from another thread.
gboolean WebKitWindowHost::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data) {
  auto* w = static_cast<Window*>(data);
  WebKitWindowHost& host = *w->host;
  CommandMessage message = command_from_script_message(w->label, w->view, value, reply, host.main_);
  if (host.commands_) host.commands_(std::move(message));
  return TRUE;
}

// An empty shown address is used while the view has none; own_load forwards to the record, so a
// matching navigation consumes it.
gboolean WebKitWindowHost::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const auto own_load = [w](std::string_view url) { return w->take_own_load(url); };
  const char* shown = webkit_web_view_get_uri(view);
  return decide_policy(decision, type, shown ? shown : "", w->allow_navigation, own_load, w->take_top_page) ? TRUE
                                                                                                         : FALSE;
}

// A single load can report started up to three times, at start, redirect and commit, so a caller
// must allow repeats.
void WebKitWindowHost::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (!w->on_load) return;
  const char* uri = webkit_web_view_get_uri(view);
  // At "started" WebKitGTK still shows the previous address for navigations a page starts itself; the new one
  // appears with the redirect or the commit, so those report the start as well.
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED || event == WEBKIT_LOAD_COMMITTED) {
    w->on_load(uri ? uri : "", LoadEvent::started);
  }
  if (event == WEBKIT_LOAD_FINISHED) w->on_load(uri ? uri : "", LoadEvent::finished);
}

// TRUE when take_top_page takes the failed address, which stops WebKit showing its own error page;
// windows without take_top_page never connect this.
gboolean WebKitWindowHost::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                                          gpointer data) {
  auto* w = static_cast<Window*>(data);
  return w->take_top_page && failing_uri && w->take_top_page(failing_uri) ? TRUE : FALSE;
}

#ifdef VK_TEST_HOOKS
void WebKitWindowHost::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  const char* uri = webkit_web_view_get_uri(view);
  kern::probe("address " + static_cast<Window*>(data)->label, uri ? uri : "");
}
#endif

// The label is copied and looked up again when the task runs, because the window may have been
// destroyed in the meantime.
void WebKitWindowHost::on_renderer_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* w = static_cast<Window*>(data);
  WebKitWindowHost* host = w->host;
  if (!host->events_) return;
  // Answered after this signal: the handler may load a page, which starts a new web process.
  host->main_.post([host, label = w->label] {
    if (host->find(label) && host->events_) host->events_({label, WindowEvent::renderer_gone});
  });
}

// TRUE keeps the window open; without an events callback, or when it answers false, GTK goes on to
// destroy the window.
gboolean WebKitWindowHost::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const auto& events = w->host->events_;
  return events && events({w->label, WindowEvent::close_requested}) ? TRUE : FALSE;
}

// FALSE lets GTK go on handling the event.
gboolean WebKitWindowHost::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (const auto& events = w->host->events_) events({w->label, WindowEvent::focused});
  return FALSE;
}

gboolean WebKitWindowHost::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (const auto& events = w->host->events_) events({w->label, WindowEvent::unfocused});
  return FALSE;
}

// Records on every move or resize; the states reach disk only through save_window_states, which
// on_destroy calls.
gboolean WebKitWindowHost::on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->host->states_.record(w->label, w->window);
  return FALSE;
}

// The state is recorded while the widget still exists and the record is taken out of windows_
// before anything else, so the save and the destroyed event see the window already gone.
void WebKitWindowHost::on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  WebKitWindowHost& host = *w->host;
  const std::string label = w->label;
  host.states_.record(label, w->window);
  auto node = host.windows_.extract(label);  // the record goes once GTK is done with this signal
  // Saves the remaining windows together with the state just recorded for this one.
  host.save_window_states();
  if (host.events_) host.events_({label, WindowEvent::destroyed});
  if (!node.empty()) {
    // Ownership passes to the idle callback.
    Window* record = node.mapped().release();
    host.disconnect(*record);
    // Freed only after this signal returns, since GTK and the handlers still use the record until
    // then.
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* record = static_cast<Window*>(p);
          g_clear_object(&record->style);
          delete record;
          return G_SOURCE_REMOVE;
        },
        record);
  }
}

}  // namespace vk::rahmen
