#pragma once
// In-memory stand-ins for the desktop: a main thread that runs posted work when the test pumps it, a window host
// that records what was asked of it, and an opener that remembers the URLs it was handed.

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_credentials.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_notifier.h"
#include "fakes/fake_tray.h"
#include "fakes/fake_updater.h"
#include "main/shell.h"
#include "kern/kontext.h"
#include "rahmen/main_thread.h"
#include "rahmen/opener.h"
#include "rahmen/runtime.h"
#include "rahmen/window_host.h"

namespace vk::fakes {

class FakeMainThread final : public rahmen::MainThread {
 public:
  FakeMainThread() : owner_(std::this_thread::get_id()) {}
  void post(std::function<void()> work) override;
  bool is_current() const override { return std::this_thread::get_id() == owner_; }
  void quit(int exit_code) override { quit_code = exit_code; }

  // Runs what was posted so far (and what that posts) on the calling thread, which must be the owner.
  int run_pending();
  // Pumps until `done` holds or `limit` passes.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

  std::atomic<int> quit_code{-1};

 private:
  std::thread::id owner_;
  std::mutex lock_;
  std::deque<std::function<void()>> queue_;
};

class FakeWindowHost final : public rahmen::WindowHost {
 public:
  struct Record {
    rahmen::WindowSpec spec;
    bool visible = false;
    std::string title;
    std::string uri;
    std::vector<std::string> scripts;    // evaluated scripts
    std::vector<std::string> navigated;  // navigate() targets
    std::vector<std::string> texts;      // show_text() texts
    std::vector<std::string> calls;      // "unminimise", "show", "focus", "hide", ... in order
    rahmen::WindowColours colours;       // as built, then as last set
  };

  rahmen::Status build(const rahmen::WindowSpec& spec) override;
  bool exists(std::string_view label) const override { return windows.contains(std::string(label)); }
  std::vector<std::string> labels() const override;
  bool is_visible(std::string_view label) const override;
  std::optional<std::string> current_uri(std::string_view label) const override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void minimise(std::string_view label) override;
  void unminimise(std::string_view label) override;
  void focus(std::string_view label) override;
  void destroy(std::string_view label) override;
  void set_title(std::string_view label, std::string_view title) override;
  void eval_script(std::string_view label, std::string_view script) override;
  void navigate(std::string_view label, std::string_view url) override;
  std::optional<std::string> start_uri(std::string_view label) const override;
  void show_text(std::string_view label, std::string_view text) override;
  void set_colours(std::string_view label, const rahmen::WindowColours& colours) override;
  bool desktop_prefers_dark() const override { return prefers_dark; }
  void set_command_handler(rahmen::CommandHandler handler) override { commands = std::move(handler); }
  void set_event_handler(std::function<bool(const rahmen::WindowEventInfo&)> handler) override {
    events = std::move(handler);
  }

  Record* find(std::string_view label);

  std::map<std::string, Record> windows;
  bool fail_builds = false;
  bool prefers_dark = false;  // the desktop's colour scheme
  rahmen::CommandHandler commands;
  std::function<bool(const rahmen::WindowEventInfo&)> events;
};

class FakeOpener final : public rahmen::Opener {
 public:
  bool open_uri(std::string_view uri) override {
    {
      std::lock_guard hold(lock);
      opened.emplace_back(uri);
    }
    if (on_open) on_open(uri);
    return succeed;
  }
  std::size_t count() {
    std::lock_guard hold(lock);
    return opened.size();
  }
  std::mutex lock;
  std::vector<std::string> opened;
  bool succeed = true;
  // What the "browser" does with the URL, such as sending the program a callback.
  std::function<void(std::string_view uri)> on_open;
};

// A whole application over the fakes, with the context of this build.
// A folder of a test's own, removed at the end.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path path;
};

struct TestApp {
  TestApp();
  // Declared first so that it goes last, after the runtime's workers have stopped.
  ScratchDir scratch;
  kern::AppContext context;
  FakeMainThread main_thread;
  FakeWindowHost windows;
  FakeOpener opener;
  rahmen::Runtime runtime{2};
  FakeCredentials credentials;
  FakeNotifier notifier;
  FakeDialogs dialogs;
  FakeTray tray;
  FakeInfoBox info_box;
  UpdateLog update_log;
  FakeUpdateDialogs update_dialogs{update_log};
  main::Shell app;

  // Runs `task` on the runtime while pumping the fake main thread; returns its result.
  template <typename T>
  T run(rahmen::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::optional<T> result;
    std::atomic<bool> done{false};
    runtime.spawn([](rahmen::Task<T> task, std::optional<T>& result, std::atomic<bool>& done) -> rahmen::Task<void> {
      result.emplace(co_await std::move(task));
      done = true;
    }(std::move(task), result, done));
    main_thread.pump_until([&] { return done.load(); }, limit);
    return std::move(*result);
  }
};

}  // namespace vk::fakes
