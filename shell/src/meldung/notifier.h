#pragma once
// The desktop's notification server as the notify command sees it: show one notification, and hear which one the
// member clicked. A click carries the target that went out with the notification.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk::meldung {

struct Meldung {
  std::string app_name;       // how the server names the sender
  std::string desktop_entry;  // the sender's desktop entry, without ".desktop"
  std::string title;
  std::string text;    // plain text; a server that reads markup gets it escaped
  std::string target;  // handed to the click handler, never shown
  std::string icon;    // an icon name of the desktop's icon theme
  std::string open_label;  // the name of the click on the notification itself, in the shell language
};

// The actions a notification goes out with: only the click on the notification itself, the "default" action, with
// its label (a server may drop an action without one, and then never report the click).
[[nodiscard]] std::vector<std::string> actions_of(const Meldung& meldung);

class Notifier {
 public:
  using ClickHandler = std::function<void(std::string target)>;
  virtual ~Notifier() = default;
  // True when the server took the notification.
  [[nodiscard]] virtual bool show(const Meldung& meldung) = 0;
  // Called, from any thread, once per click on a shown notification.
  virtual void on_click(ClickHandler handler) = 0;
};

// The targets of the notifications still on screen, by the id the server gave them. A notification may be clicked
// more than once while it stays (resident notifications), so a click does not forget it; its closing does. The
// oldest entries go first when a server never reports closings.
class Klickziele {
 public:
  static constexpr std::size_t max_entries = 256;
  void remember(std::uint32_t id, std::string target);
  [[nodiscard]] std::optional<std::string> clicked(std::uint32_t id) const;
  void closed(std::uint32_t id);
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex lock_;  // guards entries_
  std::deque<std::pair<std::uint32_t, std::string>> entries_;
};

// The freedesktop notification server on the session bus. Calls to it wait at most `limit_ms`; no server is a
// refusal. Clicks are heard in the main context of the thread that shows the first notification (the main thread).
[[nodiscard]] std::unique_ptr<Notifier> gdbus_notifier(int limit_ms = 2000);

}  // namespace vk::meldung
