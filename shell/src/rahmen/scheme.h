#pragma once
// What the local origin answers for one request path. The one rule of which packed file answers a path serves the
// requests and decides what a window's top may show, so that the two never disagree.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kern/asset_table.h"

namespace vk::rahmen {

struct SchemeResponse {
  std::string body;
  std::string content_type;
  std::optional<std::string> content_security_policy;
  std::optional<std::string> frame_options;  // X-Frame-Options
};

using AssetServer = std::function<SchemeResponse(std::string_view path)>;

// The packed file that answers a request path (query and fragment allowed, percent escapes decoded): the path
// itself, then the path + ".html", then the path + "/index.html", then the entry page "/index.html". Null only for a
// table without the entry page.
[[nodiscard]] const kern::PackedAsset* find_asset(std::span<const kern::PackedAsset> assets,
                                                  std::string_view request_path);

// Whether the answer to a request path is a page (an HTML file): the entry page at every address of the application,
// and nothing else in a release build. A script, style sheet, picture or data file is no page.
[[nodiscard]] bool answers_with_page(std::span<const kern::PackedAsset> assets, std::string_view request_path);

}  // namespace vk::rahmen
