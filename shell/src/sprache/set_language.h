#pragma once
// The page's command set_language, which every page sends with the language it shows, and what a change of the
// shell language does to the shell's windows.

#include <string>

#include "main/app.h"
#include "rahmen/runtime.h"

namespace vk::sprache {

// Settles the shell language, then switches it to the language `lang` names and stores that code as the setting
// "language" (a failed write is ignored: the language still changes for this process). An unknown tag changes
// nothing. Answers the two-letter code of the language in force afterwards. On a change, the tray icon gets a menu
// in the new language and the open sign-in and payment windows are retitled before it answers. Runs on the runtime.
[[nodiscard]] rahmen::Task<std::string> set_language(main::App& app, std::string lang);

// Titles the sign-in window "anmeldung" and then the payment window "zahlung", each when open, in the shell
// language. Main thread.
void retitle_windows(main::App& app);

}  // namespace vk::sprache
