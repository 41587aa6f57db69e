// The compiled context and the packed web application: what the local origin answers, the policy on HTML pages,
// and the packing tool itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "main/assets.h"
#include "kern/kontext.h"

// Tests for the compiled application context and its packed asset table, then for the packing tool
// that produces such a table. The PackedWebapp tests build one context per test and check lookup,
// served bodies, content types, the policy and framing headers, and the commit id. The AssetLookup
// tests run the same lookup on a small hand-made table. The AssetPack tests copy a fixture folder
// into a fresh temporary folder, run the tool as a child process and read the generated C++ source
// back with regular expressions. Both fixtures call sodium_init once per suite before any hashing,
// and `environ` is handed to posix_spawn so the tool inherits the test's environment.
extern char** environ;

namespace vk::main {
namespace {

namespace fs = std::filesystem;
using kern::AppContext;
using kern::build_app_context;
using kern::PackedAsset;
using kern::packed_assets;
using kern::packed_webapp_commit;
using rahmen::answers_with_page;
using rahmen::find_asset;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The encoded length from libsodium counts the terminating NUL, so the buffer is one byte longer
// than the text; cutting at the first NUL leaves only the text. A 32-byte digest gives 44
// characters plus the NUL, a 45-byte buffer.
std::string base64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

// Builds a policy hash source in the quoted form the served header and `script_hash` use, so the
// test can compare it with them as plain strings; it needs sodium_init to have run.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return "'sha256-" + base64(digest, sizeof digest) + "'";
}

// Whether a file is a script is decided only by its suffix, the same rule the hash checks below
// apply.
bool is_script(std::string_view path) { return path.ends_with(".js") || path.ends_with(".mjs"); }

// regex_match demands that the whole text match, so uppercase digits or a trailing line feed fail.
bool is_lower_hex40(std::string_view text) {
  return std::regex_match(std::string(text), std::regex("[0-9a-f]{40}"));
}

// "a b; c d e" -> {a: [b], c: [d, e]}; a directive named twice is kept twice, so the test can see it.
std::multimap<std::string, std::vector<std::string>> parse_policy(const std::string& header) {
  std::multimap<std::string, std::vector<std::string>> directives;
  std::stringstream parts(header);
  // getline stops at end of input without yielding an empty last part, so a header ending in ';'
  // adds no empty directive.
  for (std::string part; std::getline(parts, part, ';');) {
    std::stringstream words(part);
    std::string name;
    // The extraction skips the space after each ';', so "a b; c d" gives the name "c", not " c".
    words >> name;
    // The remaining whitespace-separated words become the sources, in the order they were sent.
    std::vector<std::string> sources{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    directives.emplace(name, sources);
  }
  return directives;
}

std::string body_of(const PackedAsset& asset) {
  // An undecodable stream records a non-fatal failure naming the path and yields an empty body, so
  // the calling test keeps going and its comparison fails instead.
  auto bytes = decompress(asset);
  EXPECT_TRUE(bytes.ok()) << asset.path;
  return bytes.ok() ? bytes.value() : std::string{};
}

class PackedWebapp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
  // Built anew for each test, so no test can disturb another's table or origins.
  const AppContext context = build_app_context();
};

TEST_F(PackedWebapp, TableIsSortedUniqueAndEveryStreamGivesItsRecordedSize) {
  ASSERT_FALSE(context.assets.empty());
  for (std::size_t i = 1; i < context.assets.size(); ++i) {
    // A strict less-than on every neighbouring pair proves both order and the absence of duplicate
    // paths.
    EXPECT_LT(context.assets[i - 1].path, context.assets[i].path) << "lookup needs the table sorted and unique";
  }
  for (const PackedAsset& asset : context.assets) {
    EXPECT_TRUE(asset.path.starts_with('/')) << asset.path;
    auto bytes = decompress(asset);
    ASSERT_TRUE(bytes.ok()) << asset.path << ": " << bytes.error();
    // The decompressed length must equal the recorded raw size for every asset, not just decode
    // without error.
    EXPECT_EQ(bytes.value().size(), asset.raw_size) << asset.path;
  }
}

TEST_F(PackedWebapp, PathsThatNameNoAssetGetTheEntryPage) {
  // The answer for the entry page itself is the yardstick every fallback answer below must match.
  const rahmen::SchemeResponse entry = serve_local(context, "/index.html");
  ASSERT_FALSE(entry.body.empty());
  EXPECT_EQ(entry.content_type, "text/html; charset=utf-8");
  for (const char* path : {"/", "", "/?start=1", "/#oben", "/config", "/partien/123", "/spielen", "/partien/123/",
                           "/app", "/app/", "/app/fehlt.js", "/INDEX.HTML"}) {
    SCOPED_TRACE(path);
    const PackedAsset* asset = find_asset(context.assets, path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->path, "/index.html");
    const rahmen::SchemeResponse response = serve_local(context, path);
    EXPECT_EQ(response.body, entry.body);
    EXPECT_EQ(response.content_type, entry.content_type);
    EXPECT_EQ(response.content_security_policy, entry.content_security_policy);
  }
}

TEST_F(PackedWebapp, ScriptIsServedItselfWhateverQueryAndFragmentItCarries) {
  const PackedAsset* script = find_asset(context.assets, "/app/main.js");
  ASSERT_NE(script, nullptr);
  ASSERT_EQ(script->path, "/app/main.js");
  const std::string bytes = body_of(*script);
  // "#x?y" puts the fragment first and "?" carries an empty query; each must still resolve to the
  // script's own bytes.
  for (const char* path : {"/app/main.js", "/app/main.js?v=1#x", "/app/main.js#x?y", "/app/main.js?"}) {
    SCOPED_TRACE(path);
    const rahmen::SchemeResponse response = serve_local(context, path);
    EXPECT_EQ(response.body, bytes);
    EXPECT_EQ(response.content_type, "text/javascript; charset=utf-8");
    // A script gets only the framing directive, not the page policy.
    EXPECT_EQ(response.content_security_policy, "frame-ancestors 'none'");
  }
  // Guards against the script path falling through to the entry page, which would make the loop
  // above compare the page with itself.
  EXPECT_NE(bytes, serve_local(context, "/").body);
}

// HTML pages carry the whole policy; no answer, page or not, may be shown in a frame.
TEST_F(PackedWebapp, OnlyHtmlResponsesCarryThePolicyAndNoAnswerMayBeFramed) {
  // Every packed path is served by its own name; the ".html" suffix alone decides between the full
  // policy and the framing directive.
  const std::string page_policy = content_security_policy(context);
  for (const PackedAsset& asset : context.assets) {
    SCOPED_TRACE(asset.path);
    const rahmen::SchemeResponse response = serve_local(context, asset.path);
    EXPECT_EQ(response.content_security_policy,
              asset.path.ends_with(".html") ? page_policy : std::string("frame-ancestors 'none'"));
    EXPECT_EQ(response.frame_options, "DENY");
    EXPECT_EQ(response.content_type, content_type(asset.path));
  }
  // A table without the entry page answers a path it lacks with nothing, and forbids framing that too.
  const PackedAsset script = *find_asset(context.assets, "/app/main.js");
  // The copy keeps the origins but its span points at a single local asset, which must stay alive
  // while `without_entry` is served.
  AppContext without_entry = context;
  without_entry.assets = std::span(&script, 1);
  // "/tv" matches nothing and there is no entry page to fall back to, yet the framing headers are
  // still set.
  const rahmen::SchemeResponse nothing = serve_local(without_entry, "/tv");
  EXPECT_TRUE(nothing.body.empty());
  EXPECT_EQ(nothing.content_security_policy, "frame-ancestors 'none'");
  EXPECT_EQ(nothing.frame_options, "DENY");
}

TEST_F(PackedWebapp, HtmlPolicyIsTheConfiguredOneWithEveryScriptHash) {
  const auto header = serve_local(context, "/").content_security_policy;
  ASSERT_TRUE(header.has_value());
  // The served header must be exactly the string content_security_policy builds from the same
  // context.
  EXPECT_EQ(*header, content_security_policy(context));
  const auto directives = parse_policy(*header);

  const std::string app{build_settings::app_origin};
  const std::string website{build_settings::website_origin};
  const std::string captcha{build_settings::captcha_origin};
  // Every directive except script-src, whose sources depend on which scripts are packed and are
  // checked separately below.
  const std::map<std::string, std::vector<std::string>> expected{
      {"base-uri", {"'self'"}},
      {"connect-src", {"'self'", app}},
      {"default-src", {"'self'"}},
      {"font-src", {"'self'", "data:"}},
      {"form-action", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
      {"frame-src", {app, captcha}},
      {"img-src", {"'self'", "data:", "blob:", app, website}},
      {"object-src", {"'none'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
  };
  std::set<std::string> names;
  for (const auto& [name, sources] : directives) {
    // The multimap from parse_policy keeps repeats, so inserting into a set is what catches a
    // directive sent twice.
    EXPECT_TRUE(names.insert(name).second) << name << " is sent twice";
    if (name == "script-src") continue;
    ASSERT_TRUE(expected.contains(name)) << "unexpected directive " << name;
    EXPECT_EQ(sources, expected.at(name)) << name;
  }
  // The extra one is script-src, so this count also shows that directive is present.
  EXPECT_EQ(names.size(), expected.size() + 1);
  // Checked on the raw header as well, so the exact spelling with its "; " separators is pinned
  // and not just the parsed words.
  EXPECT_TRUE(std::regex_search(*header, std::regex("(^|; )style-src 'self' 'unsafe-inline'(;|$)")))
      << "style-src must stand unchanged: " << *header;

  // script-src: the local origin, then one hash per script, recomputed here from the bytes that are served.
  std::vector<std::string> hashes{"'self'"};
  // The table is sorted by path, so the hashes are collected in table order, and ElementsAreArray
  // demands that same order and count in script-src.
  for (const PackedAsset& asset : context.assets) {
    SCOPED_TRACE(asset.path);
    if (!is_script(asset.path)) {
      // A non-script must carry no hash, or the policy would list something it never serves as a
      // script.
      EXPECT_TRUE(asset.script_hash.empty());
      continue;
    }
    const std::string source = sha256_source(body_of(asset));
    EXPECT_EQ(asset.script_hash, source);
    hashes.push_back(source);
  }
  // At least one script hash beyond 'self' is required, so an empty script list cannot pass.
  EXPECT_GT(hashes.size(), 1u);
  EXPECT_THAT(directives.find("script-src")->second, ElementsAreArray(hashes));
}

TEST_F(PackedWebapp, CommitIdIsFortyHexAndServedWithALineFeed) {
  EXPECT_TRUE(is_lower_hex40(packed_webapp_commit)) << packed_webapp_commit;
  const rahmen::SchemeResponse response = serve_local(context, "/WEBAPP_COMMIT_FULL");
  // The body is the full id plus one line feed, 41 bytes for a 40-character id.
  EXPECT_EQ(response.body, std::string(packed_webapp_commit) + "\n");
  EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
}

// The page's build, the version file the menu compares it with, and the shell's About all name the same short id.
TEST_F(PackedWebapp, ScriptsAndTheVersionFileNameThePackedBuild) {
  // The short id is the first seven characters of the full commit id.
  const std::string short_id(packed_webapp_commit.substr(0, 7));
  const std::string config = serve_local(context, "/app/config.js").body;
  // On failure the message shows the first 400 characters of the served file.
  EXPECT_NE(config.find("const BUILD = '" + short_id + "';"), std::string::npos) << config.substr(0, 400);
  for (const PackedAsset& asset : context.assets) {
    if (is_script(asset.path)) {
      // After packing, no script may still hold the placeholder text.
      EXPECT_EQ(body_of(asset).find("__WEBAPP_COMMIT__"), std::string::npos) << asset.path;
    }
  }
  // With exceptions turned off a parse failure yields a discarded value rather than throwing; it
  // is not an object, so the assertion below stops the test.
  const auto version = nlohmann::json::parse(serve_local(context, "/version.json").body, nullptr, false);
  ASSERT_TRUE(version.is_object());
  EXPECT_EQ(version["commit"], short_id);
}

TEST_F(PackedWebapp, ContextCarriesTheIdentityOriginsAndIcon) {
  EXPECT_EQ(context.product_name, "veldaKorrin");
  EXPECT_EQ(context.version, "0.8.4");
  EXPECT_EQ(context.description, "veldaKorrin für Mac und Windows");
  EXPECT_EQ(context.app_id, build_settings::app_id);
  // At least two dot-separated labels, each starting with a letter followed by word characters or
  // '-'.
  EXPECT_TRUE(std::regex_match(context.app_id, std::regex(R"([A-Za-z][\w-]*(\.[A-Za-z][\w-]*)+)"))) << context.app_id;
  EXPECT_EQ(context.app_origin, build_settings::app_origin);
  EXPECT_EQ(context.website_origin, build_settings::website_origin);
  EXPECT_EQ(context.captcha_origin, build_settings::captcha_origin);
  EXPECT_EQ(context.update_public_key, build_settings::update_public_key);
  EXPECT_THAT(context.deep_link_schemes, ElementsAre("veldakorrin"));
  // Same data pointer: the context refers to the packed table itself rather than to a copy of it.
  EXPECT_EQ(context.assets.data(), packed_assets.data());

  // A 256x256 PNG: signature, then the IHDR chunk with width and height big-endian.
  const auto& png = context.window_icon_png;
  // More than 24 bytes, so the width and height words at offsets 16 to 23 can be read.
  ASSERT_GT(png.size(), 24u);
  const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
  // Bytes 8 to 11 hold the chunk length and bytes 12 to 15 its type.
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  // Joins four bytes with the most significant first; bytes 00 00 01 00 give 256.
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
           std::uint32_t{png[at + 3]};
  };
  EXPECT_EQ(be32(16), 256u);
  EXPECT_EQ(be32(20), 256u);
}

// --- Lookup and types on a table of our own ------------------------------------------------------------------------

constexpr unsigned char no_data[] = {0};
// Kept in ascending byte order, as lookup needs: "/d.html" comes before "/d/index.html" because
// '.' sorts below '/'. One key holds raw non-ASCII bytes that a percent-escaped request must
// decode to. Each row points at the same single byte with raw size 0 and no hash, since these
// tests only look at which path is found.
constexpr PackedAsset made_up[] = {
    {"/a", no_data, 1, 0, ""},
    {"/a.html", no_data, 1, 0, ""},
    {"/b.html", no_data, 1, 0, ""},
    {"/c/index.html", no_data, 1, 0, ""},
    {"/d.html", no_data, 1, 0, ""},
    {"/d/index.html", no_data, 1, 0, ""},
    {"/figuren/l\303\244ufer.svg", no_data, 1, 0, ""},
    {"/index.html", no_data, 1, 0, ""},
    {"/x y.png", no_data, 1, 0, ""},
};

TEST(AssetLookup, FollowsTheFourStepsInOrder) {
  const struct {
    const char* request;
    const char* key;
  } cases[] = {
      {"/a", "/a"},                      // exact key beats key + ".html"
      {"/b", "/b.html"},                 // then + ".html"
      {"/c", "/c/index.html"},           // then + "/index.html"
      {"/d", "/d.html"},                 // ".html" before "/index.html"
      {"/c/", "/index.html"},            // "c/" + "/index.html" is "/c//index.html": no such key
      {"/e", "/index.html"},             // then the entry page
      {"//a", "/index.html"},            // only one leading "/" is taken away
      {"/b?x=1#f", "/b.html"},           // query and fragment never take part
      {"/figuren/l%C3%A4ufer.svg", "/figuren/l\303\244ufer.svg"},  // escaped as in the URL
      {"/figuren/l%c3%a4ufer.svg", "/figuren/l\303\244ufer.svg"},
      {"/x%20y.png", "/x y.png"},
      {"/x%2", "/index.html"},           // a broken escape stays as it is
      {"/%", "/index.html"},
  };
  for (const auto& c : cases) {
    // The made-up table has an entry page, so every request must find some row.
    const PackedAsset* asset = find_asset(made_up, c.request);
    ASSERT_NE(asset, nullptr) << c.request;
    EXPECT_EQ(asset->path, c.key) << c.request;
  }
  // The first two rows are "/a" and "/a.html", with no "/index.html" to fall back to, so an
  // unknown path finds nothing.
  EXPECT_EQ(find_asset(std::span(made_up).first(2), "/zzz"), nullptr) << "a table without an entry page";
}

// A window's top may show only what the lookup answers with a page; the same lookup answers the request, so a
// packed file never passes for one.
TEST(AssetLookup, OnlyAPageAnswersAsAPage) {
  // "/a?x.html" and "/a#.html" are not pages because query and fragment are cut off before lookup,
  // leaving "/a". "/x%2Ey.png" decodes to "/x.y.png", which matches nothing and falls back to the
  // entry page.
  const struct {
    const char* request;
    bool page;
  } cases[] = {
      {"/", true},          {"", true},        {"/partien/123?x=1#f", true}, {"/b", true},
      {"/c", true},         {"/a", false},     {"/a?x.html", false},         {"/a#.html", false},
      {"/x%20y.png", false}, {"/x y.png", false}, {"/figuren/l%C3%A4ufer.svg", false}, {"/x%2Ey.png", true},
  };
  // Each request goes through the same resolution as find_asset, so a page answer means the entry
  // page or an ".html" key was found.
  for (const auto& c : cases) EXPECT_EQ(answers_with_page(made_up, c.request), c.page) << c.request;
  EXPECT_FALSE(answers_with_page(std::span(made_up).first(2), "/zzz")) << "a table without an entry page";
}

TEST_F(PackedWebapp, EveryPackedFileButTheEntryPageAnswersAsNoPage) {
  for (const PackedAsset& asset : context.assets) {
    // Test builds pack extra pages under "/__test/", and those are HTML themselves.
    if (asset.path.starts_with("/__test/")) continue;  // the probe pages of a test build
    EXPECT_EQ(answers_with_page(context.assets, asset.path), asset.path == "/index.html") << asset.path;
  }
  for (const char* path : {"/app/config.js", "/version.json", "/config.json", "/styles/app.css", "/WEBAPP_COMMIT_FULL",
                           "/app/config%2Ejs", "/version.json?x#y"}) {
    // "/app/config%2Ejs" decodes to "/app/config.js", so an escaped dot cannot turn a script into
    // a page.
    EXPECT_FALSE(answers_with_page(context.assets, path)) << path;
  }
}

// The extension is read from the last path segment and compared without case; "/app/.js" still
// counts as ".js", and no extension or an unknown one gives plain text.
TEST(AssetLookup, ContentTypeFollowsTheLastSegmentsExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/app/main.js", "text/javascript; charset=utf-8"},
      {"/app/worker.mjs", "text/javascript; charset=utf-8"},
      {"/styles/app.css", "text/css; charset=utf-8"},
      {"/config.json", "application/json"},
      {"/icons/x.png", "image/png"},
      {"/icons/X.PNG", "image/png"},
      {"/vendor/pieces/k.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/vendor/pieces/LICENSE.txt", "text/plain; charset=utf-8"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/vendor/chess.js/LICENSE", "text/plain; charset=utf-8"},  // the dot is in the folder, not the name
      {"/WEBAPP_COMMIT_FULL", "text/plain; charset=utf-8"},
      {"/app/x.wasm", "text/plain; charset=utf-8"},
      {"/app/.js", "text/javascript; charset=utf-8"},
      {"/app/js", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type(c.path), c.type) << c.path;
}

TEST(AssetLookup, CorruptOrMisrecordedStreamsAreRefused) {
  const AppContext context = build_app_context();
  // "/" resolves to the entry page, whose stream is a real compressed one.
  const PackedAsset* entry = find_asset(context.assets, "/");
  ASSERT_NE(entry, nullptr);
  // The intact stream must decode first, so the failures below come only from the changes made to
  // it.
  ASSERT_TRUE(decompress(*entry).ok());
  PackedAsset longer = *entry;
  longer.raw_size += 1;
  PackedAsset shorter = *entry;
  shorter.raw_size -= 1;
  PackedAsset truncated = *entry;
  truncated.size /= 2;
  // A raw size off by one in either direction, or a stream cut to half its length, must each be
  // refused rather than give short or padded bytes.
  for (const PackedAsset& bad : {longer, shorter, truncated}) EXPECT_FALSE(decompress(bad).ok());
}

// --- The packing tool ----------------------------------------------------------------------------------------------

fs::path assetpack_program() {
#ifdef VK_ASSETPACK
  // When the build defines VK_ASSETPACK, the tool is taken from that path.
  return VK_ASSETPACK;
#else
  // The build puts the tool in tools/ beside the tests' folder.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "assetpack";
#endif
}

// Starts the tool with `args` and waits for it. The result is its exit code, or -1 when it cannot
// be started or waited for, or when it ended by a signal.
int run_assetpack(const std::vector<std::string>& args) {
  // `words` owns the strings, and argv points into their buffers, so it must outlive the spawn.
  std::vector<std::string> words{assetpack_program().string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // posix_spawn needs the argument list closed by a null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The path is used as given, with no PATH search, and the test's environment is passed on.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_bytes(const fs::path& file) {
  // A missing file gives an empty string rather than an error.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes a quoted literal from the generated source; the loop starts at 1 and stops before the last
// character, so both quotes are dropped.
std::string unescape(const std::string& literal) {
  std::string out;
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    if (literal[i] != '\\') {
      out += literal[i];
    } else if (literal[i + 1] >= '0' && literal[i + 1] <= '7') {
      // An octal escape is read as the next three characters in base 8; adding 3 and then the
      // loop's increment step past the backslash and all three digits.
      out += static_cast<char>(std::stoi(literal.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += literal[++i];
    }
  }
  return out;
}

// What a generated table holds, read back from its source text.
struct Packed {
  // Stays empty when the generated source has no commit line.
  std::string commit;
  struct Entry {
    std::string path;
    // The compressed bytes, in the same form the tests above pass to decompress.
    std::vector<unsigned char> stream;
    std::size_t raw_size;
    std::string script_hash;
  };
  // Entries are kept in the order their rows appear in the source.
  std::vector<Entry> entries;

  // A linear search; a missing path records a failure and returns null.
  [[nodiscard]] const Entry* entry(std::string_view path) const {
    for (const Entry& e : entries) {
      if (e.path == path) return &e;
    }
    ADD_FAILURE() << "not packed: " << path;
    return nullptr;
  }
  // The bytes the local origin would serve for `path`.
  [[nodiscard]] std::string text(std::string_view path) const {
    const Entry* e = entry(path);
    if (e == nullptr) return {};
    // Builds a temporary asset from the entry's fields, in the same order as the rows of
    // `made_up`, pointing into the entry's own vector.
    return body_of({e->path, e->stream.data(), e->stream.size(), e->raw_size, e->script_hash});
  }
};

Packed read_generated(const fs::path& source) {
  const std::string text = read_bytes(source);
  std::map<std::string, std::vector<unsigned char>> arrays;
  // An array's body cannot contain '}', so the match ends at the first closing brace.
  const std::regex array(R"(constexpr unsigned char (a\d+)\[(\d+)\] = \{([^}]*)\};)");
  for (std::sregex_iterator it(text.begin(), text.end(), array), end; it != end; ++it) {
    std::vector<unsigned char> bytes;
    std::stringstream numbers((*it)[3].str());
    for (std::string n; std::getline(numbers, n, ',');) {
      // Pieces holding only spaces and line feeds, such as the one after a trailing comma, are
      // skipped.
      if (n.find_first_not_of(" \n") != std::string::npos) bytes.push_back(static_cast<unsigned char>(std::stoi(n)));
    }
    // The declared length in brackets must match the number of values actually listed.
    EXPECT_EQ(bytes.size(), std::stoul((*it)[2].str()));
    arrays[(*it)[1].str()] = bytes;
  }
  Packed packed;
  // Each row names its path as a literal, an array by name with its sizeof, the raw size with a
  // 'u' suffix, and the hash as a literal.
  const std::regex row(R"re(\{("(?:[^"\\]|\\.)*"), (a\d+), sizeof a\d+, (\d+)u, ("(?:[^"\\]|\\.)*")\},)re");
  for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it) {
    // at() throws if a row names an array the first pass never found.
    packed.entries.push_back({unescape((*it)[1].str()), arrays.at((*it)[2].str()), std::stoul((*it)[3].str()),
                              unescape((*it)[4].str())});
  }
  std::smatch commit;
  if (std::regex_search(text, commit, std::regex(R"re(packed_webapp_commit\{"([^"]*)"\})re"))) {
    packed.commit = commit[1].str();
  }
  return packed;
}

class AssetPack : public ::testing::Test {
 protected:
  // Needed before sha256_source is used in these tests.
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }

  void SetUp() override {
    char pattern[] = "/tmp/assetpack-test-XXXXXX";
    // mkdtemp fills in the X's in place and creates the folder, so `pattern` then holds its name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    temp = pattern;
    webapp = temp / "webapp";
    // Each test changes its own copy, so renames and extra files never reach the fixture or the
    // next test.
    fs::copy(fixture, webapp, fs::copy_options::recursive);
    ASSERT_TRUE(fs::exists(assetpack_program())) << assetpack_program();
  }
  void TearDown() override { fs::remove_all(temp); }

  // Packs the fixture; `commit`, when given, is what the commit file that the build writes holds.
  Packed pack(const std::optional<std::string>& commit = std::nullopt) {
    // Each run writes a new file, so an earlier run's output cannot be read back as this one's.
    const fs::path out = temp / ("out" + std::to_string(++runs) + ".cpp");
    std::vector<std::string> args{webapp.string(), out.string()};
    if (commit) {
      const fs::path file = temp / ("commit" + std::to_string(runs) + ".txt");
      // The temporary stream closes at the end of the statement, so the file is complete before
      // the tool starts.
      std::ofstream(file) << *commit;
      args.push_back(file.string());
    }
    // A non-fatal check, so the output is still read and the test reports what it holds.
    EXPECT_EQ(run_assetpack(args), 0);
    return read_generated(out);
  }

  // Found from this source file's own location, independent of the folder the tests run in.
  const fs::path fixture = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "assets";
  fs::path temp;
  fs::path webapp;
  int runs = 0;
};

TEST_F(AssetPack, PacksEveryServedFileAndNothingElse) {
  const Packed packed = pack();
  std::vector<std::string> paths;
  for (const auto& entry : packed.entries) paths.push_back(entry.path);
  // Sorted bytewise; dot files, dot folders and editor back-ups ("~", "#…#") stay out.
  EXPECT_THAT(paths, ElementsAre("/WEBAPP_COMMIT_FULL", "/app/config.js", "/app/hilfe.mjs", "/app/main.js",
                                 "/figuren/l\303\244ufer.svg", "/index.html", "/leer.txt", "/platzhalter.html",
                                 "/version.json"));

  for (const auto& entry : packed.entries) {
    SCOPED_TRACE(entry.path);
    // These two have the placeholder replaced, so they cannot match the fixture's bytes.
    if (entry.path == "/app/config.js" || entry.path == "/version.json") continue;  // they name the build, below
    const std::string expected =
        entry.path == "/WEBAPP_COMMIT_FULL" ? packed.commit + "\n" : read_bytes(webapp / entry.path.substr(1));
    EXPECT_EQ(packed.text(entry.path), expected);
    EXPECT_EQ(entry.script_hash, is_script(entry.path) ? sha256_source(expected) : "");
  }
  // An empty file must still produce a row, with raw size 0.
  EXPECT_EQ(packed.entry("/leer.txt")->raw_size, 0u) << "the empty file is packed too";
}

TEST_F(AssetPack, ScriptsAndTheVersionFileNameTheShortIdOfTheBuild) {
  const auto expect_build = [](const Packed& packed, const std::string& short_id) {
    const std::string config = packed.text("/app/config.js");
    // Both placeholders in the file are replaced, not only the first.
    EXPECT_EQ(config, "// The build step writes the short commit id over this placeholder.\n"
                      "export const BUILD = '" + short_id + "';\nexport const AGAIN = '" + short_id + "';\n");
    // The hash is taken from the text after replacement, which is what gets served.
    EXPECT_EQ(packed.entry("/app/config.js")->script_hash, sha256_source(config)) << "the policy allows what is served";
    EXPECT_EQ(packed.text("/version.json"),
              R"({"commit":")" + short_id + R"(","date":"2026-01-01T00:00:00Z","env":"dev","target":"huelle"})" "\n");
    EXPECT_EQ(packed.text("/platzhalter.html"), "<p>__WEBAPP_COMMIT__</p>\n") << "only scripts hold the placeholder";
  };
  // No commit file is given, so the id is the one the tool derives from the files.
  const Packed digest = pack();
  expect_build(digest, digest.commit.substr(0, 7));
  EXPECT_EQ(pack().commit, digest.commit) << "the id comes from the files as checked out, so it stays the same";
  // A given full id wins over the derived one, and its short id is its first seven characters.
  expect_build(pack("0123456789ABCDEF0123456789abcdef01234567\n"), "0123456");

  // Replaces the version file with text that is not a JSON object, which the tool must refuse.
  std::ofstream(webapp / "version.json") << "dev\n";
  EXPECT_NE(run_assetpack({webapp.string(), (temp / "kaputt.cpp").string()}), 0) << "a version file that says nothing";
}

TEST_F(AssetPack, CommitIdIsADigestOfPathsAndBytesUnlessAFullIdIsGiven) {
  const std::string first = pack().commit;
  EXPECT_TRUE(is_lower_hex40(first)) << first;
  EXPECT_EQ(pack().commit, first) << "same files, same id";
  // An empty or blank commit file, or one holding a short id, falls back to the derived id.
  EXPECT_EQ(pack("").commit, first) << "an empty commit file: no git";
  EXPECT_EQ(pack("\n").commit, first);
  EXPECT_EQ(pack("abc123\n").commit, first) << "a short id is no commit id";
  // An uppercase full id is accepted and reported in lowercase.
  EXPECT_EQ(pack("0123456789ABCDEF0123456789abcdef01234567").commit, "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(pack("0123456789abcdef0123456789abcdef01234567\n").commit, "0123456789abcdef0123456789abcdef01234567")
      << "as the build writes it, with a line feed";

  fs::rename(webapp / "leer.txt", webapp / "leer2.txt");
  const std::string renamed = pack().commit;
  // Only the name changed, the bytes stayed the same, yet the id must change.
  EXPECT_NE(renamed, first) << "the paths count";

  // One byte written into the renamed file, so the content changes while the path set stays the
  // same.
  std::ofstream(webapp / "leer2.txt", std::ios::binary) << "x";
  const std::string changed = pack().commit;
  EXPECT_NE(changed, renamed) << "the bytes count";
  EXPECT_NE(changed, first);

  fs::remove(webapp / "leer2.txt");
  std::ofstream(webapp / "notiz.txt~") << "newer back-up";
  std::ofstream(webapp / ".versteckt") << "other";
  const std::string without = pack().commit;
  // Creates the first file again, empty, restoring the original set of paths and bytes.
  std::ofstream(webapp / "leer.txt").close();
  EXPECT_EQ(pack().commit, first) << "back-ups and dot files do not count, the same files give the first id again";
  // With the first file gone, the remaining set differs, so the id differs too.
  EXPECT_NE(without, first);
}

TEST_F(AssetPack, FailsLoudlyAndLeavesTheOldTableInPlace) {
  const fs::path out = temp / "table.cpp";
  // A good table is written first; every failing run below must leave it byte for byte as it is.
  ASSERT_EQ(run_assetpack({webapp.string(), out.string()}), 0);
  const std::string good = read_bytes(out);

  EXPECT_NE(run_assetpack({(temp / "fehlt").string(), out.string()}), 0) << "a missing folder";
  EXPECT_NE(run_assetpack({webapp.string()}), 0) << "no output named";
  // A link whose target does not exist, placed inside the packed folder.
  fs::create_symlink(temp / "nirgends", webapp / "app" / "kaputt.js");
  EXPECT_NE(run_assetpack({webapp.string(), out.string()}), 0) << "a dangling link";
  fs::remove(webapp / "app" / "kaputt.js");
  // A file with the same name as the entry the tool generates for the commit id.
  std::ofstream(webapp / "WEBAPP_COMMIT_FULL") << "mine\n";
  EXPECT_NE(run_assetpack({webapp.string(), out.string()}), 0) << "a file that would hide the commit id";
  fs::remove(webapp / "WEBAPP_COMMIT_FULL");
  // The output's parent folder does not exist.
  EXPECT_NE(run_assetpack({webapp.string(), (temp / "kein" / "ordner.cpp").string()}), 0) << "an unwritable output";
  // A commit file is named but not there.
  EXPECT_NE(run_assetpack({webapp.string(), out.string(), (temp / "fehlt.txt").string()}), 0) << "no commit file";

  EXPECT_EQ(read_bytes(out), good);
}

}  // namespace
}  // namespace vk::main
