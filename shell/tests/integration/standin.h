#pragma once
// The stand-in service for tests of the real program: started as its command line starts it, on the port of the
// build's API origin, and spoken to over plain HTTP.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "integration/keyring.h"

extern char** environ;

namespace vk::testing {

struct HttpAnswer {
  int status = 0;  // 0: no answer
  std::string body;
};

// One request to 127.0.0.1:`port`, the connection closed after the answer.
HttpAnswer http(int port, const std::string& method, const std::string& target, const std::string& body = {},
                const std::string& headers = {});

// The port of the build's API origin.
int standin_port();

// The stand-in service as its command line starts it, on the API origin's port. Its request log (standard error,
// one "METHOD target" line per request) is where the probe page's reports arrive.
class Standin {
 public:
  Standin() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    child_ = spawn({"node", std::string(VK_SOURCE_DIR) + "/tools/standin/cli.mjs", "--port", std::to_string(standin_port())},
                   env, false, {1, 2});
    reader_ = std::thread([this] { read(); });
    // Its first line is the address it listens on.
    std::unique_lock hold(lock_);
    if (!changed_.wait_for(hold, std::chrono::seconds(15), [this] { return !out_.empty() || ended_; })) {
      hold.unlock();
      stop();
      throw std::runtime_error("the stand-in printed nothing within 15 s");
    }
    if (out_.empty()) {
      const std::string why = join(log_);
      hold.unlock();
      stop();
      throw std::runtime_error("the stand-in ended before it listened:\n" + why);
    }
    address_ = out_.front();
  }

  ~Standin() { stop(); }

  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  const std::string& address() const { return address_; }

  HttpAnswer request(const std::string& method, const std::string& target, const std::string& body = {},
                     const std::string& headers = {}) const {
    return http(standin_port(), method, target, body, headers);
  }

  std::vector<std::string> log() {
    std::lock_guard hold(lock_);
    return log_;
  }

  // The first log line starting with `prefix` after the first `skip` such lines, or nothing after `limit`.
  std::optional<std::string> wait_for_log(const std::string& prefix, std::size_t skip, std::chrono::milliseconds limit) {
    std::unique_lock hold(lock_);
    std::optional<std::string> found;
    changed_.wait_for(hold, limit, [&] {
      std::size_t seen = 0;
      for (const auto& line : log_) {
        if (line.starts_with(prefix) && seen++ == skip) {
          found = line;
          return true;
        }
      }
      return ended_;
    });
    return found;
  }

  void stop() {
    if (child_.pid > 0) {
      ::kill(child_.pid, SIGTERM);
      int status = 0;
      pid_t done = 0;
      for (const auto deadline = Clock::now() + std::chrono::seconds(5); (done = ::waitpid(child_.pid, &status, WNOHANG)) == 0 &&
                                                    Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (done == 0) {
        ::kill(child_.pid, SIGKILL);
        ::waitpid(child_.pid, &status, 0);
      }
      child_.pid = -1;
    }
    // The pipes end with the process.
    if (reader_.joinable()) reader_.join();
  }

 private:
  static std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }

  void read() {
    std::vector<pollfd> open;
    for (int fd : child_.outputs) open.push_back({fd, POLLIN, 0});
    std::string pending[2];
    while (std::ranges::any_of(open, [](const pollfd& p) { return p.fd >= 0; })) {
      if (::poll(open.data(), open.size(), 1000) <= 0) continue;
      for (std::size_t i = 0; i < open.size(); ++i) {
        if (open[i].fd < 0 || open[i].revents == 0) continue;
        char buffer[8192];
        const ssize_t got = ::read(open[i].fd, buffer, sizeof buffer);
        if (got <= 0) {
          ::close(open[i].fd);
          open[i].fd = -1;
          continue;
        }
        pending[i].append(buffer, static_cast<std::size_t>(got));
        std::lock_guard hold(lock_);
        for (std::size_t end; (end = pending[i].find('\n')) != std::string::npos; pending[i].erase(0, end + 1)) {
          (i == 0 ? out_ : log_).push_back(pending[i].substr(0, end));
        }
        changed_.notify_all();
      }
    }
    std::lock_guard hold(lock_);
    ended_ = true;
    changed_.notify_all();
  }

  Spawned child_;
  std::thread reader_;
  std::string address_;
  std::mutex lock_;  // guards out_, log_ and ended_
  std::condition_variable changed_;
  std::vector<std::string> out_;
  std::vector<std::string> log_;
  bool ended_ = false;
};

}  // namespace vk::testing
