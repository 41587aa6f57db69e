#pragma once
// The deep-link layer: the URLs of the program's scheme that reach it on a command line, at start or from a second
// start, and the listener that hands them to the sign-in intake.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rahmen/url.h"

namespace vk::main {

inline constexpr std::string_view deep_link_event = "deep-link://new-url";

// The link a command line carries: exactly the program path and one argument that parses as an absolute URL whose
// scheme is one of `schemes`. Anything else (more arguments, "--autostart" beside the URL, another scheme) carries
// none.
[[nodiscard]] std::optional<rahmen::Url> deep_link_of(const std::vector<std::string>& argv,
                                                      const std::vector<std::string>& schemes);

// The JSON array of serialised URLs that the event carries.
[[nodiscard]] std::string deep_link_payload(const std::vector<rahmen::Url>& urls);

// Main thread only: the start command line, the second starts and the listeners all run there.
class DeepLinks {
 public:
  using Listener = std::function<void(const std::string& payload)>;

  // `schemes`: the configured schemes (lower case).
  DeepLinks(std::vector<std::string> schemes, const std::vector<std::string>& start_argv);

  // The URLs the process was started with, or since replaced by a second start; nothing when there are none.
  [[nodiscard]] const std::optional<std::vector<rahmen::Url>>& current_urls() const { return current_; }

  // Listens for "deep-link://new-url".
  void listen(Listener listener);

  // A command line that carries a link replaces the current URLs and tells every listener, synchronously; any
  // other command line changes nothing and tells nobody.
  void hand_command_line(const std::vector<std::string>& argv);

 private:
  std::vector<std::string> schemes_;
  std::optional<std::vector<rahmen::Url>> current_;
  std::vector<Listener> listeners_;
};

// The listener of "deep-link://new-url": `payload` must be a JSON array (white space allowed) of strings that each
// parse as an absolute URL; then `intake` gets each serialised URL in order. Anything else drops the whole event.
void handle_opened_urls(std::string_view payload, const std::function<void(const std::string& url)>& intake);

}  // namespace vk::main
