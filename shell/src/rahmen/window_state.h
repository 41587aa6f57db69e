#pragma once
// The window-state keeper's record: size, position, maximised, visible, decorations and full screen of each window,
// kept in ".window-state.json" in the application's configuration folder so that windows reopen where they were.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vk::rahmen {

struct WindowState {
  int width = 0;
  int height = 0;
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

using WindowStates = std::map<std::string, WindowState, std::less<>>;

// The payment window is never remembered.
[[nodiscard]] bool keeps_state(std::string_view label);

// A file that is missing or does not parse counts as empty; entries that do not fit are skipped.
[[nodiscard]] WindowStates parse_window_states(std::string_view text);
[[nodiscard]] std::string serialize_window_states(const WindowStates& states);

}  // namespace vk::rahmen
