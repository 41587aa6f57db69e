// The Linux desktop behind the framework interfaces: GtkApplication for the single instance and the event loop,
// WebKitGTK for windows with web views and the local origin, GIO for the opener.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "main/probe.h"
#include "rahmen/application.h"
#include "rahmen/gio.opener.h"
#include "rahmen/gtk.main_thread.h"
#include "rahmen/url.h"
#include "rahmen/window_state.h"

namespace vk::rahmen {

namespace {

// Every handler that build connects gets a pointer to this record as its data, so the record sits
// behind a unique_ptr in windows_ and keeps its address until on_destroy frees it or the host
// ends.
struct Window {
  std::string label;
  std::string start_url;
  GtkWindow* window = nullptr;  // owned by GTK until destroyed
  WebKitWebView* view = nullptr;
  // on_decide_policy asks this filter about each navigation; when it is empty, every navigation
  // that stays in the same window goes ahead.
  std::function<bool(const Navigation&)> allow_navigation;
  // on_load_changed feeds this callback; when it is empty, load events are dropped.
  std::function<void(std::string_view, LoadEvent)> on_load;
};

}  // namespace

// Keeps one Window record per label, all on a single web context that start creates on the first
// build. It serves the local scheme through the asset server, passes page messages to the command
// handler and window events to the event handler. It restores each window's geometry from a state
// file and writes that file back whenever a window is destroyed or the program shuts down.
class WebKitWindowHost final : public WindowHost {
 public:
  WebKitWindowHost(std::string app_id, AssetServer assets, GtkMainThread& main)
      : app_id_(std::move(app_id)), assets_(std::move(assets)), main_(main) {}

  // Handlers whose data is a record are cut off here, before windows_ frees the records, so a
  // signal sent while GTK tears down the widgets later cannot reach a freed record.
  ~WebKitWindowHost() override {
    for (auto& [label, w] : windows_) {
      g_signal_handlers_disconnect_by_data(w->window, w.get());
      g_signal_handlers_disconnect_by_data(w->view, w.get());
    }
  }

