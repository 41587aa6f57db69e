/*
 * Holds the toast application id in a write-once cell and chooses it as the application id that
 * was compiled in.
 */
#include "meldung/toast_id.h"

#include <utility>

#include "kern/kontext.h"

namespace vk::meldung {

bool SetOnceText::set(std::string value) {
  int erwartet = leer;
  // Only the caller that moves the state from empty to writing may store; any other caller, racing
  // or later, returns false.
  if (!zustand_.compare_exchange_strong(erwartet, schreibend, std::memory_order_acquire)) return false;
  value_ = std::move(value);
  zustand_.store(gesetzt, std::memory_order_release);
  return true;
}

std::optional<std::string_view> SetOnceText::get() const {
  if (zustand_.load(std::memory_order_acquire) != gesetzt) return std::nullopt;
  return std::string_view(value_);
}

SetOnceText& toast_app_id = *new SetOnceText();

std::string choose_toast_app_id() { return std::string(kern::compiled_app_id()); }

}  // namespace vk::meldung
