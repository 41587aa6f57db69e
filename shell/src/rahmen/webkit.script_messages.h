#pragma once
// The page bridge's messages: what a page posts to the script message handler "vk" becomes a command, and the
// command's answer becomes the message's reply.

#include <webkit2/webkit2.h>

#include <string>

#include "rahmen/command.h"
#include "rahmen/main_thread.h"

namespace vk::rahmen {

// The command in `value` ({"k": secret, "c": command, "a": args}; parts missing or of another type stay empty),
// sent by the page of `view` in the window `label`. Its reply answers `reply` on the main thread, from whichever
// thread it is given.
[[nodiscard]] CommandMessage command_from_script_message(std::string label, WebKitWebView* view, JSCValue* value,
                                                         WebKitScriptMessageReply* reply, MainThread& main);

}  // namespace vk::rahmen