  // The one web context: persistent site data under the user's data folder, the local origin registered.
  void start() {
    // build calls start on every window, so this guard turns every call after the first into a
    // no-op.
    if (context_) return;
    // With the application id "x", site data goes to the user data folder under "x/webkit" and the
    // cache to the user cache folder under "x/webkit".
    const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + app_id_ + "/webkit";
    const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + app_id_ + "/webkit";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                     "base-cache-directory", cache_dir.c_str(),
                                                                     nullptr);
    context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    // The context was given the manager as a construct property, so the local reference is
    // released here.
    g_object_unref(data);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Marking the scheme secure and CORS-enabled lets its pages count as a secure origin and take
    // part in cross-origin requests. serve answers every request for it, with this host as data
    // and no destroy notify.
    const std::string scheme(local_scheme);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &WebKitWindowHost::serve, this, nullptr);
    // The second line behind the response policy: a download that starts anyway (a link with a download
    // attribute, say) ends before anything is written.
    g_signal_connect(context_, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download) {
                       webkit_download_cancel(download);
                     }),
                     nullptr);

    // The state file is hidden and sits in the user config folder under the application id, beside
    // nothing else this host writes.
    state_file_ = std::string(g_get_user_config_dir()) + "/" + app_id_ + "/.window-state.json";
    gchar* text = nullptr;
    gsize length = 0;
    // When the file is missing or unreadable, states_ stays as it is, so no window gets saved
    // geometry.
    if (g_file_get_contents(state_file_.c_str(), &text, &length, nullptr)) {
      states_ = parse_window_states(std::string_view(text, length));
      g_free(text);
    }
  }

  // Records every open window and writes the keeper's file; called when a window goes and when the program ends.
  void save_window_states() {
    // state_file_ is set only by start, so a save before the first build writes nothing.
    if (state_file_.empty()) return;
    // Open windows are recorded first, so the file holds their current geometry; a window already
    // closed keeps the entry it had when it went.
    for (const auto& [label, w] : windows_) record_state(*w);
    const std::string text = serialize_window_states(states_);
    gchar* folder = g_path_get_dirname(state_file_.c_str());
    // The folder is created only for the user. A failed creation or write is not reported: the
    // save is best effort.
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    (void)g_file_set_contents(state_file_.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
  }

  Status build(const WindowSpec& spec) override {
    start();
    // Labels are unique: a second build with an existing label fails and leaves the existing
    // window untouched.
    if (windows_.contains(spec.label)) return Fehler{"window exists: " + spec.label};

    auto w = std::make_unique<Window>();
    w->label = spec.label;
    w->start_url = spec.url;
    w->allow_navigation = spec.allow_navigation;
    w->on_load = spec.on_load;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (!spec.init_script.empty()) {
      const std::string local_pages = std::string(local_origin) + "/*";
      const char* allow[] = {local_pages.c_str(), nullptr};
      WebKitUserScript* script =
          webkit_user_script_new(spec.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    // The handler named "vk" answers with a reply. on_message receives the window's record as
    // data, not the host.
    if (spec.commands) {
      webkit_user_content_manager_register_script_message_handler_with_reply(content, "vk", nullptr);
      g_signal_connect(content, "script-message-with-reply-received::vk", G_CALLBACK(&WebKitWindowHost::on_message),
                       w.get());
    }

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef VK_DEV_ORIGINS
    // Development builds only: the inspector's console runs on the local origin with the page's bridge.
    webkit_settings_set_enable_developer_extras(settings, g_getenv("VK_DEVTOOLS") != nullptr);
#endif
    // This works together with on_create and the new-window branch of on_decide_policy, so no page
    // script can open a window.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    // When process_of names a known window, the new view is created as related to that window's
    // view and shares its web process and context. For an unknown label, the view falls back to
    // this host's own context.
    const Window* related = spec.process_of ? find(*spec.process_of) : nullptr;
    auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->view,
                                                        "user-content-manager", content, "settings", settings, nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                        "user-content-manager", content, "settings", settings, nullptr));
    // The view holds what it needs of the content manager and the settings, so the local
    // references go here.
    g_object_unref(content);
    g_object_unref(settings);
    w->view = view;

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    w->window = window;
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, spec.width, spec.height);
    // Only the minimum size is used: the struct starts zeroed, and GDK_HINT_MIN_SIZE limits GTK to
    // reading the two minimum fields.
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (spec.owner) {
      // An owner label that matches no window is not an error; the window is then simply not tied
      // to a parent.
      if (auto owner = windows_.find(*spec.owner); owner != windows_.end()) {
        gtk_window_set_transient_for(window, owner->second->window);
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
      }
    }
    // This runs after the spec's default size is set, so a saved size replaces the size from the
    // spec for windows that keep state.
    restore_state(spec.label, window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // application_ is set by run before the loop starts; windows built without it are not joined
    // to the application.
    if (application_) gtk_window_set_application(window, application_);

    // The record's address is passed as data to each handler. Handlers on the view are
    // disconnected in on_destroy before the record is freed.
    g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitWindowHost::on_decide_policy), w.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(&WebKitWindowHost::on_load_changed), w.get());
#ifdef VK_TEST_HOOKS
    // Tests follow where a page goes, history pushes included.
    g_signal_connect(view, "notify::uri", G_CALLBACK(&WebKitWindowHost::on_uri_changed), w.get());
