/*
 * Checks and cleans text that comes from pages. `decode` splits UTF-8 into code points with their
 * byte positions. `sanitize_title` uses those positions to drop control characters, keep at most
 * 120 characters and trim white space, copying the original bytes of what it keeps. `is_app_path`
 * and `is_window_key` gate the path and key before a window is opened.
 */
#include <cstdint>
#include <vector>

#include "fenster/fenster.h"

namespace vk::fenster {

namespace {

// One character of UTF-8 text: its code point and where its bytes lie. A byte that starts no valid sequence counts
// as one character of its own, so nothing is lost or merged.
struct Char {
  char32_t code;
  std::size_t begin;
  std::size_t size;
};

std::vector<Char> decode(std::string_view text) {
  std::vector<Char> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. A continuation byte or any byte from 0xF8 up gives 0.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t code = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut off by the end of the text is invalid.
    bool valid = n != 0 && i + n <= text.size();
    for (std::size_t k = 1; valid && k < n; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      valid = (c & 0xC0) == 0x80;
      code = (code << 6) | (c & 0x3F);
    }
    // For example, in "\xC3A" the byte C3 announces two bytes but 'A' is no continuation byte. So
    // C3 becomes U+FFFD of size 1, and 'A' is decoded on the next round.
    if (!valid) {
      out.push_back({0xFFFD, i, 1});
      ++i;
      continue;
    }
    out.push_back({code, i, n});
    i += n;
  }
  return out;
}

// Covers the C0 controls (tab and newline included), DEL and the C1 controls.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string sanitize_title(std::string_view text) {
  std::vector<Char> kept;
  for (const Char& c : decode(text)) {
    if (is_control(c.code)) continue;
    // The cap counts characters after controls are removed but before trimming, so leading white
    // space uses up part of the 120.
    if (kept.size() == 120) break;
    kept.push_back(c);
  }
  std::size_t first = 0;
  std::size_t last = kept.size();
  while (first < last && is_white_space(kept[first].code)) ++first;
  while (last > first && is_white_space(kept[last - 1].code)) --last;
  std::string out;
  // Bytes are copied from `text` by position, so an invalid byte comes out as it was, not as
  // U+FFFD.
  for (std::size_t i = first; i < last; ++i) out.append(text.substr(kept[i].begin, kept[i].size));
  return out;
}

bool is_app_path(std::string_view text) {
  if (text.empty() || text.front() != '/') return false;
  // A leading "//" is refused even though it starts with '/'.
  if (text.starts_with("//")) return false;
  // The limit is in bytes, not characters.
  if (text.size() > 300) return false;
  for (const Char& c : decode(text)) {
    if (is_control(c.code) || c.code == '\\') return false;
  }
  return true;
}

bool is_window_key(std::string_view key) {
  // Checks byte by byte, so any non-ASCII byte fails.
  if (key.empty() || key.size() > 64) return false;
  for (char c : key) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vk::fenster
