#pragma once
// Desktop notifications for the page: the notify command cleans what it is given and shows it; a click on the
// notification queues its target for the main page like any other pending item.

#include <optional>
#include <string>
#include <string_view>

#include "bridge/wartend.h"
#include "einstellungen/settings.h"
#include "kern/kontext.h"
#include "meldung/notifier.h"

namespace vk::meldung {

inline constexpr std::size_t max_title_chars = 100;
inline constexpr std::size_t max_text_chars = 300;
inline constexpr std::size_t max_target_bytes = 200;

// The given target when it is an in-app path ("/" and not "//") of at most 200 bytes, else "/".
[[nodiscard]] std::string clean_target(std::optional<std::string_view> target);
// The first `count` characters (code points) of UTF-8 text.
[[nodiscard]] std::string first_chars(std::string_view text, std::size_t count);
// Text as it must reach a server that reads markup: "&", "<" and ">" escaped, nothing else changed.
[[nodiscard]] std::string escape_markup(std::string_view text);

// The command: false without an application id for notifications, or when the server does not take it. The
// notification carries the program's icon and the tray's "open" text as the name of its click, in the shell language
// that `orte` settles. Main thread.
[[nodiscard]] bool notify(Notifier& notifier, const kern::AppContext& context, const einstellungen::Orte& orte,
                          std::string_view title, std::string_view text, std::optional<std::string_view> target);
// The same under a given application id (`toast_app_id`).
[[nodiscard]] bool notify_as(Notifier& notifier, const kern::AppContext& context, const einstellungen::Orte& orte,
                             std::optional<std::string_view> app_id, std::string_view title, std::string_view text,
                             std::optional<std::string_view> target);

// Clicks on notifications go to the click queue: the main window comes forward and its page is pinged.
void listen_for_clicks(Notifier& notifier, bridge::Wartend& wartend);

}  // namespace vk::meldung