#endif
    g_signal_connect(view, "create", G_CALLBACK(&WebKitWindowHost::on_create), w.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebKitWindowHost::on_renderer_gone), w.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(&WebKitWindowHost::on_delete), w.get());
    g_signal_connect(window, "destroy", G_CALLBACK(&WebKitWindowHost::on_destroy), w.get());
    g_signal_connect(window, "focus-in-event", G_CALLBACK(&WebKitWindowHost::on_focus_in), w.get());
    g_signal_connect(window, "focus-out-event", G_CALLBACK(&WebKitWindowHost::on_focus_out), w.get());
    g_signal_connect(window, "configure-event", G_CALLBACK(&WebKitWindowHost::on_configure), w.get());

    // Only the view is shown here. The window appears through gtk_window_present when the spec
    // asks for it, or later through show or focus.
    gtk_widget_show(GTK_WIDGET(view));
    // The raw pointer is taken before the move, since w is empty once it has been moved into the
    // map.
    Window* raw = w.get();
    windows_.emplace(spec.label, std::move(w));
    // The load starts only after the record is in windows_, so callbacks that the load triggers
    // can already find the window by its label.
    webkit_web_view_load_uri(view, spec.url.c_str());
    if (spec.visible) gtk_window_present(raw->window);
    return erfolg();
  }

  bool exists(std::string_view label) const override { return find(label) != nullptr; }

  // The labels come out in the map's sorted order.
  std::vector<std::string> labels() const override {
    std::vector<std::string> out;
    for (const auto& [label, w] : windows_) out.push_back(label);
    return out;
  }

  // An unknown label counts as not visible.
  bool is_visible(std::string_view label) const override {
    const Window* w = find(label);
    return w && gtk_widget_get_visible(GTK_WIDGET(w->window));
  }

  // This is empty for an unknown label, and also when the view has no address yet.
  std::optional<std::string> current_uri(std::string_view label) const override {
    const Window* w = find(label);
    if (!w) return std::nullopt;
    const char* uri = webkit_web_view_get_uri(w->view);
    return uri ? std::optional<std::string>(uri) : std::nullopt;
  }

  void show(std::string_view label) override {
    if (Window* w = find(label)) gtk_widget_show(GTK_WIDGET(w->window));
  }
  void hide(std::string_view label) override {
    if (Window* w = find(label)) gtk_widget_hide(GTK_WIDGET(w->window));
  }
  void unminimise(std::string_view label) override {
    if (Window* w = find(label)) gtk_window_deiconify(w->window);
  }
  void focus(std::string_view label) override {
    if (Window* w = find(label)) gtk_window_present(w->window);
  }
  // Destroying the widget fires on_destroy, which removes the record and saves the states.
  void destroy(std::string_view label) override {
    if (Window* w = find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
  }
  void set_title(std::string_view label, std::string_view title) override {
    // The label is copied into a std::string to get the terminating NUL that GTK needs.
    if (Window* w = find(label)) gtk_window_set_title(w->window, std::string(title).c_str());
  }
  void eval_script(std::string_view label, std::string_view script) override {
    if (Window* w = find(label)) {
      // The script is fire-and-forget: no cancellable and no callback are passed, so its result
      // and any error are dropped.
      webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
  }
  void navigate(std::string_view label, std::string_view url) override {
    if (Window* w = find(label)) webkit_web_view_load_uri(w->view, std::string(url).c_str());
  }

  // This returns the URL from the spec, even after the page has moved elsewhere.
  std::optional<std::string> start_uri(std::string_view label) const override {
    const Window* w = find(label);
    return w ? std::optional<std::string>(w->start_url) : std::nullopt;
  }
  // The text is shown as one escaped paragraph: for example "a<b & c" becomes "a&lt;b &amp; c".
  // Quotes are left as they are because the text only ever appears inside element content.
  void show_text(std::string_view label, std::string_view text) override {
    Window* w = find(label);
    if (!w) return;
    std::string html = "<!DOCTYPE html><meta charset=\"utf-8\"><p style=\"font:16px sans-serif;margin:2em\">";
    for (const char c : text) {
      if (c == '<') html += "&lt;";
      else if (c == '>') html += "&gt;";
      else if (c == '&') html += "&amp;";
      else html += c;
    }
    html += "</p>";
    // With about:blank as the base, the page is not on the local origin, so the init script, which
    // is limited to that origin, does not run in it.
    webkit_web_view_load_alternate_html(w->view, html.c_str(), "about:blank", nullptr);
  }

  void set_command_handler(CommandHandler handler) override { commands_ = std::move(handler); }
  void set_event_handler(std::function<bool(const WindowEventInfo&)> handler) override {
    events_ = std::move(handler);
  }

  // run calls this before the loop starts, so the windows that setup builds are joined to the
  // application.
  void set_application(GtkApplication* app) { application_ = app; }

 private:
  // Size, position and the maximised, full-screen and decoration states come back; visibility does not: a
  // window hidden to the tray when the program ended must not make the next start show nothing.
  void restore_state(const std::string& label, GtkWindow* window) {
    // A label for which keeps_state is false is neither restored here nor recorded by
    // record_state.
    if (!keeps_state(label)) return;
    auto it = states_.find(label);
    if (it == states_.end()) return;
    const WindowState& state = it->second;
    gtk_window_set_default_size(window, state.width, state.height);
    // A position is applied only when both coordinates were saved.
    if (state.x && state.y) gtk_window_move(window, *state.x, *state.y);
    gtk_window_set_decorated(window, state.decorated);
    if (state.maximized) gtk_window_maximize(window);
    if (state.fullscreen) gtk_window_fullscreen(window);
  }

  // Reads the live window into its entry in states_. This runs on every configure event, again
  // before a destroy and again for every save.
  void record_state(const Window& w) {
    if (!keeps_state(w.label) || !w.window) return;
    WindowState& state = states_[w.label];
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.window));
    // A window that has no GdkWindow yet reads as neither maximised nor full screen, and its size
    // and position are not taken.
    const GdkWindowState flags = surface ? gdk_window_get_state(surface) : GdkWindowState{};
    state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.visible = gtk_widget_get_visible(GTK_WIDGET(w.window));
    state.decorated = gtk_window_get_decorated(w.window);
    // Geometry is taken only in the normal state, so that a maximised or full-screen size never
    // becomes the size the window restores to.
    if (!state.maximized && !state.fullscreen && surface) {
      int width = 0, height = 0, x = 0, y = 0;
      gtk_window_get_size(w.window, &width, &height);
      gtk_window_get_position(w.window, &x, &y);
      // A size below 100 in either direction is not stored: for example 80×600 leaves the earlier
      // values in place.
      if (width >= 100 && height >= 100) {
        state.width = width;
        state.height = height;
        state.x = x;
        state.y = y;
      }
    }
    // An entry that still has no size of at least 100×100 is removed, so restore_state never
    // applies such a size.
    if (state.width < 100 || state.height < 100) states_.erase(w.label);
  }

  // Returning FALSE lets GTK go on with its own handling of the configure event.
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (auto* self = host_of(w)) self->record_state(*w);
    return FALSE;
  }

  // The key is converted to a std::string before the lookup, so the empty record never comes back
  // for a partial match.
  Window* find(std::string_view label) const {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.get();
  }

  // Any address whose host is not local_host, or that does not parse as a URL, is finished with a
  // not-found error. For a local path, the asset server's body, content type and optional policy
  // are returned with status 200.
  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<WebKitWindowHost*>(data);
    auto url = parse_url(webkit_uri_scheme_request_get_uri(request));
    if (!url || url->host != local_host) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    SchemeResponse answer = self->assets_(url->path);
    // g_bytes_new copies the body, so the response does not depend on how long answer lives.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    if (answer.content_security_policy) {
      soup_message_headers_append(headers, "Content-Security-Policy", answer.content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request now holds the response, so the local references to the response, the stream and
    // the bytes are released here.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Turns a page message of the form {k, c, a} into a CommandMessage for the command handler.
  // Returning TRUE tells WebKit that the reply will be given later through message.reply.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* w = static_cast<Window*>(data);
    auto* self = host_of(w);
    // Without a host, FALSE leaves the message to WebKit unanswered.
    if (!self) return FALSE;

    CommandMessage message;
    message.label = w->label;
    if (const char* uri = webkit_web_view_get_uri(w->view)) message.page_uri = uri;
    if (jsc_value_is_object(value)) {
      char* json = jsc_value_to_json(value, 0);
      // Parsing runs with exceptions switched off: bad JSON gives a value that is not an object,
      // so the message fields stay empty. A value that is not an object at all reaches the handler
      // the same way.
      auto parsed = nlohmann::json::parse(json ? json : "null", nullptr, false);
      g_free(json);
      if (parsed.is_object()) {
        if (auto k = parsed.find("k"); k != parsed.end() && k->is_string()) message.secret = k->get<std::string>();
        if (auto c = parsed.find("c"); c != parsed.end() && c->is_string()) message.command = c->get<std::string>();
        // The arguments are taken as they are, whatever their JSON type.
        if (auto a = parsed.find("a"); a != parsed.end()) message.args = *a;
      }
    }

    // The answer may come from a worker thread; JavaScriptCore values are made on the main thread only.
    webkit_script_message_reply_ref(reply);
    // The context is referenced so that it outlives this signal. deliver releases it together with
    // the reply once the answer has been handed back.
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    GtkMainThread& main = self->main_;
    // main is captured by reference; it is a member of Desktop::Impl, which also holds this host.
    message.reply = Reply([&main, reply, context](std::string envelope) {
      auto deliver = [reply, context, envelope = std::move(envelope)] {
        JSCValue* text = jsc_value_new_string(context, envelope.c_str());
        webkit_script_message_reply_return_value(reply, text);
        g_object_unref(text);
        g_object_unref(context);
        webkit_script_message_reply_unref(reply);
      };
      // On the main thread the answer is delivered at once; any other thread posts it to the main
      // loop.
      if (main.is_current()) {
        deliver();
      } else {
        main.post(std::move(deliver));
      }
    });
    if (self->commands_) {
      self->commands_(std::move(message));
    }
    return TRUE;
  }

  // Response decisions always go to decide_response. Navigations and new-window requests go to the
  // window's filter, and every other decision type is left to WebKit by returning FALSE.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    Navigation navigation;
    navigation.url = webkit_uri_request_get_uri(request);
    navigation.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
    navigation.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // A window without a filter allows every navigation.
    const bool allowed = w->allow_navigation ? w->allow_navigation(navigation) : true;
    // A window is never opened by the page itself: the shell builds its windows in code.
    if (allowed && !navigation.new_window) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // A response that the view would not show, or that asks to be saved, would become a download into the user's
  // folders without a question: no window of the shell downloads anything. Files are written through the save
  // dialog only.
  static void decide_response(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    bool attachment = false;
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
      char* disposition = nullptr;
      // The response counts as an attachment when a Content-Disposition header is present and its
      // type is anything but "inline". For example, "attachment; filename=a.pdf" is ignored, while
      // "inline" is shown if the MIME type is supported.
      attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) && disposition &&
                   g_ascii_strcasecmp(disposition, "inline") != 0;
      g_free(disposition);
    }
    if (!attachment && webkit_response_policy_decision_is_mime_type_supported(decision)) {
      webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else {
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    }
  }

  // The handler is not called from inside this signal; the event is posted to the main loop.
  static void on_renderer_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* w = static_cast<Window*>(data);
    auto* self = host_of(w);
    if (!self || !self->events_) return;
    // Answered after this signal: the handler may load a page, which starts a new web process.
    self->main_.post([self, label = w->label] {
      // By the time the posted event runs, the window may be gone, so its label is looked up again
      // first.
      if (self->find(label) && self->events_) self->events_({label, WindowEvent::renderer_gone});
    });
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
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

