/*
 * Finds, counts, closes, resizes, minimises and takes focus from top-level windows on the X
 * display, standing in for a window manager. The free functions each open and close their own
 * connection and look at the root window's children by their UTF-8 title. Minimiser runs its own
 * connection on a thread from construction to destruction and hands minimised ids to waiters under
 * a mutex. FocusThief keeps one connection and a small window of its own for its whole life.
 */
#include "integration/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <memory>
#include <thread>
#include <vector>

namespace vk::testing {

namespace {

using Display_ = std::unique_ptr<Display, int (*)(Display*)>;

// A window may go away between listing it and reading it (the sign-in window does): that is no reason to end the
// test process, which is what Xlib's default handler does.
int ignore_error(Display*, XErrorEvent*) { return 0; }

Display_ open_display() {
  // Set before every connection, since the handler is global to the process.
  XSetErrorHandler(&ignore_error);
  return Display_(XOpenDisplay(nullptr), XCloseDisplay);
}

std::string title_of(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The UTF-8 title is read, up to 1024 32-bit units; a window without one gets an empty title.
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

// Without a window manager the toplevels are the root window's children.
std::optional<XWindow> find(Display* display, const std::string& wanted) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return std::nullopt;
  std::vector<Window> windows(children, children + count);
  if (children) XFree(children);
  for (Window window : windows) {
    // The first viewable window with exactly the title wins; a hidden window of the same title is
    // passed over.
    if (title_of(display, window) != wanted) continue;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) continue;
    XWindow found{window, wanted, attributes.width, attributes.height, {}, {}, {}};
    Window owner = 0;
    // A zero owner means no transient-for hint, and owner_title stays empty.
    if (XGetTransientForHint(display, window, &owner) && owner != 0) found.owner_title = title_of(display, owner);
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
      if (hint.res_name) found.wm_instance = hint.res_name;
      if (hint.res_class) found.wm_class = hint.res_class;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<XWindow> wait_for_window(const std::string& title, std::chrono::milliseconds limit) {
  auto display = open_display();
  if (!display) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The search runs at least once, even with a zero limit, and again every 50 ms until the
    // steady-clock deadline.
    if (auto found = find(display.get(), title)) return found;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool window_exists(const std::string& title) {
  auto display = open_display();
  return display && find(display.get(), title).has_value();
}

int count_windows(const std::string& wanted) {
  auto display = open_display();
  if (!display) return 0;
  Window root = DefaultRootWindow(display.get()), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display.get(), root, &root, &parent, &children, &count)) return 0;
  std::vector<Window> windows(children, children + count);
  if (children) XFree(children);
  int shown = 0;
  // Unlike find, every viewable match counts, so two shown windows of one title give 2.
  for (Window window : windows) {
    XWindowAttributes attributes{};
    if (title_of(display.get(), window) == wanted && XGetWindowAttributes(display.get(), window, &attributes) &&
        attributes.map_state == IsViewable) {
      ++shown;
    }
  }
  return shown;
}

// The thread starts at construction and does its own X work on its own connection, apart from the
// test's.
Minimiser::Minimiser() { thread_ = std::thread([this] { run(); }); }

Minimiser::~Minimiser() {
  // run checks the flag at least every 50 ms, so the join waits at most about that long once
  // events stop.
  stopping_ = true;
  thread_.join();
}

std::optional<unsigned long> Minimiser::wait_for_minimised(std::chrono::milliseconds limit) {
  std::unique_lock hold(lock_);
  changed_.wait_for(hold, limit, [this] { return !minimised_.empty(); });
  if (minimised_.empty()) return std::nullopt;
  // The front is never removed: later calls return the same first window.
  return minimised_.front();
}

void Minimiser::run() {
  auto display = open_display();
  if (!display) return;
  Display* d = display.get();
  const Atom change_state = XInternAtom(d, "WM_CHANGE_STATE", False);
  constexpr long iconic_state = 3;
  // The requests go to the root window for whoever redirects or follows its children; following is enough.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  // The sync makes the selection take effect before any request can be missed.
  XSync(d, False);
  pollfd connection{ConnectionNumber(d), POLLIN, 0};
  while (!stopping_) {
    if (XPending(d) == 0) {
      (void)::poll(&connection, 1, 50);
      continue;
    }
    XEvent event{};
    XNextEvent(d, &event);
    if (event.type != ClientMessage || event.xclient.message_type != change_state ||
        event.xclient.data.l[0] != iconic_state) {
      continue;
    }
    XUnmapWindow(d, event.xclient.window);
    // Unmapping is finished on the server before the id is published, so a waiter finds the window
    // already off the screen.
    XSync(d, False);
    std::lock_guard hold(lock_);
    minimised_.push_back(event.xclient.window);
    changed_.notify_all();
  }
}

bool request_close(unsigned long id) {
  auto display = open_display();
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window; true means only
  // that it was sent, not that the program closed anything.
  const bool sent = XSendEvent(display.get(), id, False, NoEventMask, &event) != 0;
  XFlush(display.get());
  return sent;
}

bool resize_window(unsigned long id, int width, int height) {
  auto display = open_display();
  // X window sizes are unsigned and nonzero, so zero or negative sizes are refused before any
  // request.
  if (!display || width <= 0 || height <= 0) return false;
  XResizeWindow(display.get(), id, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
  XSync(display.get(), False);
  return true;
}

FocusThief::FocusThief() {
  XSetErrorHandler(&ignore_error);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  display_ = display;
  // A 40 by 40 window at the top-left corner, raised above the others.
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 40, 0, 0, 0);
  XMapRaised(display, window_);
  XSync(display, False);
  // Focus goes only to a viewable window.
  for (int i = 0; i < 100; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window_, &attributes) && attributes.map_state == IsViewable) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  take();
}

FocusThief::~FocusThief() {
  if (!display_) return;
  auto* display = static_cast<Display*>(display_);
  XDestroyWindow(display, window_);
  XCloseDisplay(display);
}

bool FocusThief::take() {
  if (!display_) return false;
  auto* display = static_cast<Display*>(display_);
  // Should the window stop being viewable, focus falls back to the window under the pointer; the
  // sync makes the change done before returning.
  XSetInputFocus(display, window_, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  return true;
}

}  // namespace vk::testing
