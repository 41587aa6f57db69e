/*
 * Grabs the pixels of the largest viewable top-level window from the root window and measures how
 * light or dark they are. ScreenGrabber keeps one display connection for its lifetime, picks the
 * window with the most pixels, clips it to the screen and converts each pixel through the image's
 * colour masks into three bytes. ScreenShot then answers luminance shares, cuts out rectangles or
 * saves itself as PPM for a person reading a failure.
 */
#include "integration/x11_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace vk::testing {

namespace {

int ignore_error(Display*, XErrorEvent*) { return 0; }

Display* display_of(void* display) { return static_cast<Display*>(display); }

// A colour channel of `pixel` under `mask`, scaled to 0..255.
unsigned char channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  // The mask is shifted down to start at bit 0 and the value is scaled by its full range: a 5-bit
  // mask 0xf800 gives shift 11 and most 31, so a value of 16 becomes 16 * 255 / 31 = 131 and 31
  // becomes 255.
  const int shift = std::countr_zero(mask);
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long most = mask >> shift;
  return static_cast<unsigned char>(value * 255 / most);
}

// Relative luminance of an sRGB pixel, 0 to 1.
double luminance(const unsigned char* rgb) {
  const auto linear = [](unsigned char c) {
    const double v = c / 255.0;
    // The sRGB curve is undone before weighting, so white (255, 255, 255) gives 1.0 and mid-grey
    // 128 about 0.22, not 0.5.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

template <typename Holds>
double share(const ScreenShot& shot, Holds holds) {
  const std::size_t pixels = shot.rgb.size() / 3;
  // An empty shot has no pixels to divide by, so both shares are 0 rather than a division by zero.
  if (pixels == 0) return 0;
  std::size_t counted = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    if (holds(luminance(&shot.rgb[i * 3]))) ++counted;
  }
  return static_cast<double>(counted) / static_cast<double>(pixels);
}

}  // namespace

// Relative luminance 0.6 is about sRGB 203 grey, 0.3 about 149: the light page (0.91) and the web view's white
// are above, the dark page (0.008) and its header are far below.
double ScreenShot::light_share() const {
  return share(*this, [](double y) { return y >= 0.6; });
}

double ScreenShot::dark_share() const {
  return share(*this, [](double y) { return y <= 0.3; });
}

ScreenShot ScreenShot::part(int x, int y, int part_width, int part_height) const {
  const int left = std::clamp(x, 0, width), top = std::clamp(y, 0, height);
  // Each edge is clamped into the shot and right and bottom never before left and top: for width
  // 100, x -10 and part_width 30 the part covers columns 0 to 20; an x beyond the width gives an
  // empty part.
  const int right = std::clamp(x + part_width, left, width), bottom = std::clamp(y + part_height, top, height);
  ScreenShot out{.width = right - left, .height = bottom - top, .rgb = {}};
  for (int row = top; row < bottom; ++row) {
    // Source rows are width pixels of three bytes each, so a row starts at (row * width + left) *
    // 3.
    const auto from = rgb.begin() + (static_cast<std::ptrdiff_t>(row) * width + left) * 3;
    out.rgb.insert(out.rgb.end(), from, from + static_cast<std::ptrdiff_t>(right - left) * 3);
  }
  return out;
}

bool ScreenShot::write(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary);
  // The P6 header gives width, height and a maximum of 255, then the raw bytes follow in the
  // shot's own order.
  out << "P6\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  // A file that could not be opened leaves the stream failed, so the result is false then as well.
  return static_cast<bool>(out);
}

ScreenGrabber::ScreenGrabber() {
  // The handler is process-wide and keeps an X error, such as a window vanishing between listing
  // and reading, from ending the test.
  XSetErrorHandler(&ignore_error);
  display_ = XOpenDisplay(nullptr);
}

ScreenGrabber::~ScreenGrabber() {
  if (display_) XCloseDisplay(display_of(display_));
}

std::optional<ScreenShot> ScreenGrabber::largest_window() {
  Display* display = display_of(display_);
  // Without a display from the constructor every grab yields nothing.
  if (!display) return std::nullopt;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return std::nullopt;
  std::vector<Window> windows(children, children + count);
  if (children) XFree(children);
  XWindowAttributes screen{};
  if (!XGetWindowAttributes(display, root, &screen)) return std::nullopt;

  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<Area> best;
  for (Window window : windows) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
    // Areas are compared as long so that large windows cannot overflow int; only a strictly larger
    // one replaces the best.
    if (best && static_cast<long>(a.width) * a.height <= static_cast<long>(best->width) * best->height) continue;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    best = Area{x, y, a.width, a.height};
  }
  if (!best) return std::nullopt;
  // Only what lies on the screen.
  const int left = std::max(best->x, 0), top = std::max(best->y, 0);
  // The window may reach past any edge of the screen; a window wholly off it yields nothing.
  const int right = std::min(best->x + best->width, screen.width), bottom = std::min(best->y + best->height, screen.height);
  if (right <= left || bottom <= top) return std::nullopt;

  // Reading the root window gives what the screen shows in that rectangle, including anything
  // lying over the window.
  XImage* image = XGetImage(display, root, left, top, static_cast<unsigned>(right - left),
                            static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  ScreenShot shot;
  shot.width = right - left;
  shot.height = bottom - top;
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  // Xvfb's 24-bit screens hold a pixel in 32 bits: read those straight, anything else pixel by pixel.
  const bool words = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      std::uint32_t word = 0;
      // Rows may be padded, so a row starts at bytes_per_line, not width * 4.
      if (words) std::memcpy(&word, image->data + y * image->bytes_per_line + x * 4, sizeof word);
      const unsigned long pixel = words ? word : XGetPixel(image, x, y);
      unsigned char* out = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
      out[0] = channel(pixel, image->red_mask);
      out[1] = channel(pixel, image->green_mask);
      out[2] = channel(pixel, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return shot;
}

}  // namespace vk::testing