#ifdef VK_TEST_HOOKS
  static void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    const char* uri = webkit_web_view_get_uri(view);
    main::probe("address " + static_cast<Window*>(data)->label, uri ? uri : "");
  }
#endif

  // Returning null refuses every view that a page asks WebKit to create.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    auto* self = host_of(w);
    // A true answer from the event handler, for example when a window is hidden to the tray, stops
    // GTK from destroying the window. Without a handler, or with a false answer, the window is
    // destroyed.
    if (self && self->events_) return self->events_({w->label, WindowEvent::close_requested}) ? TRUE : FALSE;
    return FALSE;
  }

  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    // Returning FALSE lets the focus event go on to GTK's own handling.
    if (auto* self = host_of(w); self && self->events_) self->events_({w->label, WindowEvent::focused});
    return FALSE;
  }

  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (auto* self = host_of(w); self && self->events_) self->events_({w->label, WindowEvent::unfocused});
    return FALSE;
  }

  // The order matters here. The state is recorded while the widget still exists, and the record
  // leaves windows_ before the save, so it is not recorded a second time. Listeners hear
  // "destroyed" only after that, and the record itself is freed in an idle callback, after GTK has
  // finished sending this signal.
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    auto* self = host_of(w);
    if (!self) return;
    const std::string label = w->label;
    self->record_state(*w);
    auto node = self->windows_.extract(label);  // the record goes once GTK is done with this signal
    self->save_window_states();
    if (self->events_) self->events_({label, WindowEvent::destroyed});
    if (!node.empty()) {
      Window* rec = node.mapped().release();
      // The view's handlers are cut off so that any signal the view sends while it is torn down
      // cannot reach the record before it is freed.
      g_signal_handlers_disconnect_by_data(rec->view, rec);
      g_idle_add(
          [](gpointer p) -> gboolean {
            delete static_cast<Window*>(p);
            return G_SOURCE_REMOVE;
          },
          rec);
    }
  }

  // Every window record belongs to the one host of the process.
  static WebKitWindowHost* host_of(Window*) { return instance_; }

 public:
  // The Desktop::Impl constructor sets this and its destructor clears it.
  static inline WebKitWindowHost* instance_ = nullptr;

 private:
  std::string app_id_;
  AssetServer assets_;
  GtkMainThread& main_;
  WebKitWebContext* context_ = nullptr;
  GtkApplication* application_ = nullptr;
  // std::less<> allows lookups by std::string_view without building a key.
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::string state_file_;
  WindowStates states_;
  CommandHandler commands_;
  std::function<bool(const WindowEventInfo&)> events_;
};

