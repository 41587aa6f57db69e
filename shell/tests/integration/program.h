#pragma once
// Runs the real program for a test: its own temporary home and XDG folders, the probe file, and a listener at the
// API origin where the probe pages post what they observed.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vk::testing {

// An HTTP listener on the port of the build's API origin that records the bodies of POST /probe. Every other
// request gets a small page, or the answer set for its address.
class ProbeServer {
 public:
  struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
  };

  ProbeServer();
  ~ProbeServer();
  // The next body, or nothing after `limit`.
  std::optional<std::string> next_body(std::chrono::milliseconds limit);
  // Requests whose target (path and query) starts with `target_prefix` get `response`; the first match wins.
  void answer(std::string target_prefix, Response response);
  // The targets of every request so far, in order.
  std::vector<std::string> targets();

 private:
  void serve();
  std::string reply_for(const std::string& target);
  int socket_ = -1;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::string> bodies_;
  std::vector<std::pair<std::string, Response>> answers_;
  std::vector<std::string> targets_;
  bool stopping_ = false;
};

// This process's environment as a map, and a map as the "KEY=value" list a new process is given.
std::map<std::string, std::string> current_environment();
std::vector<std::string> environment_list(const std::map<std::string, std::string>& vars);

// The next report of a probe page, which must be the step `name`; its value (null, and a failure, when none came).
nlohmann::json next_step(ProbeServer& server, const std::string& name,
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

// The next `count` reports of a probe page, value by step name; stops at the first that does not come (a failure).
std::map<std::string, nlohmann::json> next_steps(ProbeServer& server, std::size_t count,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(60));

// `text` with every character that a query value cannot hold as it is percent-escaped.
std::string query_escaped(const std::string& text);

// The web processes among the descendants of `root`.
std::vector<pid_t> web_processes_of(pid_t root);

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path probe_file() const { return root_ / "probe.log"; }
  // The environment of a program started in this sandbox.
  std::vector<std::string> environment(const std::map<std::string, std::string>& extra = {}) const;
  std::vector<std::string> probe_lines() const;
  // Waits until a probe line equal to `line` (or starting with it, when `prefix`) appears.
  bool wait_for_line(const std::string& line, std::chrono::milliseconds limit, bool prefix = false) const;
  // Makes a script the default handler of http and https links; it appends each URL it is handed, one a line, to
  // the file it returns.
  std::filesystem::path install_browser() const;

 private:
  std::filesystem::path root_;
};

class Program {
 public:
  // `error_output`: a file that takes the program's standard error stream; without one it is the test's.
  Program(const Sandbox& sandbox, std::vector<std::string> args, const std::map<std::string, std::string>& env = {},
          const std::optional<std::filesystem::path>& error_output = std::nullopt);
  ~Program();
  // The exit code, or nothing when it is still running after `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void stop();
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace vk::testing
