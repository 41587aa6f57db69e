#pragma once
// What the local origin answers for one request path.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vk::rahmen {

struct SchemeResponse {
  std::string body;
  std::string content_type;
  std::optional<std::string> content_security_policy;
};

using AssetServer = std::function<SchemeResponse(std::string_view path)>;

}  // namespace vk::rahmen
