#include "anmeldung/deep_link_intake.h"
#include "anmeldung/sign_in_window.h"
#include "kern/probe.h"
#include "sprache/sprache.h"

namespace vk::anmeldung {

bool is_app_origin(std::string_view app_origin, const rahmen::Url& url) {
  const auto origin = rahmen::parse_url(app_origin);
  // The parser drops a port that is the scheme's default, so equal optional ports are equal effective ports.
  return origin && !origin->host.empty() && url.scheme == origin->scheme && url.host == origin->host &&
         url.port == origin->port;
}

SignInNavigation classify_sign_in_navigation(std::string_view app_origin, std::string_view text) {
  const auto url = rahmen::parse_url(text);
  if (!url) return SignInNavigation::deny;
  if (url->href.starts_with(oauth_callback_url)) return SignInNavigation::capture;
  if (is_app_origin(app_origin, *url)) {
    return url->path.starts_with("/oauth/") ? SignInNavigation::allow : SignInNavigation::capture;
  }
  if (url->scheme == "about") return SignInNavigation::allow;
  return SignInNavigation::deny;
}

bool guard_sign_in_navigation(Anmeldung& anmeldung, const rahmen::Navigation& navigation) {
  switch (classify_sign_in_navigation(anmeldung.context.app_origin, navigation.url)) {
    case SignInNavigation::allow:
    case SignInNavigation::capture:
      return true;
    case SignInNavigation::deny:
      break;
  }
  kern::probe("sign-in-denied", navigation.url);
  return false;
}

bool take_sign_in_page(Anmeldung& anmeldung, WindowWaiter& waiter, std::string_view url) {
  if (classify_sign_in_navigation(anmeldung.context.app_origin, url) != SignInNavigation::capture) return false;
  const std::string href = rahmen::parse_url(url)->href;
  // A callback counts as handled once a sign-in has it, so that the same callback arriving as a deep link meanwhile
  // is not exchanged a second time.
  if (waiter.complete(href)) (void)remember_handled_redirect(anmeldung, href);
  anmeldung.main_thread.post([&anmeldung] { close_sign_in_window(anmeldung.windows); });
  return true;
}

rahmen::Status open_sign_in_window(Anmeldung& anmeldung, std::string_view owner, std::string_view url,
                                   std::shared_ptr<WindowWaiter> waiter) {
  if (!anmeldung.windows.exists(owner)) return rahmen::Fehler{"no owner window"};
  rahmen::WindowSpec spec;
  spec.label = std::string(fenster::sign_in_label);
  spec.url = std::string(url);
  spec.title = std::string(sprache::ui_text(anmeldung.orte, sprache::TextId::sign_in_window_title));
  spec.width = 480;
  spec.height = 720;
  spec.min_width = 380;
  spec.min_height = 520;
  spec.visible = true;
  spec.owner = std::string(owner);  // no init_script, no commands: the service's pages get nothing of the shell
  spec.allow_navigation = [&anmeldung](const rahmen::Navigation& navigation) {
    return guard_sign_in_navigation(anmeldung, navigation);
  };
  spec.take_top_page = [&anmeldung, waiter](std::string_view arrived) {
    return take_sign_in_page(anmeldung, *waiter, arrived);
  };
  if (rahmen::Status built = anmeldung.windows.build(spec); !built) return built;

  std::shared_ptr<WindowWaiter> replaced;
  {
    std::lock_guard hold(anmeldung.sign_in_window.lock);
    replaced = std::exchange(anmeldung.sign_in_window.value, std::move(waiter));
  }
  // The window before this one is gone; its sign-in ends if its destruction did not end it already.
  if (replaced) replaced->complete(std::nullopt);
  anmeldung.windows.focus(fenster::sign_in_label);
  kern::probe("window-built", fenster::sign_in_label);
  return rahmen::erfolg();
}

void close_sign_in_window(rahmen::WindowHost& windows) {
  if (windows.exists(fenster::sign_in_label)) windows.destroy(fenster::sign_in_label);
}

void on_sign_in_window_event(Anmeldung& anmeldung, const rahmen::WindowEventInfo& info) {
  if (info.label != fenster::sign_in_label || info.event != rahmen::WindowEvent::destroyed) return;
  kern::probe("window-destroyed", fenster::sign_in_label);
  std::shared_ptr<WindowWaiter> waiter;
  {
    std::lock_guard hold(anmeldung.sign_in_window.lock);
    waiter.swap(anmeldung.sign_in_window.value);
  }
  if (waiter) waiter->complete(std::nullopt);
}

}  // namespace vk::anmeldung
