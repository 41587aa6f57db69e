#pragma once
// The desktop's notification area: one icon with a tooltip, an image and a context menu. Every member runs on the
// main thread, and the handlers of a built icon are called there.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rahmen/ergebnis.h"

namespace vk::infobereich {

// One entry of the context menu; an empty id is a separator.
struct MenuItem {
  std::string id;
  std::string text;
};
using Menu = std::vector<MenuItem>;

enum class MouseButton { left, right, middle };
enum class IconEventKind { click, double_click, enter, move, leave };
enum class ButtonState { up, down };

struct IconEvent {
  IconEventKind kind = IconEventKind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::span<const unsigned char> icon_png;  // empty: no image
  Menu menu;
  // Off: a left click reaches `on_icon`, and the menu opens only as the context menu.
  bool menu_on_left_click = false;
  std::function<void(std::string_view item_id)> on_menu;
  std::function<void(const IconEvent&)> on_icon;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Whether the desktop has somewhere to show the icon now (a StatusNotifier host on the session bus).
  [[nodiscard]] virtual bool host_present() = 0;
  // `changed` hears every later change of host_present, on the main thread.
  virtual void watch_host(std::function<void(bool present)> changed) = 0;
  // Fails when the desktop has nowhere to show the icon, or the icon or its menu cannot be made.
  [[nodiscard]] virtual rahmen::Status build(const TraySpec& spec) = 0;
  [[nodiscard]] virtual bool exists(std::string_view id) const = 0;
  // Replaces the menu of a built icon.
  [[nodiscard]] virtual rahmen::Status set_menu(std::string_view id, const Menu& menu) = 0;
};

// An information message box with one button; shown without waiting for it, its answer is ignored.
class InfoBox {
 public:
  virtual ~InfoBox() = default;
  virtual void show(std::string_view title, std::string_view message, std::string_view button) = 0;
};

// A StatusNotifierItem through libayatana-appindicator3; the host is followed through the owner of the
// StatusNotifierWatcher's bus name and the watcher's host signals. The icon image is written to a file of its own under the
// user's runtime folder, named after `app_id`, because the library takes images by file name only.
[[nodiscard]] std::unique_ptr<Tray> appindicator_tray(std::string app_id);
// A GtkMessageDialog.
[[nodiscard]] std::unique_ptr<InfoBox> gtk_info_box();

}  // namespace vk::infobereich
