#pragma once
// The application id under which toasts are shown. The setup step fixes it before any window exists; the notify
// command reads it from any thread and shows no toast while it is unset.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace vk::meldung {

// A text that is set at most once and then read from any thread without a lock. The first set wins and later sets
// are dropped; a reader sees nothing until the first set has finished.
class SetOnceText {
 public:
  constexpr SetOnceText() = default;
  SetOnceText(const SetOnceText&) = delete;
  SetOnceText& operator=(const SetOnceText&) = delete;

  // False when the text was set before (the new value is dropped).
  bool set(std::string value);
  // The text, valid for the life of this cell.
  [[nodiscard]] std::optional<std::string_view> get() const;

 private:
  enum Zustand : int { leer, schreibend, gesetzt };
  std::atomic<int> zustand_{leer};
  std::string value_;
};

// Never destroyed: tasks on the runtime may still read it while the process ends.
extern SetOnceText& toast_app_id;

// The id for toasts. Linux notifications name their sender by the application identifier alone, so unlike an
// installed-or-not test there is no fallback id to choose.
[[nodiscard]] std::string choose_toast_app_id();

}  // namespace vk::meldung
