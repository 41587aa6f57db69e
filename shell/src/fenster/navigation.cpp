#include "fenster/fenster.h"
#include "kern/fatal.h"
#include "kern/probe.h"
#include "rahmen/scheme.h"

namespace vk::fenster {

namespace {

std::optional<rahmen::Url> origin_of(std::string_view configured) { return rahmen::parse_url(configured); }

// Same scheme, host and port as a configured origin. For the https origins of a release build this is the rule
// "https, that host, no port" (an explicit :443 is dropped by the parser).
bool has_origin(const rahmen::Url& url, std::string_view configured) {
  const auto origin = origin_of(configured);
  return origin && url.scheme == origin->scheme && url.host == origin->host && url.port == origin->port &&
         !url.host.empty();
}

bool is_program_address(std::string_view text) {
  const auto url = rahmen::parse_url(text);
  return url && url->scheme == rahmen::local_scheme && url->host == rahmen::local_host;
}

}  // namespace

std::string start_address() {
  const std::string text = std::string(rahmen::local_origin) + "/";
  if (!rahmen::parse_url(text)) kern::fatal("Startadresse");
  return text;
}

bool is_internal_url(const rahmen::Url& url) {
  if (url.scheme.empty()) return false;
  // The local origin exists only under its own scheme here; no http or https address is served by the shell.
  if (url.scheme == rahmen::local_scheme) return url.host == rahmen::local_host;
  if (url.scheme == "about") return true;
  return false;
}

bool is_program_page(const rahmen::Url& url, std::span<const kern::PackedAsset> assets) {
  // A packed file shown as the top would be the program's origin without the application.
  return url.scheme == rahmen::local_scheme && url.host == rahmen::local_host &&
         rahmen::answers_with_page(assets, url.path);
}

bool may_load_internal(const rahmen::Navigation& navigation) {
  if (navigation.by_shell) return true;
  // The application never steps across documents: a step back or forward to an earlier document is a frame
  // script's, whatever click came before it.
  if (navigation.kind == rahmen::NavigationKind::back_forward) return false;
  // A page of the program loads only as the window's own load or as the page's reload. The router follows the
  // page's own links without a load, so whatever else comes here would start the application again or show it in
  // a frame: a link's middle or back button, a frame's script aimed at the top or at a frame of its own, click or not.
  if (is_program_address(navigation.url)) {
    // The page's own fragment links step within the shown document by script, after the member's click.
    using enum rahmen::NavigationKind;
    return navigation.kind == reload ||
           (navigation.kind == other && navigation.same_document && navigation.user_gesture);
  }
  if (navigation.user_gesture) return true;
  // A frame's srcdoc document. The policy cannot tell it from a top sent there by a frame's script, which WebKit
  // lets through; the start-address guard sends such a top back.
  if (navigation.url == "about:srcdoc") return true;
  return navigation.kind == rahmen::NavigationKind::reload;
}

bool allow_navigation(Fenster& fenster, const rahmen::Url& url, bool user_gesture) {
  if (is_internal_url(url)) return true;
  if (url.scheme == "https" || url.scheme == "http") {
    return has_origin(url, fenster.context.app_origin) || has_origin(url, fenster.context.captcha_origin);
  }
  if (url.scheme == "mailto") {
    // Only a click of the member opens the mail program; a script or a frame cannot.
    if (!user_gesture) return false;
    if (const auto mail = mail_link_without_attachments(url)) (void)fenster.opener.open_uri(*mail);
    return false;
  }
  return false;
}

void guard_start_address(rahmen::WindowHost& windows, std::span<const kern::PackedAsset> assets, std::string_view label,
                         std::string_view url, rahmen::LoadEvent event) {
  if (event != rahmen::LoadEvent::started) return;
  const auto parsed = rahmen::parse_url(url);
  // An about: document is a frame's; a top that shows one has neither the application nor its bridge.
  if (parsed && is_program_page(*parsed, assets)) return;
  kern::probe("sent-back", label);
  windows.navigate(label, start_address());
}

}  // namespace vk::fenster
