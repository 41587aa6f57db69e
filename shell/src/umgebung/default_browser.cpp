#include "umgebung/default_browser.h"

#include <array>

namespace vk::umgebung {

namespace {

struct Browser {
  std::string_view id;  // lower case
  bool prefix;          // true: any id that starts with `id` and ends in ".desktop"
  std::string_view name;
};

// The ids of the distributions' packages, the vendors' own packages (with their beta and developer channels) and
// the Flatpak and Snap builds.
constexpr std::array browsers{
    Browser{"firefox.desktop", false, "Firefox"},
    Browser{"firefox-esr.desktop", false, "Firefox"},
    Browser{"org.mozilla.firefox.desktop", false, "Firefox"},
    Browser{"firefox_firefox.desktop", false, "Firefox"},
    Browser{"google-chrome", true, "Google Chrome"},
    Browser{"com.google.chrome", true, "Google Chrome"},
    Browser{"microsoft-edge", true, "Microsoft Edge"},
    Browser{"com.microsoft.edge", true, "Microsoft Edge"},
    Browser{"brave-browser", true, "Brave"},
    Browser{"com.brave.browser.desktop", false, "Brave"},
    Browser{"opera", true, "Opera"},
    Browser{"com.opera.opera.desktop", false, "Opera"},
    Browser{"vivaldi", true, "Vivaldi"},
    Browser{"com.vivaldi.vivaldi.desktop", false, "Vivaldi"},
};

constexpr std::string_view desktop_suffix = ".desktop";

}  // namespace

std::optional<std::string> browser_display_name(std::string_view desktop_id) {
  std::string id(desktop_id);
  for (char& c : id) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!id.ends_with(desktop_suffix)) return std::nullopt;
  for (const auto& browser : browsers) {
    if (browser.prefix ? id.starts_with(browser.id) : id == browser.id) return std::string(browser.name);
  }
  return std::nullopt;
}

std::optional<std::string> detect_default_browser() {
  // Initialised once even when the first windows are built at the same time.
  static const std::optional<std::string> name = [] {
    const auto id = default_https_handler();
    return id ? browser_display_name(*id) : std::nullopt;
  }();
  return name;
}

}  // namespace vk::umgebung
