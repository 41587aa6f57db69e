// The update module's Linux facilities: the libcurl client against a loopback server of the test (bodies, HTTP
// errors, the size limit, the scheme it is limited to, its time limit) and the restart by exec.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "aktualisierung/updater.h"
#include "fakes/fake_desktop.h"

namespace vk {
namespace {

// Answers each request by its path with a prepared raw HTTP response; a path without one gets no answer at all.
class LoopbackServer {
 public:
  // Binds to loopback with port zero, since the zeroed address leaves sin_port 0, and getsockname
  // then reads back the port the kernel picked; any failing step throws before the serving thread
  // starts.
  explicit LoopbackServer(std::map<std::string, std::string> responses) : responses_(std::move(responses)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("loopback server");
    }
    port_ = ntohs(address.sin_port);
    // The serving thread starts only after port_ is set and the socket listens, so a url() taken
    // right after construction is reachable.
    thread_ = std::thread([this] { serve(); });
  }
  // stopping_ is set before shutdown so that when the blocked accept4 fails the loop ends instead
  // of accepting again; join then waits for serve to return, which for a held connection means
  // waiting until the client has closed it.
  ~LoopbackServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    while (!stopping_) {
      // After shutdown in the destructor accept4 returns a negative value, and this return ends
      // the thread.
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      // Only the request head is read, up to the blank line; a request body is never consumed, and
      // a closed or failed connection stops the loop with whatever has arrived.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      // The path is the second word of the request line: from "GET /big HTTP/1.1" start points
      // past the first space and the substring runs to the next space, giving "/big".
      const auto start = request.find(' ') + 1;
      const auto path = request.substr(start, request.find(' ', start) - start);
      const auto response = responses_.find(path);
      if (response == responses_.end()) {
        // Holds the connection without answering until the client gives up.
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
      } else {
        (void)::send(client, response->second.data(), response->second.size(), MSG_NOSIGNAL);
      }
      ::close(client);
    }
  }

  std::map<std::string, std::string> responses_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// response("404 Not Found", "no") gives the status line, Content-Length: 2, Connection: close, a
// blank line and "no"; each header in extra must end with its own \r\n.
std::string response(const std::string& status, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
         extra + "\r\n" + body;
}

// The client honours the proxy variables; the loopback server is reached directly wherever the tests run.
void bypass_proxies() { ::setenv("no_proxy", "127.0.0.1,localhost", 1); }

TEST(UpdateHttp, FetchesWithinItsLimits) {
  bypass_proxies();
  const std::string big(4096, 'x');
  LoopbackServer server({
      {"/latest.json", response("200 OK", R"({"version":"0.9.0"})")},
      {"/missing", response("404 Not Found", "no")},
      {"/big", response("200 OK", big)},
      {"/moved", response("302 Found", "", "Location: /latest.json\r\n")},
  });
  auto http = aktualisierung::curl_http_client();
  // max_bytes of 1024 sits below the 4096-byte /big body and above the other bodies, and the
  // five-second limit keeps a stalled fetch from hanging the test.
  const aktualisierung::Fetch base{.url = "", .scheme = "http", .max_bytes = 1024, .time_limit = std::chrono::seconds(5)};

  auto fetch = base;
  fetch.url = server.url("/latest.json");
  auto body = http->get(fetch);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body.value(), R"({"version":"0.9.0"})");

  // The Location is a relative path on the same http origin, so fetching /moved ends with the
  // manifest's body.
  fetch.url = server.url("/moved");
  body = http->get(fetch);
  ASSERT_TRUE(body) << "a redirect within the scheme is followed: " << body.error();
  EXPECT_EQ(body.value(), R"({"version":"0.9.0"})");

  fetch.url = server.url("/missing");
  EXPECT_FALSE(http->get(fetch)) << "an HTTP error is a failure";

  fetch.url = server.url("/big");
  body = http->get(fetch);
  ASSERT_FALSE(body) << "a body over the limit is refused";
  EXPECT_EQ(body.error(), "too large");

  // Reset to base so that only the scheme differs from the first, successful fetch.
  fetch = base;
  fetch.url = server.url("/latest.json");
  fetch.scheme = "https";
  EXPECT_FALSE(http->get(fetch)) << "an http address is not fetched where only https is allowed";
}

TEST(UpdateHttp, GivesUpAfterItsTimeLimit) {
  bypass_proxies();
  // With no prepared responses the server holds every connection open, so only the client's
  // one-second limit ends the fetch; the five-second bound leaves slack for a slow machine.
  LoopbackServer server({});
  auto http = aktualisierung::curl_http_client();
  const auto started = std::chrono::steady_clock::now();
  const auto body = http->get(
      {.url = server.url("/silent"), .scheme = "http", .max_bytes = 1024, .time_limit = std::chrono::seconds(1)});
  EXPECT_FALSE(body);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(UpdateSystem, RestartRunsTheGivenProgramWithTheArguments) {
  fakes::ScratchDir scratch;
  auto system = aktualisierung::posix_system();
  const auto self = system->executable();
  ASSERT_TRUE(self);
  EXPECT_TRUE(self->is_absolute());
  EXPECT_TRUE(std::filesystem::equivalent(*self, "/proc/self/exe"));

  const auto out = scratch.path / "args";
  // The restart runs in a forked child so the exec replaces the child and not the test process;
  // the parent then reads what the new program wrote.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)system->restart("/bin/sh", {"sh", "-c", "printf '%s|%s' \"$0\" \"$1\" > '" + out.string() + "'",
                                      "--autostart", "veldakorrin://oauth/callback?code=1"});
    ::_exit(99);  // exec failed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exit status 0 comes from sh after its printf; 99 would mean restart returned in the child.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "--autostart|veldakorrin://oauth/callback?code=1");

  // Here the exec is tried in the test process itself; with no such program restart returns a
  // failure and the process goes on.
  EXPECT_FALSE(system->restart(scratch.path / "missing", {"missing"})) << "a failed exec returns";
}

}  // namespace
}  // namespace vk
