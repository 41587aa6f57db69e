#pragma once
// Runs the real program for a test: its own temporary home and XDG folders, the probe file, and a listener at the
// API origin where the probe pages post what they observed.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vk::testing {

// An HTTP listener on the port of the build's API origin that records the bodies of POST /probe.
class ProbeServer {
 public:
  ProbeServer();
  ~ProbeServer();
  // The next body, or nothing after `limit`.
  std::optional<std::string> next_body(std::chrono::milliseconds limit);

 private:
  void serve();
  int socket_ = -1;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::string> bodies_;
  bool stopping_ = false;
};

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

 private:
  std::filesystem::path root_;
};

class Program {
 public:
  Program(const Sandbox& sandbox, std::vector<std::string> args, const std::map<std::string, std::string>& env = {});
  ~Program();
  // The exit code, or nothing when it is still running after `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace vk::testing
