#include "rahmen/window_host.h"

#include "rahmen/url.h"

namespace vk::rahmen {

std::optional<std::string> cors_allowlist_pattern(std::string_view origin) {
  const auto url = parse_url(origin);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty() || url->path != "/" ||
      url->query || url->fragment) {
    return std::nullopt;
  }
  return url->scheme + "://" + url->host + "/*";
}

}  // namespace vk::rahmen
