// The whole road of a sign-in in the real program: the stand-in service on the API origin, a private session bus with
// an unlocked keyring, and a page that signs in with the application's own sign-in client through the sign-in
// window. The token set must end up in the keyring and nowhere in the page's storage.

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <map>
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
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string origin = VK_TEST_APP_ORIGIN;

int api_port() { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

struct HttpAnswer {
  int status = 0;  // 0: no answer
  std::string body;
};

// One request to 127.0.0.1:`port`, the connection closed after the answer.
HttpAnswer http(int port, const std::string& method, const std::string& target, const std::string& body = {},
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
// reports arrive.
class Standin {
 public:
  explicit Standin(const std::vector<std::string>& options = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<std::string> argv{"node", std::string(VK_SOURCE_DIR) + "/tools/standin/cli.mjs", "--port",
                                  std::to_string(api_port())};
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
std::pair<std::string, json> parse_report(const std::string& line) {
  const auto query = line.substr(line.find('?') + 1);
  GHashTable* params = g_uri_parse_params(query.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
  if (!params) return {"", nullptr};
  const auto* step = static_cast<const char*>(g_hash_table_lookup(params, "step"));
  const auto* value = static_cast<const char*>(g_hash_table_lookup(params, "value"));
  std::pair<std::string, json> report{step ? step : "", json::parse(value ? value : "null", nullptr, false)};
  g_hash_table_unref(params);
  return report;
}

std::string tail(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  for (auto it = lines.size() > count ? lines.end() - static_cast<std::ptrdiff_t>(count) : lines.begin();
       it != lines.end(); ++it) {
    text += "  " + *it + "\n";
  }
  return text;
}

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  std::ranges::copy_if(lines, std::back_inserter(out), [&](const std::string& l) { return l.starts_with(prefix); });
  return out;
}

TEST(AppSignIn, SignInThroughTheSignInWindowStoresTheTokenSetInTheKeyringOnly) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  const auto switched = standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})");
  ASSERT_EQ(switched.status, 200) << switched.body;

  Sandbox sandbox;
  Program program(sandbox, {},
                  {{"VK_TEST_START_PATH", "/__test/appsignin.html"},
                   {"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}});
  const auto diagnosis = [&] {
    return "stand-in log:\n" + tail(standin.log(), 25) + "program events:\n" + tail(sandbox.probe_lines(), 25);
  };

  // The page's one report, unless the program ends first.
  std::optional<std::string> line;
  for (const auto deadline = Clock::now() + 20s; !line && Clock::now() < deadline;) {
    if (const auto ended = program.wait(0ms)) FAIL() << "the program ended with " << *ended << "\n" << diagnosis();
    line = standin.wait_for_log("GET /__probe?", 0, 250ms);
  }
  ASSERT_TRUE(line) << "the page reported nothing within 20 s\n" << diagnosis();
  auto [step, report] = parse_report(*line);
  ASSERT_EQ(step, "signed-in") << report.dump() << "\n" << diagnosis();

  EXPECT_EQ(report["signIn"], (json{{"ok", "/partien"}})) << "the sign-in ends on the page it started from\n"
                                                          << diagnosis();
  EXPECT_EQ(report["redirects"], 1) << "the captured redirect reaches the page once";
  EXPECT_EQ(report["loggedIn"], true);
  EXPECT_EQ(report["freshClient"], true) << "a new sign-in client finds the set through the secure store";

  // Through the sign-in window: the shell loaded the authorisation address there and closed the window on capture.
  const auto authorisations = matching(standin.log(), "GET /oauth/auth?");
  ASSERT_EQ(authorisations.size(), 1u) << diagnosis();
  EXPECT_NE(authorisations[0].find("client_id=veldakorrin-desktop"), std::string::npos) << authorisations[0];
  EXPECT_NE(authorisations[0].find("&vn_ui=fenster"), std::string::npos) << authorisations[0];
  EXPECT_TRUE(sandbox.wait_for_line("window-built anmeldung", 1s)) << diagnosis();
  EXPECT_TRUE(sandbox.wait_for_line("window-destroyed anmeldung", 10s)) << "the window closes after the capture";
  auto oauth = json::parse(standin.request("GET", "/__standin/oauth").body, nullptr, false);
  ASSERT_TRUE(oauth.is_object()) << "the stand-in's sign-in summary is no JSON object";
  EXPECT_EQ(oauth["log"].size(), 1u) << oauth.dump();
  EXPECT_EQ(oauth["log"][0]["grant"], "authorization_code");
  EXPECT_EQ(oauth["log"][0]["ok"], true) << "the code was exchanged once, with its verifier";

  // In the keyring, read by another process: the member's live token set.
  const auto stored = run(keyring, "get", "tokens");
  ASSERT_EQ(stored.answer, "value") << stored.err;
  auto set = json::parse(stored.value, nullptr, false);
  ASSERT_TRUE(set.is_object()) << "the stored value is no JSON object";
  // Only the shape is shown on failure: the tokens stay out of the test's output.
  std::string shape;
  for (const auto& [name, value] : set.items()) shape += name + ":" + value.type_name() + " ";
  ASSERT_TRUE(set["accessToken"].is_string() && !set["accessToken"].get<std::string>().empty()) << shape;
  EXPECT_TRUE(set["refreshToken"].is_string() && !set["refreshToken"].get<std::string>().empty()) << shape;
  EXPECT_TRUE(set["idToken"].is_string()) << shape;
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  EXPECT_TRUE(set["expiresAt"].is_number() && set["expiresAt"].get<double>() > static_cast<double>(now_ms))
      << "expiresAt " << set["expiresAt"];
  const auto profile = standin.request("GET", "/api/auth/profile", {},
                                       "Authorization: Bearer " + set["accessToken"].get<std::string>() + "\r\n");
  ASSERT_EQ(profile.status, 200) << "the stored access token is not valid: " << profile.body;
  EXPECT_EQ(json::parse(profile.body, nullptr, false)["user"]["nick"], "anna");

  // Not in the page's storage: no value holds a token, no key names one, and the flow record is gone.
  EXPECT_GE(report["secretsKnown"], 2) << "the page knew the tokens it searched for";
  for (const char* area : {"local", "session"}) {
    SCOPED_TRACE(area);
    EXPECT_EQ(report[area]["holdsToken"], false) << report[area].dump();
    for (const auto& key : report[area]["keys"]) {
      std::string lower = key.get<std::string>();
      std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
      EXPECT_EQ(lower.find("token"), std::string::npos) << "page storage has the key " << key;
      EXPECT_NE(key, "vk.oauthFlow") << "the flow record outlived the sign-in";
    }
  }
}

// The probe page's one report, unless the program ends first or `limit` passes.
std::optional<std::pair<std::string, json>> next_report(Standin& standin, Program& program, std::size_t skip,
                                                        std::chrono::milliseconds limit) {
  for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
    if (program.wait(0ms)) return std::nullopt;
    if (const auto line = standin.wait_for_log("GET /__probe?", skip, 250ms)) return parse_report(*line);
  }
  return std::nullopt;
}

// What scripts/run.sh promises: the program and the stand-in started again continue the sign-in, because the
// stand-in keeps the tokens it issued in its state file and the program keeps its set in the keyring.
TEST(AppSignIn, SignInOutlivesARestartOfProgramAndStandinWithAStateFile) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Sandbox sandbox;
  const std::string state = (sandbox.root() / "standin-state.bin").string();
  const std::map<std::string, std::string> bus{{"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}};
  auto with = [&](const std::string& page) {
    auto env = bus;
    env["VK_TEST_START_PATH"] = page;
    return env;
  };

  {
    Standin standin({"--state", state});
    // Access tokens that run out at once: the next start has to renew with the refresh token.
    const auto switched = standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna", "accessTtl": 1})");
    ASSERT_EQ(switched.status, 200) << switched.body;
    Program program(sandbox, {}, with("/__test/appsignin.html"));
    const auto report = next_report(standin, program, 0, 30s);
    ASSERT_TRUE(report) << "the first start reported nothing\n" << tail(standin.log(), 25);
    ASSERT_EQ(report->first, "signed-in") << report->second.dump();
    ASSERT_EQ(report->second["loggedIn"], true) << report->second.dump();
    program.stop();
  }

  Standin standin({"--state", state});
  Program program(sandbox, {}, with("/__test/signedin.html"));
  const auto report = next_report(standin, program, 0, 30s);
  ASSERT_TRUE(report) << "the second start reported nothing\n" << tail(standin.log(), 25);
  EXPECT_EQ(report->first, "profile");
  EXPECT_EQ(report->second, (json{{"loaded", true}, {"nick", "anna"}})) << tail(standin.log(), 25);
  auto oauth = json::parse(standin.request("GET", "/__standin/oauth").body, nullptr, false);
  ASSERT_TRUE(oauth.is_object());
  json refreshes = json::array();
  for (const auto& entry : oauth["log"]) {
    if (entry["grant"] == "refresh_token") refreshes.push_back(entry);
  }
  ASSERT_FALSE(refreshes.empty()) << "the restarted program did not renew: " << oauth["log"].dump();
  EXPECT_EQ(refreshes.back()["ok"], true) << "a refresh token issued before the restart renews after it: "
                                          << refreshes.dump();
}

// A view that has never been shown loads from the program's packed files: the service is never asked for a module,
// so going offline cannot keep a tab from drawing, and no stale-module reload can come from it.
TEST(AppSignIn, EveryViewModuleLoadsFromTheProgramWithoutTheService) {
  Standin standin;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/views.html"}});
  const auto report = next_report(standin, program, 0, 30s);
  ASSERT_TRUE(report) << "the page reported nothing\n" << tail(standin.log(), 25);
  ASSERT_EQ(report->first, "views");
  EXPECT_GT(report->second["count"].get<int>(), 30) << report->second.dump();
  EXPECT_EQ(report->second["failed"], json::array()) << report->second.dump();
  for (const auto& line : standin.log()) {
    EXPECT_FALSE(line.starts_with("GET /app/") || line.starts_with("GET /version.json")) << "asked the service: " << line;
  }
}

}  // namespace
}  // namespace vk::testing
