/*
 * Decodes percent escapes and compares addresses up to their fragments by plain character scans.
 */
#include "rahmen/url.h"

namespace vk::rahmen {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "a%2Fb" gives "a/b"; a "%" without two following hex digits, as in "%G1", is copied.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool differs_in_fragment_only(std::string_view to, std::string_view shown) {
  const std::size_t hash = to.find('#');
  // True for "p#x" against "p" or "p#y"; a target without "#" is always false.
  return hash != std::string_view::npos && to.substr(0, hash) == shown.substr(0, shown.find('#'));
}

}  // namespace vk::rahmen
