#pragma once
// Closing the main window. The member's close action decides: "quit" ends the program, "tray" hides the shell to
// the tray (minimises the main window where the desktop shows no tray), and "ask" hands the question to the main
// page, telling it whether "tray" can be offered. A page that neither reports its question as shown nor
// answers before the watchdog fires does not keep the program alive.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "rahmen/ergebnis.h"
#include "rahmen/runtime.h"
#include "rahmen/window_host.h"

namespace vk::infobereich {

struct Infobereich;

// Three independent atomics, no lock: only the main thread creates requests, an answer clears pending_id only by
// compare-and-exchange from its own id, and the watchdog only reads.
struct CloseRequestState {
  std::atomic<std::uint64_t> pending_id{0};  // the request waiting for an answer; 0: none
  std::atomic<std::uint64_t> next_id{1};     // the id of the next new request; never reset
  std::atomic<bool> shown{false};            // the page reported the question of the pending request as visible
  // How long a new request may go unreported before the program ends. Tests shorten it before any request.
  std::chrono::milliseconds watchdog_delay{3000};
};

inline constexpr std::string_view no_request_pending = "keine Rückfrage offen";

// "window.__vkCloseRequest && window.__vkCloseRequest(<id>, <tray>)", tray "true" or "false".
[[nodiscard]] std::string close_request_script(std::uint64_t id, bool tray);

// The window events that matter here: a close request of "main" (always kept open: the answer is true) and the
// destruction of a secondary window. Everything else passes (false). Main thread.
[[nodiscard]] bool on_window_event(Infobereich& infobereich, const rahmen::WindowEventInfo& info);

// Ends the program unless the request `id` was answered, superseded or reported as shown by the time it wakes.
rahmen::Task<void> close_request_watchdog(Infobereich& infobereich, std::uint64_t id);

// The page shows its question for whatever request is pending. Refuses "keine Rückfrage offen" when none is.
[[nodiscard]] rahmen::Status close_request_shown(Infobereich& infobereich);

// The member's answer, "quit", "tray" or "cancel" (anything else refuses "ungültige Antwort: <answer>"). An answer
// for an id that is not pending is ignored.
rahmen::Task<rahmen::Status> close_request_answer(Infobereich& infobereich, std::uint64_t id, std::string answer);

}  // namespace vk::infobereich
