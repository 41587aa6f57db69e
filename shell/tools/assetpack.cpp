// assetpack <webapp dir> <output .cpp> [<commit file>]
//
// Packs every file of the web application into a C++ source that defines vk::kern::packed_assets: one raw brotli
// stream per file, keyed by its served path, with the decompressed size and, for scripts, the policy source that
// allows exactly those bytes. The packed files name their build: the short commit id takes the place of the
// scripts' placeholder and of the version file's commit. The commit file holds the full id (the build writes the
// checkout's commit there); where it is empty, a digest of the files stands in. Runs at build time only; any
// failure ends it with a message and a non-zero status, so the build never links a half-written table.

#include <brotli/encode.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Asset {
  std::string path;  // served path, leading "/"
  std::string raw;
  std::string packed;
  std::string script_hash;
};

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// Back-up and swap files of editors; they are never part of what is served.
bool is_editor_backup(std::string_view name) {
  if (name.ends_with('~')) return true;
  if (name.size() >= 2 && name.front() == '#' && name.back() == '#') return true;
  for (std::string_view suffix : {".swp", ".swo", ".bak"}) {
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

bool is_skipped(const fs::path& name) {
  const std::string text = name.filename().string();
  return text.starts_with('.') || is_editor_backup(text);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail("cannot open " + file.string());
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) fail("cannot read " + file.string());
  return bytes;
}

std::vector<Asset> collect(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) fail("not a folder: " + root.string());
  std::vector<Asset> assets;
  fs::recursive_directory_iterator it(root, ec);
  if (ec) fail("cannot list " + root.string() + ": " + ec.message());
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) fail("cannot list " + root.string() + ": " + ec.message());
    const fs::directory_entry& entry = *it;
    if (is_skipped(entry.path())) {
      if (entry.is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (entry.is_directory(ec)) continue;
    // Everything else must be a readable regular file (a dangling link or a socket is a broken checkout).
    if (!entry.is_regular_file(ec)) fail("not a regular file: " + entry.path().string());
    const fs::path relative = entry.path().lexically_relative(root);
    assets.push_back({"/" + relative.generic_string(), read_file(entry.path()), {}, {}});
  }
  if (ec) fail("cannot list " + root.string() + ": " + ec.message());
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });
  return assets;
}

std::string base64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

std::string hex(const unsigned char* data, std::size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}

bool is_script(std::string_view path) { return path.ends_with(".js") || path.ends_with(".mjs"); }

std::string script_hash(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return "'sha256-" + base64(digest, sizeof digest) + "'";
}

std::string compress(const std::string& raw, const std::string& path) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  if (size == 0) fail("too large to compress: " + path);
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    fail("brotli failed on " + path);
  }
  out.resize(size);
  return out;
}

// Quality 11 is slow; spread the files over the machine's cores.
void compress_all(std::vector<Asset>& assets) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::string failure;  // written by the one worker that set `failed`
  auto work = [&] {
    for (std::size_t i = next++; i < assets.size() && !failed; i = next++) {
      try {
        assets[i].packed = compress(assets[i].raw, assets[i].path);
      } catch (const std::exception& e) {
        if (!failed.exchange(true)) failure = e.what();
      }
    }
  };
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  {
    std::vector<std::jthread> workers;
    for (unsigned i = 1; i < count; ++i) workers.emplace_back(work);
    work();
  }
  if (failed) fail(failure);
}

bool is_commit_id(std::string_view text) {
  return text.size() == 40 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The same files (paths and bytes) always give the same id. Lengths go in before each piece, so no two different
// sets of files hash the same input.
std::string content_digest(const std::vector<Asset>& assets) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  auto add = [&](std::string_view piece) {
    const std::uint64_t length = piece.size();
    unsigned char prefix[8];
    for (int i = 0; i < 8; ++i) prefix[i] = static_cast<unsigned char>(length >> (8 * i));
    crypto_hash_sha256_update(&state, prefix, sizeof prefix);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  };
  for (const Asset& asset : assets) {
    add(asset.path);
    add(asset.raw);
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  return hex(digest, 20);
}

// A C++ string literal for any bytes. Octal escapes take at most three digits, so a following digit is never
// swallowed into an escape.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u >= 0x20 && u < 0x7f && c != '?') {
      out += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", u);
      out += escape;
    }
  }
  return out + "\"";
}

