#pragma once
// Real pointer and keyboard input through the X server's test extension, as a user's hand would give it: the program
// cannot tell it from a mouse and a keyboard.

#include <optional>
#include <string>

namespace vk::testing {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// The top-left corner, in root coordinates, of the largest viewable top-level window.
std::optional<ScreenPoint> largest_window_origin();
// Moves the pointer to a root position in small steps from where it is.
bool pointer_to(ScreenPoint to, int steps = 1);
// Presses or releases a button of the mouse: 1 the first, 2 the middle, 8 the back button.
bool button(bool down, unsigned int which = 1);
// A click of the first button 300 px right of and below the largest window's corner; false without a window.
bool click_into_window();
// Types ASCII letters, digits and blanks, then optionally Return.
bool type_text(const std::string& text, bool enter = false);
bool press_return();
// Presses and releases one key named as X names its keysym ("Down", "Tab", "Escape", "Menu").
bool press_key(const std::string& name);

}  // namespace vk::testing
