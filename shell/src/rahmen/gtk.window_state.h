#pragma once
// The window-state keeper on GTK windows: the state file of the application's configuration folder, and each kept
// window's size, position and states carried between the file and the window.

#include <gtk/gtk.h>

#include <string>

#include "rahmen/window_state.h"

namespace vk::rahmen {

class GtkWindowStateKeeper {
 public:
  // Reads the file of `app_id`; a missing or unreadable file keeps nothing.
  void load(const std::string& app_id);
  // Gives a new window the size, position and states kept for `label`.
  void restore(const std::string& label, GtkWindow* window) const;
  // Takes the current size, position and states of `window` as those of `label`.
  void record(const std::string& label, GtkWindow* window);
  // Writes the file; nothing before `load`.
  void save() const;

 private:
  std::string file_;
  WindowStates states_;
};

}  // namespace vk::rahmen