std::string generate(const std::vector<Asset>& assets, const std::string& commit) {
  std::ostringstream out;
  out << "// Generated by assetpack; do not edit.\n"
         "#include \"kern/asset_table.h\"\n\n"
         "namespace vk::kern {\n"
         "namespace {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const std::string& data = assets[i].packed;
    out << "constexpr unsigned char a" << i << "[" << data.size() << "] = {";
    for (std::size_t b = 0; b < data.size(); ++b) {
      if (b % 32 == 0) out << '\n';
      out << static_cast<unsigned>(static_cast<unsigned char>(data[b])) << ',';
    }
    out << "\n};\n";
  }
  out << "constexpr PackedAsset table[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const Asset& asset = assets[i];
    out << "  {" << literal(asset.path) << ", a" << i << ", sizeof a" << i << ", " << asset.raw.size() << "u, "
        << literal(asset.script_hash) << "},\n";
  }
  out << "};\n"
         "}  // namespace\n\n"
         "constinit const std::span<const PackedAsset> packed_assets{table};\n"
         "constinit const std::string_view packed_webapp_commit{"
      << literal(commit)
      << "};\n\n"
         "}  // namespace vk::kern\n";
  return out.str();
}

// Written beside the target and renamed over it, so an interrupted run leaves no truncated source behind.
void write_atomically(const fs::path& target, const std::string& text) {
  fs::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot create " + temporary.string());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) fail("cannot write " + temporary.string());
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) fail("cannot replace " + target.string() + ": " + ec.message());
}

constexpr std::string_view commit_key = "/WEBAPP_COMMIT_FULL";
constexpr std::string_view commit_placeholder = "__WEBAPP_COMMIT__";
constexpr std::string_view version_file = "/version.json";
constexpr std::size_t short_commit_length = 7;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The scripts' placeholder and the version file's commit become the short id, so that the page, the menu's
// comparison with the service and the shell's About all name the same build. Runs after the id was taken from the
// files as they are in the checkout.
void write_build_id(std::vector<Asset>& assets, std::string_view short_id) {
  for (Asset& asset : assets) {
    if (is_script(asset.path)) asset.raw = replace_all(std::move(asset.raw), commit_placeholder, short_id);
    if (asset.path != version_file) continue;
    auto version = nlohmann::ordered_json::parse(asset.raw, nullptr, false);
    if (!version.is_object()) fail(std::string(version_file) + " is not a JSON object");
    version["commit"] = short_id;
    asset.raw = version.dump() + "\n";
  }
}

int run(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs("usage: assetpack <webapp dir> <output .cpp> [<commit file>]\n", stderr);
    return 2;
  }
  if (sodium_init() < 0) fail("libsodium cannot start");
  const fs::path root = argv[1];
  const fs::path target = argv[2];
  std::string given = argc == 4 ? read_file(argv[3]) : "";
  while (!given.empty() && std::isspace(static_cast<unsigned char>(given.back()))) given.pop_back();

  std::vector<Asset> assets = collect(root);
  for (const Asset& asset : assets) {
    if (asset.path == commit_key) {
      fail(root.string() + " holds " + std::string(commit_key) + ", which assetpack writes itself");
    }
  }

  std::string commit;
  if (is_commit_id(given)) {
    commit = given;
    std::transform(commit.begin(), commit.end(), commit.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  } else {
    if (!given.empty()) {
      std::fprintf(stderr, "assetpack: '%s' is not a full commit id; using a digest of the files\n", given.c_str());
    }
    commit = content_digest(assets);
  }
  write_build_id(assets, std::string_view(commit).substr(0, short_commit_length));
  assets.push_back({std::string(commit_key), commit + "\n", {}, {}});
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });

  for (Asset& asset : assets) {
    if (is_script(asset.path)) asset.script_hash = script_hash(asset.raw);
  }
  compress_all(assets);
  write_atomically(target, generate(assets, commit));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "assetpack: %s\n", e.what());
    return 1;
  }
}
