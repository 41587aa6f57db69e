/*
 * Acts as a notification server for tests: show hands out ids from 1 upwards and records each
 * notification's target in ziele_, which click and close then consult.
 */
#include "fakes/fake_notifier.h"

namespace vk::fakes {

bool FakeNotifier::show(const meldung::Meldung& meldung) {
  std::lock_guard hold(lock_);
  if (!accepts) return false;
  const std::uint32_t id = next_id_++;
  shown_.push_back({id, meldung});
  ziele_.remember(id, meldung.target);
  return true;
}

void FakeNotifier::on_click(ClickHandler handler) {
  std::lock_guard hold(lock_);
  handler_ = std::move(handler);
}

void FakeNotifier::click(std::uint32_t id) {
  ClickHandler call;
  {
    std::lock_guard hold(lock_);
    call = handler_;
  }
  // The handler is copied under the lock and called outside it, so it may call show without
  // deadlocking on lock_.
  if (auto target = ziele_.clicked(id); target && call) call(std::move(*target));
}

void FakeNotifier::close(std::uint32_t id) { ziele_.closed(id); }

std::vector<FakeNotifier::Shown> FakeNotifier::shown() const {
  std::lock_guard hold(lock_);
  return shown_;
}

}  // namespace vk::fakes
