// The release manifest and versions.

#include <charconv>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>

#include "aktualisierung/updater.h"

namespace vk::aktualisierung {

namespace {

using nlohmann::json;

// Gives nothing both when the key is absent and when its value is not a string, so a member of the
// wrong type counts as missing.
std::optional<std::string> text_member(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

struct Version {
  std::vector<std::uint64_t> core;
  std::vector<std::string> pre;  // empty: a release
};

// Always yields at least one part. Empty text gives one empty part, and "1..2" split on '.' gives
// "1", "", "2". These empty parts let the callers reject empty version pieces.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto cut = text.find(at);
    parts.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return parts;
    text.remove_prefix(cut + 1);
  }
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// For example, "v1.2.3-rc.1+b-7" loses its "v" and everything from "+", which leaves "1.2.3-rc.1".
// That gives core [1, 2, 3] and pre ["rc", "1"]. Any core part that is not all digits, such as an
// empty one, rejects the whole text.
std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // The build data is cut before looking for '-', so a dash inside the build data never starts a
  // pre-release.
  text = text.substr(0, text.find('+'));  // build data does not take part in the order
  const auto dash = text.find('-');
  Version version;
  for (const auto part : split(text.substr(0, dash), '.')) {
    std::uint64_t number = 0;
    if (!all_digits(part)) return std::nullopt;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    // from_chars reports result_out_of_range above the uint64 maximum, so an oversized number
    // rejects the version instead of wrapping.
    if (error != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    version.core.push_back(number);
  }
  if (dash != std::string_view::npos) {
    for (const auto identifier : split(text.substr(dash + 1), '.')) {
      if (identifier.empty()) return std::nullopt;
      version.pre.emplace_back(identifier);
    }
  }
  return version;
}

// Three-way result built only from operator<, for numbers, sizes and strings alike.
int order(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Numeric identifiers are compared as numbers and rank below alphanumeric ones.
int compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_number = all_digits(a);
  const bool b_number = all_digits(b);
  // Digit strings of equal length order the same as text and as numbers. Otherwise the longer one
  // is larger: "10" against "9" gives 1.
  if (a_number && b_number) return a.size() != b.size() ? order(a.size(), b.size()) : order(a, b);
  if (a_number != b_number) return a_number ? -1 : 1;
  return order(a, b);
}

}  // namespace

rahmen::Ergebnis<Release> parse_manifest(std::string_view text) {
  // With exceptions off, malformed JSON becomes a discarded value instead of throwing.
  const json manifest = json::parse(text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return rahmen::Fehler{"manifest"};
  Release release;
  const auto version = text_member(manifest, "version");
  // The version only has to parse; it is stored as written, leading "v" included.
  if (!version || !parse_version(*version)) return rahmen::Fehler{"version"};
  release.version = *version;
  // An absent or null "notes" leaves the notes empty; any other non-string value fails.
  if (const auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
    if (!notes->is_string()) return rahmen::Fehler{"notes"};
    release.notes = notes->get<std::string>();
  }
  // The url and signature come from the top level unless "platforms" exists. In that case they
  // come only from the platform_key entry, and a missing entry fails even when top-level members
  // exist.
  const json* source = &manifest;
  if (const auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return rahmen::Fehler{"platforms"};
    const auto entry = platforms->find(platform_key);
    if (entry == platforms->end() || !entry->is_object()) return rahmen::Fehler{"platform"};
    source = &*entry;
  }
  const auto url = text_member(*source, "url");
  const auto signature = text_member(*source, "signature");
  if (!url || !signature) return rahmen::Fehler{"url or signature"};
  release.url = *url;
  release.signature = *signature;
  return release;
}

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto left = parse_version(a);
  const auto right = parse_version(b);
  if (!left || !right) return std::nullopt;
  // 1.3 and 1.3.0 are the same version.
  const auto length = std::max(left->core.size(), right->core.size());
  // Missing core parts count as 0, so 1.3 against 1.3.1 compares 0 with 1 and gives -1.
  for (std::size_t i = 0; i < length; ++i) {
    const auto x = i < left->core.size() ? left->core[i] : 0;
    const auto y = i < right->core.size() ? right->core[i] : 0;
    if (x != y) return order(x, y);
  }
  // A pre-release ranks below its release.
  if (left->pre.empty() != right->pre.empty()) return left->pre.empty() ? 1 : -1;
  if (left->pre.empty()) return 0;
  const auto common = std::min(left->pre.size(), right->pre.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const int c = compare_identifiers(left->pre[i], right->pre[i]); c != 0) return c;
  }
  // With an equal shared prefix, more identifiers rank higher: 1.0-rc against 1.0-rc.1 gives -1.
  return order(left->pre.size(), right->pre.size());
}

rahmen::Status check_signed_release(std::string_view trusted_comment, std::string_view product,
                                    std::string_view offered, std::string_view running) {
  std::map<std::string_view, std::string_view> fields;
  for (const auto field : split(trusted_comment, '\t')) {
    const auto colon = field.find(':');
    // A field without a colon is skipped. The name ends at the first colon, so a value may itself
    // contain colons.
    if (colon == std::string_view::npos) continue;
    // A name given twice leaves it open which value was meant.
    if (!fields.emplace(field.substr(0, colon), field.substr(colon + 1)).second) return rahmen::Fehler{"signed fields"};
  }
  const auto field = [&fields](std::string_view name) -> std::optional<std::string_view> {
    const auto found = fields.find(name);
    if (found == fields.end()) return std::nullopt;
    return found->second;
  };
  // A missing field is nullopt, which never equals a string, so absence fails like a wrong value.
  if (field("product") != product) return rahmen::Fehler{"signed product"};
  if (field("platform") != platform_key) return rahmen::Fehler{"signed platform"};
  if (field("version") != offered) return rahmen::Fehler{"signed version"};
  const auto newer = compare_versions(offered, running);
  // An unparseable version fails too, as does an offered version equal to the running one.
  if (!newer || *newer <= 0) return rahmen::Fehler{"signed version not newer"};
  return rahmen::erfolg();
}

std::string display_version(std::string_view version) {
  const auto parts = split(version, '.');
  // Only exactly three parts whose last is "0" are shortened: "1.0.0" gives "1.0", while
  // "1.3.0-rc" keeps its form because its last part is "0-rc".
  if (parts.size() == 3 && parts[2] == "0") return std::string(parts[0]) + "." + std::string(parts[1]);
  return std::string(version);
}

}  // namespace vk::aktualisierung
