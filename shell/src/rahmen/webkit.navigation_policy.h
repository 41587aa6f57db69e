#pragma once
// What a web view may load. Navigations are asked of the window's rule; a page never opens a window itself; a
// response that the view would not show, or that asks to be saved, is refused, so no window downloads anything.

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "rahmen/window_host.h"

namespace vk::rahmen {

// Answers the web view's "decide-policy" signal: true when the decision was taken. Without `allow`, every
// navigation in the same window is allowed. `shown` is the address the view shows. `own_load` says whether a
// navigation to an address is the window's own load (and forgets it). `take_top_page`, when there is one, may take
// the response of the top frame's page instead of showing it. No frame is given a document of the local origin.
[[nodiscard]] bool decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, std::string_view shown,
                                 const std::function<bool(const Navigation&)>& allow,
                                 const std::function<bool(std::string_view)>& own_load,
                                 const std::function<bool(std::string_view)>& take_top_page);

}  // namespace vk::rahmen
