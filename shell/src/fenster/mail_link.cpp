#include <algorithm>
#include <array>
#include <cctype>

#include "fenster/fenster.h"

namespace vk::fenster {

namespace {

// What a mail program needs to start a message. Some programs also take "attach" and similar fields and attach the
// local file they name, so every other field is dropped.
constexpr std::array<std::string_view, 5> kept_fields = {"to", "cc", "bcc", "subject", "body"};
constexpr std::array<std::string_view, 2> attachment_fields = {"attach", "attachment"};

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded once; a "%" that starts no escape stays.
std::string decoded_once(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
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

// The pieces of a query as a lenient mail program may split it: at "&" and at ";".
std::vector<std::string_view> fields_of(std::string_view query) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto cut = query.find_first_of("&;");
    if (!query.substr(0, cut).empty()) fields.push_back(query.substr(0, cut));
    if (cut == std::string_view::npos) break;
    query.remove_prefix(cut + 1);
  }
  return fields;
}

std::string name_of(std::string_view field) { return lower(field.substr(0, field.find('='))); }

// A field that names an attachment however it is read: as written, or decoded once and split again (a program
// that decodes before it splits reads "body=x%26attach%3D…" as two fields).
bool names_an_attachment(std::string_view field) {
  const std::string decoded = decoded_once(field);
  for (const std::string_view piece : fields_of(decoded)) {
    if (std::ranges::find(attachment_fields, name_of(piece)) != attachment_fields.end()) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> mail_link_without_attachments(const rahmen::Url& url) {
  // An escaped "?" in the address starts the fields for a program that decodes the address first; those fields
  // would pass unseen here.
  if (decoded_once(url.path).find('?') != std::string::npos) return std::nullopt;
  std::string out = "mailto:" + url.path;
  if (!url.query) return out;
  char joint = '?';
  for (const std::string_view field : fields_of(*url.query)) {
    if (names_an_attachment(field)) continue;
    // The name as the mail program reads it: escapes decoded, any case.
    if (std::ranges::find(kept_fields, lower(decoded_once(field.substr(0, field.find('='))))) == kept_fields.end()) {
      continue;
    }
    out += joint;
    out += field;
    joint = '&';
  }
  return out;
}

}  // namespace vk::fenster
