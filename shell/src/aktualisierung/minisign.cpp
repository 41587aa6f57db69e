// Minisign signatures over libsodium: Ed25519, with the data prehashed by BLAKE2b-512 for the "ED" algorithm.

#include <sodium.h>

#include <array>

#include "aktualisierung/updater.h"

namespace vk::aktualisierung {

namespace {

// Prefix of the third line of a signature file; the text after it is the trusted comment.
constexpr std::string_view trusted_prefix = "trusted comment: ";
// Minisign's key id is 8 bytes and follows the 2-byte algorithm tag.
constexpr std::size_t key_id_size = 8;

// Decodes standard base64, skipping white space. It fails unless the whole input was consumed, so
// trailing junk is rejected. The output can only be shorter than `text`, which is why
// `text.size()` is enough room.
std::optional<std::string> from_base64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines of a minisign file, without their line ends; a last empty line is dropped.
std::vector<std::string> lines_of(std::string_view text) {
  // Example: "a\r\nb\n" gives "a" and "b". Once the text is used up, the loop stops, so no empty
  // last line is added.
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto cut = text.find('\n');
    std::string_view line = text.substr(0, cut);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return lines;
}

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

struct PublicKey {
  std::string key_id;
  std::string key;
};

// The configured key is the base64 of a whole minisign public key file. Its second line decodes to
// "Ed", the 8-byte key id and the 32-byte Ed25519 key, 42 bytes in all.
std::optional<PublicKey> read_public_key(std::string_view file_b64) {
  const auto file = from_base64(file_b64);
  if (!file) return std::nullopt;
  const auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return std::nullopt;
  const auto raw = from_base64(lines[1]);
  if (!raw || raw->size() != 2 + key_id_size + crypto_sign_PUBLICKEYBYTES || !raw->starts_with("Ed")) {
    return std::nullopt;
  }
  return PublicKey{raw->substr(2, key_id_size), raw->substr(2 + key_id_size)};
}

}  // namespace

bool valid_public_key(std::string_view public_key_b64) { return read_public_key(public_key_b64).has_value(); }

rahmen::Ergebnis<std::string> verify_minisign(std::string_view public_key_b64, std::string_view signature_b64,
                                              std::string_view data) {
  // sodium_init may be called more than once; only a negative result means failure.
  if (sodium_init() < 0) return rahmen::Fehler{"sodium"};
  const auto key = read_public_key(public_key_b64);
  if (!key) return rahmen::Fehler{"public key"};
  const auto file = from_base64(signature_b64);
  if (!file) return rahmen::Fehler{"signature file"};
  const auto lines = lines_of(*file);
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature.
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(trusted_prefix)) {
    return rahmen::Fehler{"signature file"};
  }
  const auto signature = from_base64(lines[1]);
  const auto global = from_base64(lines[3]);
  // The signature line decodes to the 2-byte algorithm, the key id and a 64-byte signature, 74
  // bytes; the global signature is the bare 64 bytes.
  if (!signature || signature->size() != 2 + key_id_size + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES) {
    return rahmen::Fehler{"signature file"};
  }
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") return rahmen::Fehler{"algorithm"};
  // A signature made with another key is rejected by its id before any verification.
  if (signature->compare(2, key_id_size, key->key_id) != 0) return rahmen::Fehler{"key id"};
  const auto* sig = bytes(*signature) + 2 + key_id_size;
  const auto* pk = bytes(key->key);

  // "ED" signs the BLAKE2b-512 hash of the data; the older "Ed" signs the data itself.
  bool good = false;
  if (algorithm == "ED") {
    // crypto_generichash_BYTES_MAX is 64 bytes, the BLAKE2b-512 size that "ED" requires.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes(data), data.size(), nullptr, 0);
    good = crypto_sign_verify_detached(sig, hash.data(), hash.size(), pk) == 0;
  } else {
    good = crypto_sign_verify_detached(sig, bytes(data), data.size(), pk) == 0;
  }
  if (!good) return rahmen::Fehler{"signature"};

  // The global signature binds the trusted comment to this signature.
  std::string signed_comment(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  signed_comment += std::string_view(lines[2]).substr(trusted_prefix.size());
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(), pk) != 0) {
    return rahmen::Fehler{"trusted comment"};
  }
  // The verified trusted comment is returned for the caller to match against the offered release.
  return std::string(std::string_view(lines[2]).substr(trusted_prefix.size()));
}

}  // namespace vk::aktualisierung
