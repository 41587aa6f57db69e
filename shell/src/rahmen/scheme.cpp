/*
 * Maps a request path to a packed asset by binary search over the table, trying a fixed sequence
 * of candidate names and falling back to the entry page; answers_with_page uses that same lookup
 * to tell whether the answer is an HTML page.
 */
#include "rahmen/scheme.h"

#include <algorithm>

#include "rahmen/url.h"

namespace vk::rahmen {

namespace {

constexpr std::string_view entry_page = "/index.html";

const kern::PackedAsset* lookup(std::span<const kern::PackedAsset> assets, std::string_view key) {
  // lower_bound needs the table sorted by path.
  const auto it = std::lower_bound(assets.begin(), assets.end(), key,
                                   [](const kern::PackedAsset& asset, std::string_view k) { return asset.path < k; });
  return it != assets.end() && it->path == key ? &*it : nullptr;
}

}  // namespace

const kern::PackedAsset* find_asset(std::span<const kern::PackedAsset> assets, std::string_view request_path) {
  // "/a/b?x=1#y" becomes "/a/b".
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.starts_with('/')) path.remove_prefix(1);
  // Request paths arrive as they stand in the URL; file names with blanks or non-ASCII letters are escaped there.
  std::string candidate = "/" + percent_decoded(path);
  // The bare root "/" answers with the entry page.
  if (candidate == "/") candidate = entry_page;
  // For "/docs" this tries "/docs", "/docs.html", then "/docs/index.html".
  for (const std::string& key : {candidate, candidate + ".html", candidate + "/index.html"}) {
    if (const kern::PackedAsset* asset = lookup(assets, key)) return asset;
  }
  // Any unmatched path gets the entry page, so an unknown address still loads the application.
  return lookup(assets, entry_page);
}

bool answers_with_page(std::span<const kern::PackedAsset> assets, std::string_view request_path) {
  const kern::PackedAsset* asset = find_asset(assets, request_path);
  // Judged by the answering file's name, so a fallback to the entry page counts as a page.
  return asset != nullptr && asset->path.ends_with(".html");
}

}  // namespace vk::rahmen
