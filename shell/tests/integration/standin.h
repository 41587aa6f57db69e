#pragma once
// The stand-in service for the tests of the whole program: started from its command line on the port of the
// build's API origin, spoken to over plain HTTP, and its request log read back. Probe pages report to the test
// through that log ("GET /__probe?step=…&value=<JSON>"), since a page of the local origin reaches no server
// but the service's.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "integration/keyring.h"

namespace vk::testing {

// The port of the build's API origin.
int api_port();

struct HttpAnswer {
  int status = 0;  // 0: no answer
  std::string body;
};

// One request to 127.0.0.1:`port`, the connection closed after the answer.
HttpAnswer http(int port, const std::string& method, const std::string& target, const std::string& body = {},
                const std::string& headers = {});

// The stand-in service as its command line starts it, on the API origin's port. Its request log (standard error,
// one "METHOD target" line per request) is where the probe page's reports arrive.
class Standin {
 public:
  Standin();
  ~Standin();

  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  const std::string& address() const { return address_; }

  HttpAnswer request(const std::string& method, const std::string& target, const std::string& body = {},
                     const std::string& headers = {}) const;

  std::vector<std::string> log();

  // The first log line starting with `prefix` after the first `skip` such lines, or nothing after `limit`.
  std::optional<std::string> wait_for_log(const std::string& prefix, std::size_t skip, std::chrono::milliseconds limit);

  void stop();

 private:
  void read();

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
std::pair<std::string, nlohmann::json> parse_report(const std::string& line);

// The last `count` lines, indented, for a failure's diagnosis.
std::string tail(const std::vector<std::string>& lines, std::size_t count);

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& prefix);

}  // namespace vk::testing
