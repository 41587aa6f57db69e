#pragma once
// Serving the packed web application on the local origin. Every path is answered: a path that names no asset gets
// the entry page, whose router then shows the route.

#include <span>
#include <string>
#include <string_view>

#include "kern/asset_table.h"
#include "kern/kontext.h"
#include "rahmen/ergebnis.h"
#include "rahmen/scheme.h"

namespace vk::main {

// The asset's bytes; fails when the stream is corrupt or does not give the recorded size.
[[nodiscard]] rahmen::Ergebnis<std::string> decompress(const kern::PackedAsset& asset);

// The Content-Type for a served path, by the extension of its last segment.
[[nodiscard]] std::string_view content_type(std::string_view path);

// The answer of the local origin to one request path; HTML pages carry the content security policy, and no answer
// may be shown in a frame.
[[nodiscard]] rahmen::SchemeResponse serve_local(const kern::AppContext& context, std::string_view request_path);

}  // namespace vk::main
