#include "bridge/secure_store.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "kern/kontext.h"

namespace vk::bridge {

namespace {

// Guards the store's entries in the desktop's secret store: a set writes several entries, and a get or another
// set in between would see a mix of two values. Guards the kept value as well.
std::mutex store_lock;

// What secure_read_ahead found for its key, for the one get of the page that starts with the program. It answers
// that get alone: a reloaded page or another window reads the store again, so that what another program did to the
// keyring meanwhile (an item cleared, the collection locked) counts.
struct Kept {
  const Credentials* store = nullptr;
  std::string key;
  std::optional<std::string> value;

  [[nodiscard]] bool holds(const Credentials& s, std::string_view k) const { return store == &s && key == k; }
};
std::optional<Kept> kept;

// A set or remove of the kept key makes the copy stale whatever its outcome: the next get reads the store.
void drop_kept(const Credentials& store, std::string_view key) {
  if (kept && kept->holds(store, key)) kept.reset();
}

std::optional<std::uint64_t> parse_number(std::string_view digits) {
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if (!is_continuation(text[i + k])) return false;
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Deletes parts `first` … n of `header`, never more than a value of ours can have: a foreign head may name 2^64
// parts, and the store stays locked while this runs.
void remove_parts(Credentials& store, std::string_view key, const PartsHeader& header, std::uint64_t first) {
  const std::uint64_t last = std::min(header.count, secure_max_parts);
  for (std::uint64_t i = first; i <= last; ++i) {
    (void)store.remove(open_part_entry(key, header.generation, i).target);
  }
}

// The parts header the key's head holds now, if it holds one and can be read.
std::optional<PartsHeader> current_header(Credentials& store, const CredentialEntry& head) {
  auto text = read_secret(store, head);
  if (!text || !text.value()) return std::nullopt;
  return parse_parts_header(*text.value());
}

}  // namespace

std::optional<PartsHeader> parse_parts_header(std::string_view text) {
  if (text.size() <= parts_marker.size() || !text.starts_with(parts_marker)) return std::nullopt;
  std::string_view rest = text.substr(parts_marker.size());
  if (rest.starts_with('+')) rest.remove_prefix(1);
  PartsHeader header;
  const auto slash = rest.find('/');
  const auto count = parse_number(rest.substr(0, slash));
  if (!count) return std::nullopt;
  header.count = *count;
  if (slash != std::string_view::npos) {
    const auto generation = parse_number(rest.substr(slash + 1));
    if (!generation) return std::nullopt;
    header.generation = *generation;
  }
  return header;
}

std::string format_parts_header(const PartsHeader& header) {
  std::string text(parts_marker);
  text += std::to_string(header.count);
  if (header.generation != 0) text += "/" + std::to_string(header.generation);
  return text;
}

std::string secure_service_name() { return std::string(kern::compiled_app_id()) + ".live"; }

bool is_secure_key(std::string_view key) {
  if (key.empty() || key.size() > secure_key_max_bytes) return false;
  return std::ranges::all_of(key, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::vector<std::string_view> split_value(std::string_view value) {
  std::vector<std::string_view> parts;
  while (value.size() > secure_part_max_bytes) {
    std::size_t cut = secure_part_max_bytes;
    while (cut > 0 && is_continuation(value[cut])) --cut;
    // Only text that is not UTF-8 has no boundary here; cut it anyway rather than loop.
    if (cut == 0) cut = secure_part_max_bytes;
    parts.push_back(value.substr(0, cut));
    value.remove_prefix(cut);
  }
  parts.push_back(value);
  return parts;
}

rahmen::Fehler keychain_error() { return rahmen::Fehler{std::string(secure_keychain_error)}; }

rahmen::Ergebnis<CredentialEntry> open_secure_entry(std::string_view key) {
  if (!is_secure_key(key)) return rahmen::Fehler{std::string(secure_key_error)};
  const std::string service = secure_service_name();
  return CredentialEntry{.target = std::string(key) + "." + service, .service = service, .user = std::string(key)};
}

CredentialEntry open_part_entry(std::string_view key, std::uint64_t generation, std::uint64_t i) {
  std::string user = std::string(key) + "#" + std::to_string(i);
  if (generation != 0) user += "/" + std::to_string(generation);
  const std::string service = secure_service_name();
  return CredentialEntry{.target = user + "." + service, .service = service, .user = user};
}

rahmen::Ergebnis<std::optional<std::string>> read_secret(Credentials& store, const CredentialEntry& entry) {
  auto bytes = store.read(entry.target);
  if (!bytes) return keychain_error();
  if (!bytes.value()) return std::optional<std::string>();
  // Text with a zero byte is not ours (another program's UTF-16, say): it goes, and the key reads as empty.
  if (bytes.value()->find('\0') != std::string::npos) {
    (void)store.remove(entry.target);
    return std::optional<std::string>();
  }
  if (!is_utf8(*bytes.value())) return keychain_error();
  return std::move(bytes.value());
}

void remove_secret_parts(Credentials& store, std::string_view key, std::uint64_t first) {
  auto head = open_secure_entry(key);
  if (!head) return;
  const auto header = current_header(store, head.value());
  if (header) remove_parts(store, key, *header, first);
}

namespace {

rahmen::Ergebnis<std::optional<std::string>> read_value(Credentials& store, std::string_view key) {
  auto head = open_secure_entry(key);
  if (!head) return rahmen::Fehler{head.error()};
  auto text = read_secret(store, head.value());
  if (!text) return keychain_error();
  if (!text.value()) return std::optional<std::string>();
  const auto header = parse_parts_header(*text.value());
  if (!header) return std::move(text.value());

  std::string value;
  for (std::uint64_t i = 1; i <= header->count; ++i) {
    auto part = read_secret(store, open_part_entry(key, header->generation, i));
    if (!part || !part.value()) return keychain_error();
    value += *part.value();
  }
  return std::optional<std::string>(std::move(value));
}

}  // namespace

rahmen::Ergebnis<std::optional<std::string>> secure_get(Credentials& store, std::string_view key) {
  std::lock_guard hold(store_lock);
  if (kept && kept->holds(store, key)) {
    std::optional<std::string> value = std::move(kept->value);
    kept.reset();
    return value;
  }
  return read_value(store, key);
}

void secure_read_ahead(Credentials& store, std::string_view key) {
  std::lock_guard hold(store_lock);
  kept.reset();
  auto value = read_value(store, key);
  if (value) kept = Kept{.store = &store, .key = std::string(key), .value = std::move(value.value())};
}

rahmen::Status secure_set(Credentials& store, std::string_view key, std::string_view value) {
  if (value.size() > secure_value_max_bytes) return rahmen::Fehler{std::string(secure_too_large_error)};
  std::lock_guard hold(store_lock);
  drop_kept(store, key);
  auto head = open_secure_entry(key);
  if (!head) return rahmen::Fehler{head.error()};
  // What could not be read back as it was given is refused rather than lost at the next read.
  if (value.find('\0') != std::string_view::npos || !is_utf8(value)) return keychain_error();
  if (value.size() <= secure_part_max_bytes && parse_parts_header(value)) return keychain_error();

  // The old value stays readable until the head names the new one; its parts go only after that. A head that
  // cannot be read may name parts all the same: writing blind could reuse their names and lose the old value.
  const auto stored_head = store.read(head.value().target);
  if (!stored_head) return keychain_error();
  const auto old = stored_head.value() ? parse_parts_header(*stored_head.value()) : std::nullopt;
  if (value.size() <= secure_part_max_bytes) {
    if (!store.write(head.value(), value)) return keychain_error();
    if (old) remove_parts(store, key, *old, 1);
    return rahmen::erfolg();
  }

  // New part names, never those the old head uses (the generation wraps to 0 after 2^64 - 1 rewrites).
  const auto parts = split_value(value);
  const PartsHeader header{.count = parts.size(), .generation = old ? old->generation + 1 : 1};
  for (std::uint64_t i = 1; i <= header.count; ++i) {
    if (!store.write(open_part_entry(key, header.generation, i), parts[i - 1])) {
      remove_parts(store, key, PartsHeader{.count = i, .generation = header.generation}, 1);
      return keychain_error();
    }
  }
  if (!store.write(head.value(), format_parts_header(header))) {
    remove_parts(store, key, header, 1);
    return keychain_error();
  }
  if (old) remove_parts(store, key, *old, 1);
  return rahmen::erfolg();
}

rahmen::Status secure_remove(Credentials& store, std::string_view key) {
  std::lock_guard hold(store_lock);
  drop_kept(store, key);
  auto head = open_secure_entry(key);
  if (!head) return rahmen::Fehler{head.error()};
  remove_secret_parts(store, key, 1);
  if (!store.remove(head.value().target)) return keychain_error();
  return rahmen::erfolg();
}

Credentials::~Credentials() {
  std::lock_guard hold(store_lock);
  if (kept && kept->store == this) kept.reset();
}

}  // namespace vk::bridge
