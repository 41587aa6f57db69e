#pragma once
// The local origin in a WebKit web context: its scheme counts as secure and may answer cross-origin requests, and
// every request is answered from the embedded application.

#include <webkit2/webkit2.h>

#include "rahmen/scheme.h"

namespace vk::rahmen {

// `assets` must outlive `context`.
void register_local_scheme(WebKitWebContext* context, const AssetServer& assets);

}  // namespace vk::rahmen
