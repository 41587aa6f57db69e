#include "rahmen/webkit.navigation_policy.h"

#include "kern/probe.h"
#include "rahmen/url.h"

namespace vk::rahmen {

namespace {

// A response that the view would not show, or that asks to be saved, would become a download into the user's
// folders without a question. Files are written through the save dialog only.
void decide_response(WebKitResponsePolicyDecision* decision,
                     const std::function<bool(std::string_view)>& take_top_page) {
  if (take_top_page && webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    if (uri && take_top_page(uri)) {
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
      return;
    }
  }
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  // No frame, nested or not, shows a document of the local origin: it would be a second application on the main
  // page's origin under a frame that someone else controls. The answers say so themselves, but WebKit checks that
  // in its network process, which a custom scheme's answers never pass, and hands them here without their headers.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    const char* uri = webkit_uri_response_get_uri(response);
    const auto url = uri ? parse_url(uri) : std::nullopt;
    if (url && url->scheme == local_scheme) {
      kern::probe("frame-refused", uri);
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
      return;
    }
  }
  bool attachment = false;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    g_autofree char* disposition = nullptr;
    attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) && disposition &&
                 g_ascii_strcasecmp(disposition, "inline") != 0;
  }
  if (!attachment && webkit_response_policy_decision_is_mime_type_supported(decision)) {
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  } else {
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  }
}

NavigationKind kind_of(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationKind::link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationKind::form;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationKind::back_forward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationKind::reload;
    default:
      return NavigationKind::other;
  }
}

}  // namespace

bool decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, std::string_view shown,
                   const std::function<bool(const Navigation&)>& allow,
                   const std::function<bool(std::string_view)>& own_load,
                   const std::function<bool(std::string_view)>& take_top_page) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision), take_top_page);
    return true;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return false;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  Navigation navigation;
  navigation.url = webkit_uri_request_get_uri(request);
  navigation.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  navigation.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  navigation.kind = kind_of(webkit_navigation_action_get_navigation_type(action));
  navigation.redirect = webkit_navigation_action_is_redirect(action) != FALSE;
  navigation.same_document = differs_in_fragment_only(navigation.url, shown);
  navigation.by_shell = !navigation.new_window && !navigation.redirect && own_load && own_load(navigation.url);
  const bool allowed = allow ? allow(navigation) : true;
  // A window is never opened by the page itself: the shell builds its windows in code.
  if (allowed && !navigation.new_window) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return true;
}

}  // namespace vk::rahmen
