#include "infobereich/close_request.h"

#include <asio/redirect_error.hpp>

#include "einstellungen/settings.h"
#include "fenster/fenster.h"
#include "infobereich/infobereich.h"

namespace vk::infobereich {

namespace {

bool is_secondary_label(std::string_view label) { return label.starts_with(fenster::secondary_prefix); }

void on_main_close_requested(Infobereich& infobereich) {
  const std::string action = einstellungen::read_close_action(infobereich.orte);
  if (action == "quit") {
    infobereich.main_thread.quit(0);
    return;
  }
  if (action == "tray") {
    hide_to_tray_or_minimise(infobereich);
    return;
  }
  if (!infobereich.windows.exists(fenster::main_label)) {
    infobereich.main_thread.quit(0);
    return;
  }
  fenster::show_main_window(infobereich.windows);

  CloseRequestState& state = infobereich.close_request;
  std::uint64_t id = state.pending_id.load();
  if (id == 0) {
    // Only this thread ever sets a non-zero pending_id, so the load above cannot be overtaken.
    state.shown.store(false);
    id = state.next_id.fetch_add(1);
    state.pending_id.store(id);
    infobereich.runtime.spawn(close_request_watchdog(infobereich, id));
  }
  // The page's function returns a promise; its result is of no interest here, the answer comes as a command.
  infobereich.windows.eval_script(fenster::main_label, close_request_script(id, tray_available(infobereich)));
}

// A secondary window went: with no main window to come back to, no tray icon and no other secondary window, nothing
// is left that the member could return to.
void on_secondary_destroyed(Infobereich& infobereich, std::string_view label) {
  if (infobereich.windows.exists(fenster::main_label) && infobereich.windows.is_visible(fenster::main_label)) return;
  if (infobereich.tray.exists(tray_id)) return;
  for (const auto& other : infobereich.windows.labels()) {
    if (other != label && is_secondary_label(other)) return;
  }
  infobereich.main_thread.quit(0);
}

}  // namespace

std::string close_request_script(std::uint64_t id, bool tray) {
  return "window.__vkCloseRequest && window.__vkCloseRequest(" + std::to_string(id) + ", " +
         (tray ? "true" : "false") + ")";
}

bool on_window_event(Infobereich& infobereich, const rahmen::WindowEventInfo& info) {
  if (info.event == rahmen::WindowEvent::close_requested && info.label == fenster::main_label) {
    on_main_close_requested(infobereich);
    return true;
  }
  if (info.event == rahmen::WindowEvent::destroyed && is_secondary_label(info.label)) {
    on_secondary_destroyed(infobereich, info.label);
  }
  return false;
}

rahmen::Task<void> close_request_watchdog(Infobereich& infobereich, std::uint64_t id) {
  asio::steady_timer timer(co_await asio::this_coro::executor, infobereich.close_request.watchdog_delay);
  asio::error_code cancelled;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
  if (cancelled) co_return;  // the runtime is going away
  if (infobereich.close_request.pending_id.load() == id && !infobereich.close_request.shown.load()) infobereich.main_thread.quit(0);
}

rahmen::Status close_request_shown(Infobereich& infobereich) {
  if (infobereich.close_request.pending_id.load() == 0) return rahmen::Fehler{std::string(no_request_pending)};
  infobereich.close_request.shown.store(true);
  return rahmen::erfolg();
}

rahmen::Task<rahmen::Status> close_request_answer(Infobereich& infobereich, std::uint64_t id, std::string answer) {
  if (answer != "quit" && answer != "tray" && answer != "cancel") {
    co_return rahmen::Fehler{"ungültige Antwort: " + answer};
  }
  std::uint64_t expected = id;
  // Of two answers for one id exactly one wins the exchange; a stale or repeated answer changes nothing.
  if (id == 0 || !infobereich.close_request.pending_id.compare_exchange_strong(expected, 0)) co_return rahmen::erfolg();
  infobereich.close_request.shown.store(false);
  if (answer == "quit") {
    infobereich.main_thread.quit(0);
  } else if (answer == "tray") {
    // The tray may have gone while the question was open.
    co_await rahmen::on_main(infobereich.main_thread, [&infobereich] { hide_to_tray_or_minimise(infobereich); });
  }
  co_return rahmen::erfolg();
}

}  // namespace vk::infobereich
