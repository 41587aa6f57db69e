#pragma once
// The program's windows as the X server sees them: found by title, and closed the way a window manager's close
// button closes them.

#include <chrono>
#include <optional>
#include <string>

namespace vk::testing {

struct XWindow {
  unsigned long id = 0;
  std::string title;
  int width = 0;
  int height = 0;
  std::string owner_title;  // the title of the window it is transient for; empty when none
};

// Waits until a top-level window with exactly this title exists on $DISPLAY.
std::optional<XWindow> wait_for_window(const std::string& title, std::chrono::milliseconds limit);
// Whether a top-level window with this title exists now.
bool window_exists(const std::string& title);
// Sends the window the WM_DELETE_WINDOW request of the desktop's close button.
bool request_close(unsigned long id);

// A small window of the test's own that holds the input focus while it lives, as another program the member
// switched to would.
class FocusThief {
 public:
  FocusThief();
  ~FocusThief();
  FocusThief(const FocusThief&) = delete;
  FocusThief& operator=(const FocusThief&) = delete;
  // Takes the input focus (again); false without a display.
  bool take();

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace vk::testing
