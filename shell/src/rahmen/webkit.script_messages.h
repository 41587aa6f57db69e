#pragma once
// The page bridge's messages: what the bridge's relay posts to the script message handler "vk" becomes a command,
// and the command's answer becomes the message's reply.

#include <webkit2/webkit2.h>

#include <string>

#include "rahmen/command.h"
#include "rahmen/main_thread.h"

namespace vk::rahmen {

// The command in the text `value` (see `read_command_text`; anything else, or a text it refuses, leaves every part
// empty), sent by the page of `view` in the window `label`. Its reply answers `reply` on the main thread, from
// whichever thread it is given.
[[nodiscard]] CommandMessage command_from_script_message(std::string label, WebKitWebView* view, JSCValue* value,
                                                         WebKitScriptMessageReply* reply, MainThread& main);

}  // namespace vk::rahmen
