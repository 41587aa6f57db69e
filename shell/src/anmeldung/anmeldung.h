#pragma once
// The page's sign-in as the shell keeps it: a sign-in through the system browser or through the shell's own window,
// and the callbacks of the program's scheme that end one. Each field has a lock of its own, held only to look up,
// take or swap, never across a call into other code.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anmeldung/window_waiter.h"
#include "bridge/wartend.h"
#include "einstellungen/settings.h"
#include "kern/kontext.h"
#include "rahmen/main_thread.h"
#include "rahmen/opener.h"
#include "rahmen/runtime.h"
#include "rahmen/window_host.h"

namespace vk::anmeldung {

// The waiter of a sign-in through the system browser. The id tells a sign-in's own waiter from a newer one that
// took its place in the slot.
struct BrowserWaiter {
  std::uint64_t id = 0;
  std::shared_ptr<rahmen::Oneshot<std::optional<std::string>>> result;
  // The "state" of the address it opened: only a callback that carries the same one is this sign-in's.
  std::optional<std::string> state;
};

struct Anmeldung {
  const kern::AppContext& context;
  rahmen::MainThread& main_thread;
  rahmen::WindowHost& windows;
  rahmen::Opener& opener;
  // The sign-in window's title is in the shell language.
  const einstellungen::Orte& orte;
  // A callback that no sign-in waits for goes to the main page's queue.
  bridge::Wartend& wartend;
  // The callbacks already handed to a sign-in.
  bridge::Guarded<std::vector<std::string>> handled_redirects{};
  bridge::Guarded<std::optional<BrowserWaiter>> pending_sign_in{};
  std::atomic<std::uint64_t> next_sign_in_id{1};
  // The waiter of the open sign-in window, for its event handler (set and taken on the main thread).
  bridge::Guarded<std::shared_ptr<WindowWaiter>> sign_in_window{};
};

}  // namespace vk::anmeldung