// Members are initialised in the order they are declared, so app_id and main are ready when
// windows is built from them.
struct Desktop::Impl {
  Impl(std::string id, AssetServer assets) : app_id(std::move(id)), windows(app_id, std::move(assets), main) {
    WebKitWindowHost::instance_ = &windows;
  }
  ~Impl() { WebKitWindowHost::instance_ = nullptr; }

  std::string app_id;
  GtkMainThread main;
  GioOpener opener;
  WebKitWindowHost windows;
  ApplicationCallbacks callbacks;
  // Becomes true once the first local command line has run the setup; it stays false in a process
  // that only handed its command line to another instance.
  bool set_up = false;
};

Desktop::Desktop(std::string app_id, AssetServer assets)
    : impl_(std::make_unique<Impl>(std::move(app_id), std::move(assets))) {}

Desktop::~Desktop() = default;

MainThread& Desktop::main_thread() { return impl_->main; }
WindowHost& Desktop::windows() { return impl_->windows; }
Opener& Desktop::opener() { return impl_->opener; }

// Bytes that do not decode as an image leave the default icon unchanged; GTK keeps its own
// reference to the pixbuf.
void Desktop::set_default_icon(std::string_view png) {
  GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  if (!pixbuf) return;  // no icon is no error
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

int Desktop::run(int argc, char** argv, ApplicationCallbacks callbacks) {
  impl_->callbacks = std::move(callbacks);
  // With G_APPLICATION_HANDLES_COMMAND_LINE, a later start hands its arguments to the running
  // instance, which receives them as a remote command line.
  GtkApplication* app = gtk_application_new(impl_->app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  impl_->main.attach(G_APPLICATION(app));
  impl_->windows.set_application(app);

  g_signal_connect(app, "command-line",
                   G_CALLBACK(+[](GApplication* application, GApplicationCommandLine* line, gpointer data) -> int {
                     auto* impl = static_cast<Impl*>(data);
                     gint count = 0;
                     gchar** args = g_application_command_line_get_arguments(line, &count);
                     std::vector<std::string> list(args, args + count);
                     g_strfreev(args);
                     if (!g_application_command_line_get_is_remote(line) && !impl->set_up) {
                       impl->set_up = true;
                       Status status = impl->callbacks.setup ? impl->callbacks.setup(list) : erfolg();
                       if (!status) {
                         std::fprintf(stderr, "veldaKorrin konnte nicht starten: %s\n", status.error().c_str());
                         std::fflush(stderr);
                         std::abort();
                       }
                       g_application_hold(application);  // windows hidden to the tray keep the program running
                       return 0;
                     }
                     const char* cwd = g_application_command_line_get_cwd(line);
                     if (impl->callbacks.second_instance) impl->callbacks.second_instance(list, cwd ? cwd : "");
                     return 0;
                   }),
                   impl_.get());

  // Saves the window states once more when the application shuts down, so the final geometry of
  // windows that are still open is kept.
  g_signal_connect(app, "shutdown", G_CALLBACK(+[](GApplication*, gpointer data) {
                     static_cast<Impl*>(data)->windows.save_window_states();
                   }),
                   impl_.get());

  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  // Only the first process runs the setup; a later start ends with the status the first one answered.
  const bool primary = impl_->set_up;
  // The main thread is detached from the application before the application is released.
  impl_->main.attach(nullptr);
  g_object_unref(app);
  // The primary instance returns the exit code kept by the main thread; a forwarding start returns
  // the status that g_application_run gave back.
  return primary ? impl_->main.exit_code() : status;
}

}  // namespace vk::rahmen
