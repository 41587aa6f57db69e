/*
 * Finds deep-link URLs on a command line, keeps the latest one as the current URLs, and tells
 * listeners with a JSON-array payload. handle_opened_urls turns that payload back into URLs for
 * the intake. The constructor reads the start command line, and hand_command_line handles each
 * second start the same way, then notifies.
 */
#include "main/deep_links.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

namespace vk::main {

std::optional<rahmen::Url> deep_link_of(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& schemes) {
  // Only the program path plus exactly one argument can carry a link.
  if (argv.size() != 2) return std::nullopt;
  auto url = rahmen::parse_url(argv[1]);
  // The scheme must equal a configured one exactly as a string.
  if (!url || std::find(schemes.begin(), schemes.end(), url->scheme) == schemes.end()) return std::nullopt;
  return url;
}

std::string deep_link_payload(const std::vector<rahmen::Url>& urls) {
  auto array = nlohmann::json::array();
  // Each URL is serialised by its href.
  for (const auto& url : urls) array.push_back(url.href);
  return array.dump();
}

DeepLinks::DeepLinks(std::vector<std::string> schemes, const std::vector<std::string>& start_argv)
    : schemes_(std::move(schemes)) {
  if (auto url = deep_link_of(start_argv, schemes_)) current_ = std::vector<rahmen::Url>{std::move(*url)};
}

void DeepLinks::listen(Listener listener) { listeners_.push_back(std::move(listener)); }

void DeepLinks::hand_command_line(const std::vector<std::string>& argv) {
  auto url = deep_link_of(argv, schemes_);
  if (!url) return;
  current_ = std::vector<rahmen::Url>{std::move(*url)};
  const std::string payload = deep_link_payload(*current_);
  // A listener may listen anew; go over the ones present now.
  const auto listeners = listeners_;
  for (const auto& listener : listeners) listener(payload);
}

void handle_opened_urls(std::string_view payload, const std::function<void(const std::string& url)>& intake) {
  // Without exceptions: text after the array, broken UTF-8 and every other fault give a discarded value.
  const auto parsed = nlohmann::json::parse(payload, nullptr, false);
  if (!parsed.is_array()) return;
  // URLs are collected first, so one bad element anywhere drops the whole event before intake sees
  // any of it.
  std::vector<std::string> urls;
  urls.reserve(parsed.size());
  for (const auto& element : parsed) {
    if (!element.is_string()) return;
    auto url = rahmen::parse_url(element.get_ref<const std::string&>());
    if (!url) return;
    urls.push_back(std::move(url->href));
  }
  // Intake runs in array order, only after every element has parsed.
  for (const auto& url : urls) intake(url);
}

}  // namespace vk::main
