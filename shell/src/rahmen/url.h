#pragma once
// URL parsing with the results a WHATWG URL parser gives for the addresses the shell meets: special schemes
// (http, https, ws, wss, ftp, file) with lower-cased hosts, default ports dropped and dot segments resolved;
// other schemes ("veldakorrin://oauth/callback", "mailto:x@y", "about:blank") with their host kept as written.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk::rahmen {

struct Url {
  std::string scheme;                   // lower-case, without ":"
  std::string host;                     // empty when the URL has none
  std::optional<int> port;              // absent when none was given or it is the scheme's default
  std::string path;                     // as serialised ("/" for an empty path of a special scheme)
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  std::string href;                     // the whole URL as a WHATWG parser serialises it
};

// An absolute URL, or nothing when the text does not parse as one.
[[nodiscard]] std::optional<Url> parse_url(std::string_view text);

// Pairs of an application/x-www-form-urlencoded query ("+" is a blank, percent escapes decoded, a piece without
// "=" has an empty value), in order.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);

// Whether `to` is `shown` with another fragment (and has one): where a navigation stays in the shown document.
[[nodiscard]] bool differs_in_fragment_only(std::string_view to, std::string_view shown);

// Percent escapes decoded once: "%" and two hex digits of either case become the byte they name ("%00" a NUL byte,
// so a caller to whom a NUL or "/" means something checks the result); a "%" that starts no such escape stays, and
// so does "+".
[[nodiscard]] std::string percent_decoded(std::string_view text);

}  // namespace vk::rahmen
