/*
 * Gives the program pointer and key input through the X server's test extension. Each public
 * function opens its own display connection and closes it on return, so calls share no state and
 * may come in any order. Every faked event is flushed at once and followed by a short pause. The
 * pointer's target comes from the largest viewable child of the root window.
 */
#include "integration/x11_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace vk::testing {

namespace {

using Display_ = std::unique_ptr<Display, int (*)(Display*)>;

Display_ open_display() { return Display_(XOpenDisplay(nullptr), XCloseDisplay); }

// The 15 ms between events lets the server and the program handle one before the next arrives.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(15)); }

bool key(Display* display, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  // Keycode 0 means no key of the current map gives this keysym, so nothing is sent and the caller
  // learns the text cannot be typed.
  if (code == 0) return false;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XFlush(display);
  pause();
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
  pause();
  return true;
}

}  // namespace

std::optional<ScreenPoint> largest_window_origin() {
  auto display = open_display();
  if (!display) return std::nullopt;
  Window root = DefaultRootWindow(display.get()), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display.get(), root, &root, &parent, &children, &count)) return std::nullopt;
  std::vector<Window> windows(children, children + count);
  if (children) XFree(children);
  std::optional<ScreenPoint> best;
  long best_area = 0;
  for (Window window : windows) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display.get(), window, &a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
    const long area = static_cast<long>(a.width) * a.height;
    // Only a strictly larger area replaces the best, so of two equal windows the one XQueryTree
    // lists first, the lower in stacking order, wins.
    if (area <= best_area) continue;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display.get(), window, root, 0, 0, &x, &y, &child);
    best = ScreenPoint{x, y};
    best_area = area;
  }
  return best;
}

bool pointer_to(ScreenPoint to, int steps) {
  auto display = open_display();
  if (!display) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor)) return false;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(display.get(), DefaultRootWindow(display.get()), &root, &child, &rx, &ry, &wx, &wy, &mask);
  for (int i = 1; i <= steps; ++i) {
    // Each step covers i/steps of the way with integer division, and the last lands exactly on the
    // target: from x 100 to 400 in 3 steps the pointer visits 200, 300 and 400; screen -1 means
    // the current screen.
    XTestFakeMotionEvent(display.get(), -1, rx + (to.x - rx) * i / steps, ry + (to.y - ry) * i / steps, CurrentTime);
    XFlush(display.get());
    pause();
  }
  return true;
}

bool button(bool down, unsigned int which) {
  auto display = open_display();
  if (!display) return false;
  XTestFakeButtonEvent(display.get(), which, down ? True : False, CurrentTime);
  XFlush(display.get());
  pause();
  return true;
}

bool click_into_window() {
  const auto window = largest_window_origin();
  // Short-circuiting sends the release only after the move and the press succeeded.
  return window && pointer_to({window->x + 300, window->y + 300}, 3) && button(true) && button(false);
}

bool type_text(const std::string& text, bool enter) {
  auto display = open_display();
  if (!display) return false;
  for (char c : text) {
    // Letters, digits and the blank are keysyms of their own code.
    if (!key(display.get(), static_cast<KeySym>(static_cast<unsigned char>(c)))) return false;
  }
  return !enter || key(display.get(), XK_Return);
}

bool press_return() { return type_text("", true); }

bool press_key(const std::string& name) {
  auto display = open_display();
  const KeySym sym = XStringToKeysym(name.c_str());
  // An unknown name gives NoSymbol and a false result without any event.
  return display && sym != NoSymbol && key(display.get(), sym);
}

}  // namespace vk::testing
