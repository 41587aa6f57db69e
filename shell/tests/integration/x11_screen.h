#pragma once
// What the screen shows of the program's window, grabbed from the X server as it is at that moment: Xvfb has no
// compositor, so the root window's pixels are exactly what a member would see.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vk::testing {

struct ScreenShot {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // three bytes a pixel, rows from the top

  // The shares of the pixels whose relative luminance is at least 0.6 (light) and at most 0.3 (dark).
  [[nodiscard]] double light_share() const;
  [[nodiscard]] double dark_share() const;
  // The pixels of a rectangle of this shot (clipped to it).
  [[nodiscard]] ScreenShot part(int x, int y, int part_width, int part_height) const;
  // A binary portable pixmap (PPM), for a reader of a failure.
  bool write(const std::filesystem::path& file) const;
};

class ScreenGrabber {
 public:
  ScreenGrabber();
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  // The area of the largest viewable top-level window (the part of it on the screen); nothing while none is mapped.
  [[nodiscard]] std::optional<ScreenShot> largest_window();

 private:
  void* display_ = nullptr;
};

}  // namespace vk::testing
