#include "integration/standin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace vk::testing {

int standin_port() {
  const std::string origin = VK_TEST_APP_ORIGIN;
  return std::stoi(origin.substr(origin.rfind(':') + 1));
}

HttpAnswer http(int port, const std::string& method, const std::string& target, const std::string& body,
                const std::string& headers) {
  HttpAnswer answer;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return answer;
  // Ten-second send and receive timeouts keep a silent peer from holding up the test; a timed-out
  // recv ends the read loop.
  const timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // Connection: close lets the reply be read to the end of the stream; each entry in `headers`
    // must end in CRLF.
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n" + headers + "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string_view rest = request;
    while (!rest.empty()) {
      // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; short sends loop on the
      // rest.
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

}  // namespace vk::testing
