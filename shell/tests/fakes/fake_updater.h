#pragma once
// In-memory stand-ins for the update module's facilities: an HTTP client that serves prepared answers, dialogs
// that answer from a script, and a system whose restart is only recorded. Every call is written to one shared log,
// so a test can check the order of what happened.

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "aktualisierung/updater.h"

namespace vk::fakes {

struct UpdateLog {
  void add(std::string line) {
    std::lock_guard hold(lock);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> snapshot() {
    std::lock_guard hold(lock);
    return lines;
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

class FakeHttp final : public aktualisierung::HttpClient {
 public:
  explicit FakeHttp(UpdateLog& log) : log_(log) {}

  // Answers for `url`, used one after the other; the last one stays.
  void serve(const std::string& url, rahmen::Ergebnis<std::string> answer) {
    std::lock_guard hold(lock_);
    answers_[url].push_back(std::move(answer));
  }

  // `answer` from now on, in place of what was prepared for `url`.
  void set(const std::string& url, rahmen::Ergebnis<std::string> answer) {
    std::lock_guard hold(lock_);
    answers_[url].clear();
    answers_[url].push_back(std::move(answer));
  }

  rahmen::Ergebnis<std::string> get(const aktualisierung::Fetch& fetch) override {
    log_.add("get " + fetch.url);
    std::lock_guard hold(lock_);
    fetches.push_back(fetch);
    auto found = answers_.find(fetch.url);
    if (found == answers_.end() || found->second.empty()) return rahmen::Fehler{"no route"};
    auto answer = found->second.front();
    if (found->second.size() > 1) found->second.pop_front();
    return answer;
  }

  std::vector<aktualisierung::Fetch> fetches;

 private:
  UpdateLog& log_;
  std::mutex lock_;
  std::map<std::string, std::deque<rahmen::Ergebnis<std::string>>> answers_;
};

class FakeUpdateDialogs final : public aktualisierung::Dialogs {
 public:
  struct Shown {
    aktualisierung::DialogKind kind;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
  };

  explicit FakeUpdateDialogs(UpdateLog& log) : log_(log) {}

  // The answers of the questions to come, in order; with none left a question is closed (button 2).
  void answer(std::vector<bool> choices) {
    std::lock_guard hold(lock_);
    answers_.insert(answers_.end(), choices.begin(), choices.end());
  }

  bool ask_question(aktualisierung::DialogKind kind, const std::string& title, const std::string& message,
                    const std::string& button1, const std::string& button2) override {
    log_.add("ask " + title);
    std::lock_guard hold(lock_);
    shown.push_back({kind, title, message, {button1, button2}});
    if (answers_.empty()) return false;
    const bool choice = answers_.front();
    answers_.pop_front();
    return choice;
  }

  void show_message(const std::string& title, const std::string& message, const std::string& ok) override {
    log_.add("message " + title);
    std::lock_guard hold(lock_);
    shown.push_back({aktualisierung::DialogKind::information, title, message, {ok}});
  }

  std::vector<Shown> shown;

 private:
  UpdateLog& log_;
  std::mutex lock_;
  std::deque<bool> answers_;
};

class FakeSystem final : public aktualisierung::System {
 public:
  explicit FakeSystem(UpdateLog& log) : log_(log) {}

  std::optional<std::filesystem::path> executable() override { return path; }

  rahmen::Status restart(const std::filesystem::path& executable,
                         const std::vector<std::string>& args) override {
    log_.add("restart " + executable.string());
    restarts.push_back(args);
    return rahmen::erfolg();
  }

  std::optional<std::filesystem::path> path;
  std::vector<std::vector<std::string>> restarts;

 private:
  UpdateLog& log_;
};

// An updater over the three fakes.
struct FakeUpdater {
  UpdateLog log;
  FakeHttp http{log};
  FakeUpdateDialogs dialogs{log};
  FakeSystem system{log};
  aktualisierung::Updater updater{{http, dialogs, system}};
};

}  // namespace vk::fakes
