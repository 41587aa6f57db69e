#include "sprache/sprache.h"

#include <algorithm>
#include <utility>

namespace vk::sprache {

std::atomic<std::uint8_t> language_index{unsettled};

namespace {

constexpr std::array<std::string_view, language_count> codes = {"de", "en", "fr", "es", "it", "ru"};

// Unicode White_Space, the characters that trimming removes: ASCII blanks and line breaks, NEL, no-break and the
// typographic spaces, line and paragraph separators, the ideographic space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The white-space character that starts at `i`, its length in bytes; 0 when none does. Every White_Space
// character is at most three bytes long in UTF-8.
std::size_t white_space_at(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const std::size_t left = text.size() - i;
  if (b(0) < 0x80) return is_white_space(b(0)) ? 1 : 0;
  if ((b(0) >> 5) == 0x6 && left >= 2 && (b(1) & 0xC0) == 0x80) {
    return is_white_space(((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu)) ? 2 : 0;
  }
  if ((b(0) >> 4) == 0xE && left >= 3 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    return is_white_space(((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu)) ? 3 : 0;
  }
  return 0;
}

// The length of the white space that ends at `end`; 0 when none does.
std::size_t white_space_before(std::string_view text, std::size_t end) {
  for (std::size_t n = 1; n <= 3 && n <= end; ++n) {
    if (white_space_at(text, end - n) == n) return n;
  }
  return 0;
}

std::string_view trim(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size()) {
    const auto n = white_space_at(text, first);
    if (n == 0) break;
    first += n;
  }
  std::size_t last = text.size();
  while (last > first) {
    const auto n = white_space_before(text, last);
    if (n == 0) break;
    last -= n;
  }
  return text.substr(first, last - first);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view language_code(UiLanguage language) { return codes.at(static_cast<std::size_t>(language)); }

std::string_view text_in(UiLanguage language, TextId id) {
  return UI_TEXTS.at(static_cast<std::size_t>(id)).at(static_cast<std::size_t>(language));
}

std::optional<UiLanguage> parse_language(std::string_view tag) {
  tag = trim(tag);
  tag = tag.substr(0, tag.find_first_of("-_@."));
  std::string lower(tag);
  for (char& c : lower) c = ascii_lower(c);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (lower == codes[i]) return static_cast<UiLanguage>(i);
  }
  return std::nullopt;
}

namespace {

std::optional<UiLanguage> stored_language(const std::optional<nlohmann::json>& stored) {
  if (!stored || !stored->is_string()) return std::nullopt;
  return parse_language(stored->get_ref<const std::string&>());
}

}  // namespace

UiLanguage choose_language(const std::optional<nlohmann::json>& stored, const std::vector<std::string>& preferred) {
  if (auto language = stored_language(stored)) return *language;
  for (const auto& tag : preferred) {
    if (auto language = parse_language(tag)) return *language;
  }
  return fallback_language;
}

UiLanguage current_language(const einstellungen::Orte& orte, const PreferredLanguages& preferred) {
  if (const auto settled = language_index.load(); settled < language_count) return static_cast<UiLanguage>(settled);
  // The preferred languages are asked only when the settings file does not decide.
  auto candidate = stored_language(einstellungen::read_language_setting(orte));
  if (!candidate) candidate = choose_language(std::nullopt, preferred());
  // Only the first settler writes; a concurrent first use reads what it wrote.
  auto expected = unsettled;
  language_index.compare_exchange_strong(expected, static_cast<std::uint8_t>(*candidate));
  const auto settled = language_index.load();
  return settled < language_count ? static_cast<UiLanguage>(settled) : fallback_language;
}

std::string_view ui_text(const einstellungen::Orte& orte, TextId id) { return text_in(current_language(orte), id); }

std::string fill_placeholders(std::string_view text, const std::vector<Fill>& fills) {
  std::string out(text);
  for (const auto& [name, value] : fills) {
    const std::string placeholder = "{" + std::string(name) + "}";
    // The search goes on after the inserted value, so a value that holds its own placeholder ends the pass.
    for (auto at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at + value.size())) {
      out.replace(at, placeholder.size(), value);
    }
  }
  return out;
}

std::string ui_text_with(const einstellungen::Orte& orte, TextId id, const std::vector<Fill>& fills) {
  return fill_placeholders(ui_text(orte, id), fills);
}

std::optional<std::string> text_for_language(std::string_view block, UiLanguage language) {
  const auto code = language_code(language);
  std::size_t start = 0;
  while (start <= block.size()) {
    const auto end = std::min(block.find('\n', start), block.size());
    auto line = block.substr(start, end - start);
    if (line.ends_with('\r') && end < block.size()) line.remove_suffix(1);
    if (const auto colon = line.find(':'); colon != std::string_view::npos && trim(line.substr(0, colon)) == code) {
      return std::string(trim(line.substr(colon + 1)));
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string translate(std::string_view block, UiLanguage language) {
  if (auto text = text_for_language(block, language)) return std::move(*text);
  if (auto text = text_for_language(block, fallback_language)) return std::move(*text);
  return std::string(trim(block));
}

}  // namespace vk::sprache
