#include <algorithm>
#include <array>
#include <cctype>

#include "fenster/fenster.h"

namespace vk::fenster {

namespace {

// What a mail program needs to start a message. Some programs also take "attach" and similar fields and attach the
// local file they name, so every other field is dropped.
constexpr std::array<std::string_view, 5> kept_fields = {"to", "cc", "bcc", "subject", "body"};

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string mail_link_without_attachments(const rahmen::Url& url) {
  std::string out = "mailto:" + url.path;
  if (!url.query) return out;
  char joint = '?';
  std::string_view rest = *url.query;
  for (;;) {
    const auto cut = rest.find('&');
    const std::string_view field = rest.substr(0, cut);
    // The name as the mail program reads it: escapes decoded, any case.
    const auto pairs = rahmen::form_pairs(field);
    if (!pairs.empty() && std::ranges::find(kept_fields, lower(pairs.front().first)) != kept_fields.end()) {
      out += joint;
      out += field;
      joint = '&';
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return out;
}

}  // namespace vk::fenster
