// Runs one secure-store command against the session's Secret Service, for the integration tests: a second process
// that reads what another one wrote.
//
//   vk_secret_store_helper get KEY      the value goes to file descriptor 3, never to stdout
//   vk_secret_store_helper set KEY      the value comes from stdin
//   vk_secret_store_helper remove KEY
//
// stdout gets one line: "ok", "null", "value" or "error <text>".

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "bridge/secure_store.h"

int main(int argc, char** argv) {
  using namespace vk;
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " get|set|remove KEY\n";
    return 2;
  }
  const std::string command = argv[1], key = argv[2];
  auto store = bridge::secret_service_credentials();

  if (command == "get") {
    auto result = bridge::secure_get(*store, key);
    if (!result) {
      std::cout << "error " << result.error() << "\n";
    } else if (!result.value()) {
      std::cout << "null\n";
    } else {
      const std::string& value = *result.value();
      for (std::size_t done = 0; done < value.size();) {
        const ssize_t wrote = ::write(3, value.data() + done, value.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
      std::cout << "value\n";
    }
    return 0;
  }
  if (command == "set" || command == "remove") {
    rahmen::Status result = rahmen::erfolg();
    if (command == "set") {
      const std::string value(std::istreambuf_iterator<char>(std::cin), {});
      result = bridge::secure_set(*store, key, value);
    } else {
      result = bridge::secure_remove(*store, key);
    }
    std::cout << (result ? std::string("ok") : "error " + result.error()) << "\n";
    return 0;
  }
  std::cerr << "unknown command\n";
  return 2;
}
