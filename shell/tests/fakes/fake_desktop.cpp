/*
 * Implements the fakes for the main thread, the window host, a scratch folder and a whole
 * application. FakeMainThread queues posted work until the test pumps it; FakeWindowHost keeps one
 * Record per label and ignores requests for labels it does not hold; TestApp wires the fakes into
 * a Shell whose config and autostart folders live in its scratch folder.
 */
#include "fakes/fake_desktop.h"

#include <stdlib.h>

#include <stdexcept>

namespace vk::fakes {

void FakeMainThread::post(std::function<void()> work) {
  std::lock_guard hold(lock_);
  queue_.push_back(std::move(work));
}

int FakeMainThread::run_pending() {
  int ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard hold(lock_);
      // The lock is released before each item runs, so work may post more work, which this same
      // loop then runs; it returns only once the queue is empty.
      if (queue_.empty()) return ran;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
    ++ran;
  }
}

bool FakeMainThread::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Sleeps a millisecond only when nothing ran, giving tasks on other threads time while queued
    // work is drained without delay.
    if (run_pending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last drain after done holds, so work posted on the way to done also runs before the caller
  // checks results.
  run_pending();
  return true;
}

rahmen::Status FakeWindowHost::build(const rahmen::WindowSpec& spec) {
  if (fail_builds) return rahmen::Fehler{"cannot build"};
  // A duplicate label is refused and the existing record stays as it was.
  if (windows.contains(spec.label)) return rahmen::Fehler{"exists"};
  Record record;
  record.spec = spec;
  record.visible = spec.visible;
  record.title = spec.title;
  record.uri = spec.url;
  record.colours = spec.colours;
  windows.emplace(spec.label, std::move(record));
  return rahmen::erfolg();
}

std::vector<std::string> FakeWindowHost::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, record] : windows) out.push_back(label);
  return out;
}

FakeWindowHost::Record* FakeWindowHost::find(std::string_view label) {
  auto it = windows.find(std::string(label));
  return it == windows.end() ? nullptr : &it->second;
}

bool FakeWindowHost::is_visible(std::string_view label) const {
  auto it = windows.find(std::string(label));
  return it != windows.end() && it->second.visible;
}

std::optional<std::string> FakeWindowHost::current_uri(std::string_view label) const {
  auto it = windows.find(std::string(label));
  if (it == windows.end()) return std::nullopt;
  return it->second.uri;
}

std::optional<std::string> FakeWindowHost::start_uri(std::string_view label) const {
  auto it = windows.find(std::string(label));
  if (it == windows.end()) return std::nullopt;
  return it->second.spec.url;
}

void FakeWindowHost::show_text(std::string_view label, std::string_view text) {
  if (auto* w = find(label)) w->texts.emplace_back(text);
}

void FakeWindowHost::set_colours(std::string_view label, const rahmen::WindowColours& colours) {
  if (auto* w = find(label)) w->colours = colours;
}

void FakeWindowHost::show(std::string_view label) {
  if (auto* w = find(label)) {
    w->visible = true;
    w->calls.push_back("show");
  }
}
void FakeWindowHost::hide(std::string_view label) {
  if (auto* w = find(label)) {
    w->visible = false;
    w->calls.push_back("hide");
  }
}
void FakeWindowHost::minimise(std::string_view label) {
  if (auto* w = find(label)) w->calls.push_back("minimise");
}
void FakeWindowHost::unminimise(std::string_view label) {
  if (auto* w = find(label)) w->calls.push_back("unminimise");
}
void FakeWindowHost::focus(std::string_view label) {
  if (auto* w = find(label)) w->calls.push_back("focus");
}
void FakeWindowHost::destroy(std::string_view label) {
  // The destroyed event goes out only if a window was actually removed and a handler is set.
  if (windows.erase(std::string(label)) && events) events({std::string(label), rahmen::WindowEvent::destroyed});
}
void FakeWindowHost::set_title(std::string_view label, std::string_view title) {
  if (auto* w = find(label)) w->title = title;
}
void FakeWindowHost::eval_script(std::string_view label, std::string_view script) {
  if (auto* w = find(label)) w->scripts.emplace_back(script);
}
void FakeWindowHost::navigate(std::string_view label, std::string_view url) {
  if (auto* w = find(label)) {
    w->navigated.emplace_back(url);
    // Only the current uri changes; spec.url stays, so start_uri keeps answering the built url.
    w->uri = url;
  }
}

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/vk-unit-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the created folder's path afterwards.
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload does not throw, so a failing removal cannot escape the destructor.
  std::filesystem::remove_all(path, ignored);
}

TestApp::TestApp()
    : context(kern::build_app_context()),
      app(context,
          {main_thread, windows, opener, runtime, credentials, notifier, dialogs, tray, info_box, update_dialogs},
          einstellungen::Orte{(scratch.path / "config").string(), (scratch.path / "autostart").string(),
                              "test.desktop", "/usr/bin/veldakorrin"}) {
  // args holds only the executable path also given to Orte, with no further arguments.
  app.args = {"/usr/bin/veldakorrin"};
}


}  // namespace vk::fakes
