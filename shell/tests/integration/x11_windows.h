#pragma once
// The program's windows as the X server sees them: found by title, and closed the way a window manager's close
// button closes them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vk::testing {

struct XWindow {
  unsigned long id = 0;
  std::string title;
  int width = 0;
  int height = 0;
  std::string owner_title;  // the title of the window it is transient for; empty when none
  std::string wm_instance;  // WM_CLASS: the instance name, then the class
  std::string wm_class;
};

// Waits until a top-level window with exactly this title exists on $DISPLAY.
std::optional<XWindow> wait_for_window(const std::string& title, std::chrono::milliseconds limit);
// Whether a top-level window with this title exists now.
bool window_exists(const std::string& title);
// How many top-level windows with this title are shown now.
int count_windows(const std::string& title);
// Sends the window the WM_DELETE_WINDOW request of the desktop's close button.
bool request_close(unsigned long id);
// Gives the window a new size, as a member dragging its edge would; without a window manager the X server applies
// it at once.
bool resize_window(unsigned long id, int width, int height);

// The part of a window manager that minimises: it hears the requests that programs send to the root window to
// minimise one of their windows (ICCCM's WM_CHANGE_STATE to IconicState) and takes each such window off the
// screen, as a desktop's window manager does. Xvfb has no window manager of its own.
class Minimiser {
 public:
  Minimiser();
  ~Minimiser();
  Minimiser(const Minimiser&) = delete;
  Minimiser& operator=(const Minimiser&) = delete;
  // The first window minimised so far, or the next one within `limit`.
  std::optional<unsigned long> wait_for_minimised(std::chrono::milliseconds limit);

 private:
  void run();
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<unsigned long> minimised_;
};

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
