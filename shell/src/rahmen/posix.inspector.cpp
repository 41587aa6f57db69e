// The inspector's variables, taken out of this process's environment.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rahmen/inspector.h"

extern char** environ;

namespace vk::rahmen {

void close_inspector_servers() {
  // By prefix: a later WebKit may read a further variable of the same family.
  constexpr std::string_view prefix = "WEBKIT_INSPECTOR";
  std::vector<std::string> names;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with(prefix)) names.emplace_back(text.substr(0, text.find('=')));
  }
  for (const auto& name : names) ::unsetenv(name.c_str());
}

}  // namespace vk::rahmen
