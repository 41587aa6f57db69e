#pragma once
// How often a window's page is loaded again after its web process ended: a few times a minute, so that a page that
// kills its renderer each time it loads does not keep the machine busy.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vk::fenster {

inline constexpr std::size_t renderer_restarts_per_window = 3;
inline constexpr std::chrono::seconds renderer_restart_window{60};

class RendererRestarts {
 public:
  using Clock = std::chrono::steady_clock;

  // True when the window's page may load again now (and counts it); false once it has loaded again
  // `renderer_restarts_per_window` times within the last `renderer_restart_window`.
  [[nodiscard]] bool allow(std::string_view label, Clock::time_point now);
  // True the first time only: the window shows the error text once.
  [[nodiscard]] bool give_up(std::string_view label);
  // A window that went; a new one under its label starts afresh.
  void forget(std::string_view label);
  // The windows that gave up, in label order; each is forgotten, so that its page counts afresh.
  [[nodiscard]] std::vector<std::string> take_given_up();

 private:
  std::map<std::string, std::vector<Clock::time_point>, std::less<>> recent_;
  std::set<std::string, std::less<>> given_up_;
};

}  // namespace vk::fenster
