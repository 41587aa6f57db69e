#pragma once
// What a web view may load. Navigations are asked of the window's rule; a page never opens a window itself; a
// response that the view would not show, or that asks to be saved, is refused, so no window downloads anything.

#include <webkit2/webkit2.h>

#include <functional>

#include "rahmen/window_host.h"

namespace vk::rahmen {

// Answers the web view's "decide-policy" signal: true when the decision was taken. Without `allow`, every
// navigation in the same window is allowed.
[[nodiscard]] bool decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 const std::function<bool(const Navigation&)>& allow);

}  // namespace vk::rahmen
