/*
 * Sorts each scheme URL that arrives: the logout URL only brings the main window forward, a
 * sign-in callback is queued once for the page, and anything else is dropped.
 */
#include "bridge/deep_link_intake.h"

#include "bridge/queues.h"
#include "main/probe.h"

namespace vk::bridge {

namespace {
constexpr std::string_view callback_prefix = "veldakorrin://oauth/callback";
constexpr std::string_view logout_url = "veldakorrin://oauth/logout";
}  // namespace

bool is_oauth_callback(std::string_view url) {
  if (!url.starts_with(callback_prefix)) return false;
  const std::string_view rest = url.substr(callback_prefix.size());
  // The prefix must end the URL or be followed by a query or fragment, so "callbackX" is refused.
  return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

void handle_deep_link(main::App& app, std::string_view url) {
  main::probe("intake", url);
  if (url.starts_with(logout_url)) {
    fenster::show_main_window(app);
    return;
  }
  if (!is_oauth_callback(url)) return;
  deliver(app, fenster::PingKind::auth, std::string(url), /*unique=*/true);
}

}  // namespace vk::bridge
