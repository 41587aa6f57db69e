#include "anmeldung/deep_link_intake.h"

#include <algorithm>

#include "bridge/queues.h"
#include "fenster/fenster.h"
#include "kern/probe.h"
#include "rahmen/url.h"

namespace vk::anmeldung {

namespace {

bool was_handled(Anmeldung& anmeldung, std::string_view url) {
  std::lock_guard hold(anmeldung.handled_redirects.lock);
  return std::ranges::find(anmeldung.handled_redirects.value, url) != anmeldung.handled_redirects.value.end();
}

// The waiting sign-in, if the callback answers the address it opened. A link that anyone may open meanwhile (a
// forged one, or the answer to an older sign-in) must neither end the wait nor take its place.
std::optional<BrowserWaiter> take_pending(Anmeldung& anmeldung, std::string_view callback) {
  std::lock_guard hold(anmeldung.pending_sign_in.lock);
  auto& pending = anmeldung.pending_sign_in.value;
  if (!pending || pending->state != state_of(callback)) return std::nullopt;
  return std::exchange(pending, std::nullopt);
}

}  // namespace

std::optional<std::string> state_of(std::string_view url) {
  const auto parsed = rahmen::parse_url(url);
  if (!parsed || !parsed->query) return std::nullopt;
  for (auto& [key, value] : rahmen::form_pairs(*parsed->query)) {
    if (key == "state") return std::move(value);
  }
  return std::nullopt;
}

bool is_oauth_callback(std::string_view url) {
  if (!url.starts_with(oauth_callback_url)) return false;
  const std::string_view rest = url.substr(oauth_callback_url.size());
  return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

std::optional<std::string> remember_handled_redirect(Anmeldung& anmeldung, std::string_view url) {
  if (!is_oauth_callback(url)) return std::nullopt;
  std::lock_guard hold(anmeldung.handled_redirects.lock);
  auto& ring = anmeldung.handled_redirects.value;
  ring.emplace_back(url);
  if (ring.size() > handled_redirects_kept) ring.erase(ring.begin(), ring.end() - handled_redirects_kept);
  return std::string(url);
}

void handle_deep_link(Anmeldung& anmeldung, std::string_view url) {
  kern::probe("intake", url);
  if (is_oauth_callback(url)) {
    if (was_handled(anmeldung, url)) return;
    // A waiter that gave up (time-out, a newer sign-in, cancel_auth) refuses the URL; it then waits for the page.
    if (auto waiter = take_pending(anmeldung, url); waiter && waiter->result->send(std::string(url))) {
      (void)remember_handled_redirect(anmeldung, url);
      return;
    }
    bridge::deliver(anmeldung.wartend, bridge::PingKind::auth, std::string(url), /*unique=*/true);
    return;
  }
  if (url.starts_with(oauth_logout_prefix)) fenster::show_main_window(anmeldung.windows);
}

}  // namespace vk::anmeldung
