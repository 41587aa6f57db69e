#include "main/assets.h"

#include "kern/fatal.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace vk::main {

namespace {

std::string_view extension(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
         });
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> content_types{{
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"txt", "text/plain; charset=utf-8"},
    {"woff2", "font/woff2"},
    {"", "text/plain; charset=utf-8"},
}};

// No answer of the local origin is shown in a frame, nested or not: a page of the program there would be a second
// application on the main page's origin, under a frame that someone else controls. Both forms, for engines that know
// only the older header.
constexpr std::string_view framing_denied_policy = "frame-ancestors 'none'";
constexpr std::string_view framing_denied = "DENY";

}  // namespace

rahmen::Ergebnis<std::string> decompress(const kern::PackedAsset& asset) {
  std::string bytes(asset.raw_size, '\0');
  std::size_t decoded = bytes.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.size, asset.data, &decoded, reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.raw_size) {
    return rahmen::Fehler{"corrupt asset " + std::string(asset.path)};
  }
  return bytes;
}

std::string_view content_type(std::string_view path) {
  const std::string_view ext = extension(path);
  for (const auto& [known, type] : content_types) {
    if (equals_ignoring_case(ext, known)) return type;
  }
  return content_types.back().second;
}

rahmen::SchemeResponse serve_local(const kern::AppContext& context, std::string_view request_path) {
  const kern::PackedAsset* asset = rahmen::find_asset(context.assets, request_path);
  rahmen::SchemeResponse response;
  response.content_type = content_type("");
  response.content_security_policy = std::string(framing_denied_policy);
  response.frame_options = std::string(framing_denied);
  if (asset == nullptr) return response;
  auto bytes = decompress(*asset);
  if (!bytes) {
    // The table is made and checked when the program is built; a stream that does not decode is a broken build.
    kern::fatal(bytes.error());
  }
  response.body = std::move(bytes.value());
  response.content_type = content_type(asset->path);
  if (asset->path.ends_with(".html")) response.content_security_policy = content_security_policy(context);
  return response;
}

}  // namespace vk::main
