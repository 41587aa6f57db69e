/*
 * Keeps window geometry between runs: load reads the JSON state file into a map by window label,
 * restore applies an entry to a new window, record takes a window's current state into the map,
 * and save writes the map back. Only labels accepted by keeps_state are read or written, and save
 * does nothing until load has set the file path.
 */
#include "rahmen/gtk.window_state.h"

namespace vk::rahmen {

void GtkWindowStateKeeper::load(const std::string& app_id) {
  // For app_id "foo" this is "<user config dir>/foo/.window-state.json".
  file_ = std::string(g_get_user_config_dir()) + "/" + app_id + "/.window-state.json";
  g_autofree gchar* text = nullptr;
  gsize length = 0;
  // A missing or unreadable file leaves the map as it was.
  if (g_file_get_contents(file_.c_str(), &text, &length, nullptr)) {
    states_ = parse_window_states(std::string_view(text, length));
  }
}

// Size, position and the maximised, full-screen and decoration states come back; visibility does not: a window
// hidden to the tray when the program ended must not make the next start show nothing.
void GtkWindowStateKeeper::restore(const std::string& label, GtkWindow* window) const {
  if (!keeps_state(label)) return;
  auto it = states_.find(label);
  if (it == states_.end()) return;
  const WindowState& state = it->second;
  // A default size, so it takes effect as the window is first shown rather than resizing it.
  gtk_window_set_default_size(window, state.width, state.height);
  // Moved only when both coordinates were kept.
  if (state.x && state.y) gtk_window_move(window, *state.x, *state.y);
  gtk_window_set_decorated(window, state.decorated);
  if (state.maximized) gtk_window_maximize(window);
  if (state.fullscreen) gtk_window_fullscreen(window);
}

void GtkWindowStateKeeper::record(const std::string& label, GtkWindow* window) {
  if (!keeps_state(label) || !window) return;
  WindowState& state = states_[label];
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // A window not yet realised has no surface and counts as neither maximised nor full-screen.
  const GdkWindowState flags = surface ? gdk_window_get_state(surface) : GdkWindowState{};
  state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  state.decorated = gtk_window_get_decorated(window);
  // A maximised or full-screen size is the screen's, so the last normal size and position stay
  // kept for when the window returns to normal.
  if (!state.maximized && !state.fullscreen && surface) {
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_get_position(window, &x, &y);
    // Sizes under 100 in either direction are not taken.
    if (width >= 100 && height >= 100) {
      state.width = width;
      state.height = height;
      state.x = x;
      state.y = y;
    }
  }
  // An entry whose kept size is still under 100 is dropped rather than written.
  if (state.width < 100 || state.height < 100) states_.erase(label);
}

void GtkWindowStateKeeper::save() const {
  // Empty until load has run.
  if (file_.empty()) return;
  const std::string text = serialize_window_states(states_);
  g_autofree gchar* folder = g_path_get_dirname(file_.c_str());
  // The application's folder may not exist yet; it is created private to the user.
  g_mkdir_with_parents(folder, 0700);
  (void)g_file_set_contents(file_.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace vk::rahmen
