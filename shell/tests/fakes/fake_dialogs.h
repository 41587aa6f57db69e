#pragma once
// The system's dialogs in memory: a test decides how the member answers, and sees what was proposed and on which
// thread the dialog was opened.

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rahmen/dialogs.h"

namespace vk::fakes {

class FakeDialogs final : public rahmen::Dialogs {
 public:
  void ask_save_location(std::string_view name, std::function<void(rahmen::SaveChoice)> done) override {
    {
      std::lock_guard hold(lock);
      proposed.emplace_back(name);
      threads.push_back(std::this_thread::get_id());
    }
    done(answer);
  }

  // How the member closes every save dialog.
  rahmen::SaveChoice answer;
  std::mutex lock;  // guards proposed and threads
  std::vector<std::string> proposed;
  std::vector<std::thread::id> threads;
};

}  // namespace vk::fakes
