#pragma once
// Hands a URL to the system's default handler for its scheme, never through a shell command line.

#include <string_view>

namespace vk::rahmen {

class Opener {
 public:
  virtual ~Opener() = default;
  [[nodiscard]] virtual bool open_uri(std::string_view uri) = 0;
};

}  // namespace vk::rahmen
