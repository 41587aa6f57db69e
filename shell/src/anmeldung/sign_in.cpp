#include "anmeldung/sign_in.h"

#include <asio/steady_timer.hpp>
#include <memory>
#include <utility>

#include "anmeldung/deep_link_intake.h"
#include "anmeldung/sign_in_window.h"
#include "fenster/fenster.h"

namespace vk::anmeldung {

namespace {

using Result = std::optional<std::string>;
using Outcome = rahmen::Ergebnis<Result>;

// Clears the slot only while it still holds this sign-in's own waiter, never a newer one.
void drop_own_waiter(Anmeldung& anmeldung, std::uint64_t id) {
  std::lock_guard hold(anmeldung.pending_sign_in.lock);
  auto& pending = anmeldung.pending_sign_in.value;
  if (pending && pending->id == id) pending.reset();
}

rahmen::Task<void> bring_main_forward(Anmeldung& anmeldung) {
  co_await rahmen::on_main(anmeldung.main_thread, [&anmeldung] { fenster::show_main_window(anmeldung.windows); });
}

rahmen::Task<Outcome> browser_way(Anmeldung& anmeldung, rahmen::Url url, std::chrono::milliseconds wait_limit) {
  co_await rahmen::on_main(anmeldung.main_thread, [&anmeldung] { close_sign_in_window(anmeldung.windows); });

  const auto executor = co_await asio::this_coro::executor;
  const BrowserWaiter waiter{anmeldung.next_sign_in_id.fetch_add(1),
                             std::make_shared<rahmen::Oneshot<Result>>(executor), state_of(url.href)};
  std::optional<BrowserWaiter> earlier;
  {
    std::lock_guard hold(anmeldung.pending_sign_in.lock);
    earlier = std::exchange(anmeldung.pending_sign_in.value, waiter);
  }
  if (earlier) earlier->result->send(std::nullopt);

  // The waiter is in place before the browser opens, so a callback that comes back at once finds it.
  const bool opened =
      co_await rahmen::on_main(anmeldung.main_thread, [&anmeldung, &url] { return anmeldung.opener.open_uri(url.href); });
  if (!opened) {
    drop_own_waiter(anmeldung, waiter.id);
    co_return rahmen::Fehler{"browser"};
  }

  // The time-out completes the waiter like any other party, so a callback that comes after it finds the waiter
  // spent and goes to the page's queue instead of being lost.
  asio::steady_timer timer(executor, wait_limit);
  timer.async_wait([result = waiter.result](const asio::error_code& error) {
    if (!error) result->send(std::nullopt);
  });
  Result result = co_await waiter.result->receive();
  timer.cancel();
  drop_own_waiter(anmeldung, waiter.id);
  co_await bring_main_forward(anmeldung);
  co_return result;
}

rahmen::Task<Outcome> window_way(Anmeldung& anmeldung, std::string caller, rahmen::Url url) {
  rahmen::Oneshot<Result> receiver(co_await asio::this_coro::executor);
  auto waiter = std::make_shared<WindowWaiter>(receiver);
  const bool built = co_await rahmen::on_main(anmeldung.main_thread, [&] {
    close_sign_in_window(anmeldung.windows);
    return open_sign_in_window(anmeldung, caller, url.href, std::move(waiter)).ok();
  });
  if (!built) co_return rahmen::Fehler{"window"};

  Result result = co_await receiver.receive();
  // A sign-in window that went to the tray with the other windows ends with nothing; the main window the member
  // just hid must not come back for it.
  co_await rahmen::on_main(anmeldung.main_thread, [&anmeldung, nothing = !result.has_value()] {
    if (nothing && !anmeldung.windows.is_visible(fenster::main_label)) return;
    fenster::show_main_window(anmeldung.windows);
  });
  // The guard also ends the sign-in on an address that merely starts like the callback; that is no result.
  if (result && result->starts_with(oauth_callback_url) && !is_oauth_callback(*result)) result.reset();
  co_return result;
}

}  // namespace

rahmen::Ergebnis<rahmen::Url> check_auth_url(std::string_view app_origin, std::string_view text) {
  auto url = rahmen::parse_url(text);
  if (!url) return rahmen::Fehler{"invalid url"};
  // Scheme, host and port of the configured origin: for the https origin of a release build that is "https, that
  // host, no port" (a written :443 is dropped by the parser).
  const auto origin = rahmen::parse_url(app_origin);
  const bool endpoint = origin && !origin->host.empty() && url->scheme == origin->scheme &&
                        url->host == origin->host && url->port == origin->port && url->path == "/oauth/auth";
  if (!endpoint) return rahmen::Fehler{"not an auth url"};
  for (const auto& [key, value] : rahmen::form_pairs(url->query.value_or(""))) {
    if (key == "client_id" && value == desktop_client_id) return std::move(*url);
  }
  return rahmen::Fehler{"not an auth url"};
}

rahmen::Task<rahmen::Ergebnis<std::optional<std::string>>> open_auth(Anmeldung& anmeldung, std::string caller,
                                                                     std::string url, std::optional<std::string> via,
                                                                     std::chrono::milliseconds wait_limit) {
  auto checked = check_auth_url(anmeldung.context.app_origin, url);
  if (!checked) co_return rahmen::Fehler{checked.error()};
  auto way = via == "fenster" ? window_way(anmeldung, std::move(caller), std::move(checked.value()))
                              : browser_way(anmeldung, std::move(checked.value()), wait_limit);
  co_return co_await std::move(way);
}

rahmen::Task<bool> cancel_auth(Anmeldung& anmeldung) {
  // Destroying the window ends its sign-in through the window's event handler, within this same step.
  const bool closed = co_await rahmen::on_main(anmeldung.main_thread, [&anmeldung] {
    if (!anmeldung.windows.exists(fenster::sign_in_label)) return false;
    close_sign_in_window(anmeldung.windows);
    return !anmeldung.windows.exists(fenster::sign_in_label);
  });
  std::optional<BrowserWaiter> waiting;
  {
    std::lock_guard hold(anmeldung.pending_sign_in.lock);
    waiting = std::exchange(anmeldung.pending_sign_in.value, std::nullopt);
  }
  const bool ended = waiting && waiting->result->send(std::nullopt);
  co_return closed || ended;
}

}  // namespace vk::anmeldung
