#include <algorithm>
#include <array>
#include <cctype>

#include "fenster/fenster.h"
#include "rahmen/url.h"

namespace vk::fenster {

namespace {

// What a mail program needs to start a message. Some programs also take "attach" and similar fields and attach the
// local file they name, so every other field is dropped.
constexpr std::array<std::string_view, 5> kept_fields = {"to", "cc", "bcc", "subject", "body"};
constexpr std::array<std::string_view, 2> attachment_fields = {"attach", "attachment"};
constexpr std::array<std::string_view, 3> address_fields = {"to", "cc", "bcc"};

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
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
  const std::string decoded = rahmen::percent_decoded(field);
  for (const std::string_view piece : fields_of(decoded)) {
    if (std::ranges::find(attachment_fields, name_of(piece)) != attachment_fields.end()) return true;
  }
  return false;
}

// An address field whose address, decoded once, holds a "?": a program that reads that address as a mail link of its
// own would take what follows as fields, unseen here. Read like an attachment: as written, or decoded and split again.
bool hides_fields(std::string_view field) {
  const std::string decoded = rahmen::percent_decoded(field);
  for (const std::string_view piece : fields_of(decoded)) {
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    if (std::ranges::find(address_fields, name_of(piece)) == address_fields.end()) continue;
    if (piece.substr(equals + 1).find('?') != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> mail_link_without_attachments(const rahmen::Url& url) {
  // An escaped "?" in the address starts the fields for a program that decodes the address first; those fields
  // would pass unseen here.
  if (rahmen::percent_decoded(url.path).find('?') != std::string::npos) return std::nullopt;
  std::string out = "mailto:" + url.path;
  if (!url.query) return out;
  const auto fields = fields_of(*url.query);
  if (std::ranges::any_of(fields, hides_fields)) return std::nullopt;
  char joint = '?';
  for (const std::string_view field : fields) {
    if (names_an_attachment(field)) continue;
    // The name as the mail program reads it: escapes decoded, any case.
    const std::string name = lower(rahmen::percent_decoded(field.substr(0, field.find('='))));
    if (std::ranges::find(kept_fields, name) == kept_fields.end()) continue;
    out += joint;
    out += field;
    joint = '&';
  }
  return out;
}

}  // namespace vk::fenster
