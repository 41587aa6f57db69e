#pragma once
// The secure store: text values of up to 64 KiB under short keys, kept in the desktop's secret store, one entry per
// key. A value over 2,048 bytes is cut into parts of its own entries, and the key's head entry holds a parts header
// that says how many there are.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/credentials.h"
#include "rahmen/ergebnis.h"

namespace vk::bridge {

// The page tests for these rejections.
inline constexpr std::string_view secure_key_error = "key";
inline constexpr std::string_view secure_keychain_error = "keychain";
inline constexpr std::string_view secure_too_large_error = "too large";

inline constexpr std::size_t secure_key_max_bytes = 64;
inline constexpr std::size_t secure_value_max_bytes = 65'536;
inline constexpr std::size_t secure_part_max_bytes = 2'048;
// Every part but the last holds at least 2,045 bytes, so no value of ours has more parts than this.
inline constexpr std::uint64_t secure_max_parts = 33;
inline constexpr std::string_view parts_marker = "\x01" "vk-teile:";

// A head that names parts: marker, count, and since a split value is rewritten under new part names, the
// generation of those names after a "/". Generation 0 (no "/") names the parts key#1 … key#n.
struct PartsHeader {
  std::uint64_t count = 0;
  std::uint64_t generation = 0;

  bool operator==(const PartsHeader&) const = default;
};

// Marker, then an optional "+", decimal digits, and optionally "/" and the generation's digits; both numbers fit
// 64 bits. Anything else is an ordinary value.
[[nodiscard]] std::optional<PartsHeader> parse_parts_header(std::string_view text);
// Marker and count without sign or leading zeros; "/" and the generation unless it is 0.
[[nodiscard]] std::string format_parts_header(const PartsHeader& header);

// The application identifier and the page environment's "live".
[[nodiscard]] std::string secure_service_name();
// 1 to 64 of A–Z, a–z, 0–9, ".", "_" and "-".
[[nodiscard]] bool is_secure_key(std::string_view key);
// A value over 2,048 bytes in parts of at most 2,048 bytes, each cut moved back so that no UTF-8 character is
// split; a shorter value is one part.
[[nodiscard]] std::vector<std::string_view> split_value(std::string_view value);

[[nodiscard]] rahmen::Fehler keychain_error();
// The key's head entry, or "key".
[[nodiscard]] rahmen::Ergebnis<CredentialEntry> open_secure_entry(std::string_view key);
// Part `i` (from 1) of a split value in generation `generation`; the key is taken as it is.
[[nodiscard]] CredentialEntry open_part_entry(std::string_view key, std::uint64_t generation, std::uint64_t i);
// The entry's text, nothing when absent, or "keychain" (a failed read, or bytes that are not UTF-8). A secret with
// a zero byte is deleted and reads as absent.
[[nodiscard]] rahmen::Ergebnis<std::optional<std::string>> read_secret(Credentials& store,
                                                                       const CredentialEntry& entry);
// Deletes parts `first` … n that the key's head names now; failures are ignored.
void remove_secret_parts(Credentials& store, std::string_view key, std::uint64_t first);

// The three commands. Callers on any thread: one lock in this process runs them one at a time, so a reader never
// meets the parts of a write in progress.
[[nodiscard]] rahmen::Ergebnis<std::optional<std::string>> secure_get(Credentials& store, std::string_view key);
[[nodiscard]] rahmen::Status secure_set(Credentials& store, std::string_view key, std::string_view value);
[[nodiscard]] rahmen::Status secure_remove(Credentials& store, std::string_view key);

// The page's sign-in, which its first view asks for.
inline constexpr std::string_view sign_in_key = "tokens";

// Reads `key` ahead, at start, while the web process starts, and keeps what it found for the first get of that key
// (the page that starts with the program) alone; every later get, a reloaded page's or another window's, reads the
// store again. A set or remove of the key drops the copy before it goes to the store. A failed read keeps nothing.
// Blocks like secure_get.
void secure_read_ahead(Credentials& store, std::string_view key);

}  // namespace vk::bridge
