#pragma once
// The stand-in service for the integration tests: started as its command line starts it, on the API origin's port,
// with its request log (where the probe pages report) and plain HTTP requests to it.

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "integration/keyring.h"
#include "integration/program.h"

extern char** environ;

namespace vk::testing {

using namespace std::chrono_literals;

inline const std::string origin = VK_TEST_APP_ORIGIN;

inline int api_port() { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

struct HttpAnswer {
  int status = 0;  // 0: no answer
  std::string body;
};

// One request to 127.0.0.1:`port`, the connection closed after the answer.
inline HttpAnswer http(int port, const std::string& method, const std::string& target, const std::string& body = {},
                const std::string& headers = {}) {
  HttpAnswer answer;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return answer;
  const timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n" + headers + "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string_view rest = request;
    while (!rest.empty()) {
      const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (sent <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    std::string reply;
    char buffer[8192];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(got));
    const auto space = reply.find(' ');
    const auto end = reply.find("\r\n\r\n");
    if (reply.starts_with("HTTP/1.1 ") && space != std::string::npos && end != std::string::npos) {
      answer.status = std::atoi(reply.c_str() + space + 1);
      answer.body = reply.substr(end + 4);
    }
  }
  ::close(fd);
  return answer;
}

// The stand-in service as its command line starts it, on the API origin's port, with `options` added (a state
// file, say). Its request log (standard error, one "METHOD target" line per request) is where the probe page's
// reports arrive. `script` starts it in place of its command line (a test's own additions), taking the same
// options and printing the same lines.
class Standin {
 public:
  explicit Standin(const std::vector<std::string>& options = {},
                   const std::string& script = std::string(VK_SOURCE_DIR) + "/tools/standin/cli.mjs") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<std::string> argv{"node", script, "--port", std::to_string(api_port())};
    argv.insert(argv.end(), options.begin(), options.end());
    child_ = spawn(argv, env, false, {1, 2});
    reader_ = std::thread([this] { read(); });
    // Its first line is the address it listens on.
    std::unique_lock hold(lock_);
    if (!changed_.wait_for(hold, 15s, [this] { return !out_.empty() || ended_; })) {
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
    return http(api_port(), method, target, body, headers);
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
      for (const auto deadline = Clock::now() + 5s; (done = ::waitpid(child_.pid, &status, WNOHANG)) == 0 &&
                                                    Clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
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

// The step and value of a probe report's log line ("GET /__probe?step=…&value=<JSON>").
inline std::pair<std::string, nlohmann::json> parse_report(const std::string& line) {
  const auto query = line.substr(line.find('?') + 1);
  GHashTable* params = g_uri_parse_params(query.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
  if (!params) return {"", nullptr};
  const auto* step = static_cast<const char*>(g_hash_table_lookup(params, "step"));
  const auto* value = static_cast<const char*>(g_hash_table_lookup(params, "value"));
  std::pair<std::string, nlohmann::json> report{step ? step : "", nlohmann::json::parse(value ? value : "null", nullptr, false)};
  g_hash_table_unref(params);
  return report;
}

// The probe page's report after the first `skip`, unless the program ends first or `limit` passes.
inline std::optional<std::pair<std::string, nlohmann::json>> next_report(Standin& standin, Program& program,
                                                                         std::size_t skip,
                                                                         std::chrono::milliseconds limit) {
  for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
    if (program.wait(std::chrono::milliseconds(0))) return std::nullopt;
    if (const auto line = standin.wait_for_log("GET /__probe?", skip, std::chrono::milliseconds(250))) {
      return parse_report(*line);
    }
  }
  return std::nullopt;
}

// Whether a program still runs, for a failure's message.
inline std::string run_state(Program& program) {
  const auto ended = program.wait(std::chrono::milliseconds(0));
  return ended ? "the program ended with " + std::to_string(*ended) : "the program still runs";
}

inline std::string tail(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  for (auto it = lines.size() > count ? lines.end() - static_cast<std::ptrdiff_t>(count) : lines.begin();
       it != lines.end(); ++it) {
    text += "  " + *it + "\n";
  }
  return text;
}

inline std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  std::ranges::copy_if(lines, std::back_inserter(out), [&](const std::string& l) { return l.starts_with(prefix); });
  return out;
}

}  // namespace vk::testing
