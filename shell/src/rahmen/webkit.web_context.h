#pragma once
// The one web context of the process, shared by every web view.

#include <webkit2/webkit2.h>

#include <string>

#include "rahmen/scheme.h"

namespace vk::rahmen {

// Persistent site data and cache under the user's data and cache folders of `app_id`, the local origin served
// from `assets` (which must outlive the context), and no downloads. The caller owns the context.
[[nodiscard]] WebKitWebContext* make_web_context(const std::string& app_id, const AssetServer& assets);

}  // namespace vk::rahmen
