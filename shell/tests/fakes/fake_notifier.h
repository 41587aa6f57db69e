#pragma once
// A notification server in memory: it records what it was shown, gives ids as a server does, and lets a test click
// or close a notification.

#include <cstdint>
#include <mutex>
#include <vector>

#include "meldung/notifier.h"

namespace vk::fakes {

class FakeNotifier final : public meldung::Notifier {
 public:
  struct Shown {
    std::uint32_t id;
    meldung::Meldung meldung;
  };

  bool show(const meldung::Meldung& meldung) override;
  void on_click(ClickHandler handler) override;

  // What the server does with a click on notification `id`, from the calling thread.
  void click(std::uint32_t id);
  void close(std::uint32_t id);
  [[nodiscard]] std::vector<Shown> shown() const;

  // When false the server refuses every notification.
  bool accepts = true;

 private:
  mutable std::mutex lock_;  // guards shown_, next_id_ and handler_
  std::vector<Shown> shown_;
  std::uint32_t next_id_ = 1;
  ClickHandler handler_;
  meldung::Klickziele ziele_;
};

}  // namespace vk::fakes
