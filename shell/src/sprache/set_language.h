#pragma once
// The page's command set_language, which every page sends with the language it shows.

#include <functional>
#include <string>

#include "einstellungen/settings.h"
#include "rahmen/main_thread.h"
#include "rahmen/runtime.h"

namespace vk::sprache {

// Settles the shell language, then switches it to the language `lang` names and stores that code as the setting
// "language" (a failed write is ignored: the language still changes for this process). An unknown tag changes
// nothing. Answers the two-letter code of the language in force afterwards. On a change, `on_change` runs on the
// main thread before it answers (the tray menu and the window titles follow the language there). Runs on the
// runtime.
[[nodiscard]] rahmen::Task<std::string> set_language(const einstellungen::Orte& orte, rahmen::MainThread& main_thread,
                                                     std::string lang, std::function<void()> on_change);

}  // namespace vk::sprache
