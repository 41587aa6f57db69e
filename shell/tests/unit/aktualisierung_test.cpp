// Update check and installation over the fakes: manifest and version rules, minisign signatures made here with a
// key pair generated for the test, the downloaded executable out of its zip and over the running one, and whole
// checks with their dialogs, statuses and restart.

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <zip.h>

#include <array>
#include <fstream>
#include <sstream>
#include <thread>

#include "aktualisierung/aktualisierung.h"
#include "aktualisierung/updater.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_updater.h"
#include "sprache/sprache.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using aktualisierung::UpdateStatus;

// libsodium's encoded length counts a terminating NUL, so 3 input bytes give a buffer of 5: 4
// characters plus the NUL, which the resize trims away.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A minisign key pair made for the test: the public-key file as the build setting holds it, and signing in
// minisign's file format. Test fixture only; the program's own key is a build setting.
struct TestSigner {
  // Each signer gets a fresh Ed25519 key pair and a random 8-byte key id, so two signers in one
  // test differ in both.
  TestSigner() {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    crypto_sign_keypair(public_key.data(), secret_key.data());
    randombytes_buf(key_id.data(), key_id.size());
  }

  std::string id() const { return std::string(reinterpret_cast<const char*>(key_id.data()), key_id.size()); }
  std::string pk() const { return std::string(reinterpret_cast<const char*>(public_key.data()), public_key.size()); }

  // The inner line is base64 of "Ed", the 8-byte id and the 32-byte public key, as in a minisign
  // .pub file; the whole two-line file is base64-encoded again, the form update_public_key takes.
  std::string public_key_setting() const {
    return base64("untrusted comment: minisign public key test\n" + base64("Ed" + id() + pk()) + "\n");
  }

  // A detached Ed25519 signature of crypto_sign_BYTES (64) bytes over the message exactly as
  // given.
  std::string sign_raw(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key.data());
    return std::string(reinterpret_cast<const char*>(signature.data()), signature.size());
  }

  // The defaults give a valid signature for release 0.9.0 on linux-x86_64; each field changes one
  // part so tests can build a signature the verifier must refuse.
  struct Options {
    // true selects minisign's "ED" form, which signs a 64-byte BLAKE2b hash of the data; false
    // gives the legacy "Ed" form, which signs the data itself.
    bool prehashed = true;
    // What the release tooling signs: minisign's own fields and the release's product, platform and version.
    std::string trusted =
        "timestamp:1765500000\tfile:veldakorrin\tproduct:veldaKorrin\tplatform:linux-x86_64\tversion:0.9.0";
    std::optional<std::string> key_id;             // another key id in the signature line
    std::optional<std::string> shown_trusted;      // a trusted comment other than the signed one
  };

  // The manifest's "signature": base64 of the whole signature file.
  std::string sign(std::string_view data, const Options& options) const {
    std::string signature;
    if (options.prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      signature = sign_raw(std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()));
    } else {
      signature = sign_raw(data);
    }
    // The global signature covers the file signature followed by the signed trusted comment, so a
    // shown_trusted that differs from trusted no longer matches it.
    const std::string global = sign_raw(signature + options.trusted);
    // Four lines as minisign writes them: untrusted comment, base64 of algorithm, key id and
    // signature, the trusted comment, and base64 of the global signature; key_id can put an id
    // other than the signer's into the second line.
    const std::string file = "untrusted comment: signature from minisign secret key\n" +
                             base64((options.prehashed ? "ED" : "Ed") + options.key_id.value_or(id()) + signature) +
                             "\ntrusted comment: " + options.shown_trusted.value_or(options.trusted) + "\n" +
                             base64(global) + "\n";
    return base64(file);
  }
  // Signs in the prehashed form with the version-0.9.0 release comment.
  std::string sign(std::string_view data) const { return sign(data, Options{}); }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::array<unsigned char, 8> key_id{};
};

// A zip of (path, content) entries, built with libzip in `folder`.
std::string make_zip(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& entries) {
  // The archive is written to a file in folder, read back and removed, so the folder holds no
  // extra entry afterwards, which the tests that list folders rely on.
  const auto path = folder / "download.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open");
  for (const auto& [name, content] : entries) {
    // With freep 0 libzip does not take ownership of the entries' buffers, which stay alive here
    // until zip_close writes them.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    // ZIP_FL_OVERWRITE lets a repeated name replace the earlier entry instead of failing.
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  fs::remove(path);
  return bytes.str();
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Sorted so the comparisons do not depend on the order in which the directory is read.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// --- Versions and manifest ------------------------------------------------------------------------------------------

TEST(UpdateVersions, CompareAsSemanticVersions) {
  struct Row {
    const char* a;
    const char* b;
    // nullopt marks a pair that compare_versions must refuse because one side is no version.
    std::optional<int> order;
  };
  // 0.8.10 beats 0.8.9 by number, not text; a missing patch counts as 0; a leading v is allowed; a
  // pre-release sorts below its release; numeric pre-release parts compare as numbers and below
  // alphanumeric ones; a longer pre-release beats its prefix; build metadata is ignored; empty
  // parts, letters, a trailing hyphen or an oversized number refuse the pair.
  const Row rows[] = {
      {"0.9.0", "0.8.4", 1},          {"0.8.4", "0.8.4", 0},       {"0.8.3", "0.8.4", -1},
      {"0.8.10", "0.8.9", 1},         {"1.0", "1.0.0", 0},         {"v1.2.3", "1.2.3", 0},
      {"1.0.0-beta", "1.0.0", -1},    {"1.0.0", "1.0.0-rc.1", 1},  {"1.0.0-alpha.2", "1.0.0-alpha.10", -1},
      {"1.0.0-alpha", "1.0.0-1", 1},  {"1.0.0-a.b", "1.0.0-a", 1}, {"1.0.0+build.7", "1.0.0", 0},
      {"", "1.0.0", std::nullopt},    {"1..0", "1.0.0", std::nullopt}, {"1.x", "1.0", std::nullopt},
      {"1.0.0-", "1.0.0", std::nullopt}, {"99999999999999999999999", "1", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(aktualisierung::compare_versions(row.a, row.b), row.order) << row.a << " against " << row.b;
  }
}

TEST(UpdateVersions, DisplayVersionDropsOnlyAThirdZero) {
  const std::pair<const char*, const char*> rows[] = {
      {"2.0.0", "2.0"}, {"1.3.0", "1.3"}, {"2.0.1", "2.0.1"}, {"2.0", "2.0"}, {"2.0.0.0", "2.0.0.0"},
      {"1.3.00", "1.3.00"}, {"1.3.0-beta", "1.3.0-beta"},
  };
  for (const auto& [version, shown] : rows) EXPECT_EQ(aktualisierung::display_version(version), shown) << version;
}

TEST(UpdateManifest, ReadsThePlatformEntryOrTheTopLevel) {
  // With a platforms object the linux-x86_64 entry supplies url and signature, the windows entry
  // is passed over, and version and notes come from the top level.
  auto from_platform = aktualisierung::parse_manifest(R"({"version":"0.9.0","notes":"de: Neu\nen: New",
      "pub_date":"2026-12-01T10:00:00Z","platforms":{"windows-x86_64":{"url":"https://x/w.zip","signature":"W"},
      "linux-x86_64":{"url":"https://x/l.zip","signature":"L"}}})");
  ASSERT_TRUE(from_platform) << from_platform.error();
  EXPECT_EQ(from_platform.value().version, "0.9.0");
  EXPECT_EQ(from_platform.value().notes, "de: Neu\nen: New");
  EXPECT_EQ(from_platform.value().url, "https://x/l.zip");
  EXPECT_EQ(from_platform.value().signature, "L");

  // Without platforms the top-level url and signature are used, and a null notes reads as no
  // notes.
  auto top = aktualisierung::parse_manifest(R"({"version":"1.0.0","url":"https://x/a","signature":"S","notes":null})");
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(top.value().url, "https://x/a");
  EXPECT_FALSE(top.value().notes);
}

TEST(UpdateManifest, RefusesWhatItCannotUse) {
  // The last two rows show that once platforms exists the top-level url and signature are no
  // fallback, and that the linux entry must carry both fields itself.
  const char* rows[] = {
      "not json",
      "[]",
      R"({"url":"https://x/a","signature":"S"})",                                    // no version
      R"({"version":"soon","url":"https://x/a","signature":"S"})",                   // not a version
      R"({"version":"1.0.0","url":"https://x/a"})",                                  // no signature
      R"({"version":"1.0.0","signature":"S"})",                                      // no url
      R"({"version":"1.0.0","url":"https://x/a","signature":"S","notes":3})",        // notes of another type
      R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://x/w","signature":"W"}},
          "url":"https://x/a","signature":"S"})",                                    // no entry for this platform
      R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://x/l"}}})",   // entry without signature
  };
  for (const char* row : rows) EXPECT_FALSE(aktualisierung::parse_manifest(row)) << row;
}

TEST(UpdateEndpoint, NeedsTheReleaseKey) {
  fakes::TestApp t;
  TestSigner signer;
  // An empty key, a key that decodes to no key file, and an origin that is no origin each give no
  // endpoint; only a valid key with a valid origin yields the manifest address under
  // /desktop/linux/latest.json.
  t.context.update_public_key = "";
  EXPECT_FALSE(aktualisierung::update_endpoint(t.context)) << "a build without a key runs without updates";
  t.context.update_public_key = "bm90IGEga2V5";  // base64, but no key file
  EXPECT_FALSE(aktualisierung::update_endpoint(t.context));
  t.context.update_public_key = signer.public_key_setting();
  auto endpoint = aktualisierung::update_endpoint(t.context);
  ASSERT_TRUE(endpoint) << endpoint.error();
  EXPECT_EQ(endpoint.value(), t.context.app_origin + "/desktop/linux/latest.json");
  t.context.app_origin = "not an origin";
  EXPECT_FALSE(aktualisierung::update_endpoint(t.context));
}

TEST(UpdateStatusWords, OneWordPerStatus) {
  EXPECT_EQ(aktualisierung::status_word(UpdateStatus::none), "none");
  EXPECT_EQ(aktualisierung::status_word(UpdateStatus::later), "later");
  EXPECT_EQ(aktualisierung::status_word(UpdateStatus::installing), "installing");
  EXPECT_EQ(aktualisierung::status_word(UpdateStatus::error), "error");
  EXPECT_EQ(aktualisierung::status_word(UpdateStatus::busy), "busy");
  EXPECT_EQ(aktualisierung::status_word(UpdateStatus::unavailable), "unavailable");
}

// --- Signatures -----------------------------------------------------------------------------------------------------

TEST(UpdateSignature, AcceptsOnlyTheSignersFileWithItsTrustedComment) {
  // The stranger has its own key pair and key id, so its signatures must fail under the signer's
  // key setting.
  TestSigner signer;
  TestSigner stranger;
  // The literal is split after "\x7f" because a hex escape would otherwise take the following "E"
  // as one more hex digit.
  const std::string data = "\x7f" "ELF the new program";
  const auto key = signer.public_key_setting();

  EXPECT_TRUE(aktualisierung::verify_minisign(key, signer.sign(data), data)) << "prehashed ED";
  TestSigner::Options legacy;
  legacy.prehashed = false;
  EXPECT_TRUE(aktualisierung::verify_minisign(key, signer.sign(data, legacy), data)) << "legacy Ed";

  struct Row {
    const char* what;
    std::string signature;
    std::string data;
  };
  TestSigner::Options foreign_id;
  foreign_id.key_id = std::string("12345678");
  TestSigner::Options changed_comment;
  changed_comment.shown_trusted = "timestamp:1765500000\tfile:other";
  TestSigner::Options stranger_with_our_id;
  stranger_with_our_id.key_id = signer.id();
  // Each row breaks one thing: the data, the key id in the signature line, the trusted comment
  // behind the global signature, the key behind a matching id, both key and id, the outer base64,
  // or the file layout.
  const Row rows[] = {
      {"tampered file", signer.sign(data), data + "!"},
      {"wrong key id", signer.sign(data, foreign_id), data},
      {"tampered trusted comment", signer.sign(data, changed_comment), data},
      {"another key under our key id", stranger.sign(data, stranger_with_our_id), data},
      {"another key", stranger.sign(data), data},
      {"not base64", "%%%", data},
      {"not a signature file", base64("hello\n"), data},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(aktualisierung::verify_minisign(key, row.signature, row.data)) << row.what;
  }
}

// The same rules over files made by the minisign tool itself (fixtures/update: a test key, never a release key).
TEST(UpdateSignature, ReadsTheFilesOfTheMinisignTool) {
  // Two parent_path steps lead from the unit folder to the tests folder; the tool's files are read
  // raw and base64-encoded to match the key setting and the manifest field.
  const fs::path fixture = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "update";
  const auto key = base64(read_file(fixture / "test-key.pub"));
  const auto signature = base64(read_file(fixture / "program.minisig"));
  const auto program = read_file(fixture / "program");
  ASSERT_FALSE(program.empty());
  // On success the result holds the trusted comment, here the text the fixture was signed with.
  const auto trusted = aktualisierung::verify_minisign(key, signature, program);
  ASSERT_TRUE(trusted);
  EXPECT_EQ(trusted.value(), "test release 0.9.0");
  EXPECT_FALSE(aktualisierung::verify_minisign(key, signature, program + " "));

  auto file = read_file(fixture / "program.minisig");
  // 18 is the length of "test release 0.9.0", so the comment is swapped for one of the same length
  // while the global signature stays as it was.
  file.replace(file.find("test release 0.9.0"), 18, "test release 9.9.9");
  EXPECT_FALSE(aktualisierung::verify_minisign(key, base64(file), program)) << "trusted comment changed";
}

// --- The downloaded executable --------------------------------------------------------------------------------------

TEST(UpdateSignature, TheSignedCommentNamesTheOfferedRelease) {
  const std::string fields = "timestamp:1\tfile:veldakorrin.zip\tproduct:veldaKorrin\tplatform:linux-x86_64";
  // error is the text check_signed_release must fail with, or nullopt where it accepts; the
  // installed version passed is 0.8.4 for every row.
  const struct {
    std::string comment, offered;
    std::optional<std::string> error;
  } rows[] = {
      {fields + "\tversion:0.9.0", "0.9.0", std::nullopt},
      {"version:0.9.0\tplatform:linux-x86_64\tproduct:veldaKorrin", "0.9.0", std::nullopt},
      {fields + "\tversion:0.8.0", "9.9.9", "signed version"},  // an older release offered as a newer one
      {fields + "\tversion:0.9.0", "0.9.0.0", "signed version"},
      {fields, "0.9.0", "signed version"},
      {fields + "\tversion:0.8.4", "0.8.4", "signed version not newer"},
      {fields + "\tversion:0.8.3", "0.8.3", "signed version not newer"},
      {"timestamp:1\tproduct:veldaKorrin\tplatform:windows-x86_64\tversion:0.9.0", "0.9.0", "signed platform"},
      {"timestamp:1\tproduct:other\tplatform:linux-x86_64\tversion:0.9.0", "0.9.0", "signed product"},
      {fields + "\tversion:0.9.0\tversion:0.8.0", "0.9.0", "signed fields"},
      {"test release 0.9.0", "0.9.0", "signed product"},
      {"", "0.9.0", "signed product"},
  };
  for (const auto& row : rows) {
    const auto checked = aktualisierung::check_signed_release(row.comment, "veldaKorrin", row.offered, "0.8.4");
    // Success maps to nullopt and failure to its text, so one comparison covers both outcomes.
    EXPECT_EQ(checked ? std::nullopt : std::optional<std::string>(checked.error()), row.error) << row.comment;
  }
}

TEST(UpdateDownload, TakesTheExecutableOutOfItsZip) {
  fakes::ScratchDir scratch;
  const std::string program = "\x7f" "ELF new";
  struct Row {
    const char* what;
    std::string data;
    std::optional<std::string> result;
  };
  // A plain ELF passes as is; in a zip the single entry named veldakorrin, at the top or in a
  // folder, is taken, while none, two of them, a non-ELF entry, a Windows program or a broken
  // archive give no executable.
  const Row rows[] = {
      {"plain executable", program, program},
      {"zip with the executable", make_zip(scratch.path, {{"README", "x"}, {"veldakorrin", program}}), program},
      {"zip with it in a folder", make_zip(scratch.path, {{"veldakorrin-0.9.0/veldakorrin", program}}), program},
      {"zip without it", make_zip(scratch.path, {{"veldakorrin.exe", program}, {"lib/x", "y"}}), std::nullopt},
      {"zip with it twice", make_zip(scratch.path, {{"a/veldakorrin", program}, {"b/veldakorrin", program}}),
       std::nullopt},
      {"zip whose executable is no program", make_zip(scratch.path, {{"veldakorrin", "#!/bin/sh"}}), std::nullopt},
      {"no program at all", "MZ windows", std::nullopt},
      {"broken zip", std::string("PK\x03\x04", 4) + "garbage", std::nullopt},
  };
  for (const auto& row : rows) {
    auto got = aktualisierung::executable_from_download(row.data, "veldakorrin");
    if (row.result) {
      ASSERT_TRUE(got) << row.what << ": " << got.error();
      EXPECT_EQ(got.value(), *row.result) << row.what;
    } else {
      EXPECT_FALSE(got) << row.what;
    }
  }
}

TEST(UpdateDownload, ReplacesTheExecutableInItsFolder) {
  fakes::ScratchDir scratch;
  const auto executable = scratch.path / "veldakorrin";
  // Mode 0755 is set so the test can check that the new file keeps the old one's permissions.
  std::ofstream(executable) << "old";
  fs::permissions(executable, fs::perms(0755));

  // Success needs the contents replaced, the 0755 mode kept and no temporary file left beside it.
  ASSERT_TRUE(aktualisierung::replace_executable(executable, "\x7f" "ELF new"));
  EXPECT_EQ(read_file(executable), "\x7f" "ELF new");
  EXPECT_EQ(fs::status(executable).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(folder_names(scratch.path), std::vector<std::string>{"veldakorrin"}) << "no temporary file is left";

  // A path that is no file: nothing is written anywhere.
  fs::create_directory(scratch.path / "folder");
  // A folder or a missing path is refused, and the listing below shows nothing new was left
  // behind.
  EXPECT_FALSE(aktualisierung::replace_executable(scratch.path / "folder", "x"));
  EXPECT_FALSE(aktualisierung::replace_executable(scratch.path / "missing", "x"));
  EXPECT_EQ(folder_names(scratch.path), (std::vector<std::string>{"folder", "veldakorrin"}));
}

// --- Whole checks ---------------------------------------------------------------------------------------------------

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // English is forced so dialog texts compare exactly; the previous language is put back in
    // TearDown.
    saved_language_ = sprache::language_index.exchange(static_cast<std::uint8_t>(sprache::UiLanguage::en));
    t.context.update_public_key = signer.public_key_setting();
    rahmen::WindowSpec main_window;
    main_window.label = "main";
    main_window.url = "vkapp://localhost/";
    // The main window exists so tests can read the scripts sent to the page.
    ASSERT_TRUE(t.windows.build(main_window));
    executable = t.scratch.path / "veldakorrin";
    std::ofstream(executable) << "\x7f" "ELF old";
    fs::permissions(executable, fs::perms(0755));
    // The fake system reports this file as the running executable, so installs write here and
    // restarts name it.
    f.system.path = executable;
    // These are the arguments a restart must pass on unchanged.
    t.app.args = {executable.string(), "--autostart"};
  }
  void TearDown() override {
    // Checks may leave threads running; waiting up to 500 × 10 ms, five seconds, lets them end
    // before the language is restored.
    for (int i = 0; i < 500 && f.updater.threads > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sprache::language_index = saved_language_;
  }

  std::string manifest_url() { return t.context.app_origin + "/desktop/linux/latest.json"; }

  // Serves a manifest that offers `version` with a download signed as `signature` says.
  void offer(const std::string& version, const std::string& download, std::optional<std::string> signature = {},
             const std::string& notes = "") {
    // Uses the platform form of the manifest; the default signature is the signer's over the
    // download with the version-0.9.0 comment, so installing an offer of any other version fails
    // the signed-version rule.
    const nlohmann::json manifest = {
        {"version", version},
        {"notes", notes},
        {"platforms",
         {{"linux-x86_64", {{"url", download_url}, {"signature", signature.value_or(signer.sign(download))}}}}}};
    f.http.set(manifest_url(), manifest.dump());
    f.http.set(download_url, download);
  }

  // Runs one check on this thread and returns the status it delivered, if any.
  std::optional<UpdateStatus> check(bool interactive) {
    // The callback logs each status so log tests see where it falls among fetches and dialogs;
    // run_pending then runs the work the check posted to the main thread.
    std::optional<UpdateStatus> status;
    int delivered = 0;
    aktualisierung::run_update_check(t.app.aktualisierung, f.updater, interactive, [&](UpdateStatus s) {
      f.log.add("status " + std::string(aktualisierung::status_word(s)));
      status = s;
      ++delivered;
    });
    EXPECT_LE(delivered, 1) << "a check delivers at most one status";
    EXPECT_FALSE(f.updater.check_running) << "the flag is cleared when the check ends";
    t.main_thread.run_pending();
    return status;
  }

  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& shown : f.dialogs.shown) out.push_back(shown.title);
    return out;
  }

  std::vector<std::string> main_scripts() { return t.windows.find("main")->scripts; }

  fakes::TestApp t;
  TestSigner signer;
  fakes::FakeUpdater f;
  fs::path executable;
  // An https address, so downloads pass the scheme rule unless a test swaps it for http.
  std::string download_url = "https://downloads.example/veldakorrin-linux.zip";
  std::uint8_t saved_language_ = sprache::unsettled;
  const std::string new_program = "\x7f" "ELF 0.9.0";
};

TEST_F(UpdateCheck, NoNewerVersion) {
  // Offering the installed 0.8.4 gives none: the interactive check says so, the silent one shows
  // nothing.
  offer("0.8.4", new_program);
  EXPECT_EQ(check(true), UpdateStatus::none);
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].title, "No update");
  EXPECT_EQ(f.dialogs.shown[0].message, "You are using the latest version of veldaKorrin (0.8.4).");
  EXPECT_EQ(f.dialogs.shown[0].buttons, std::vector<std::string>{"OK"});
  // The manifest is asked for with the origin's scheme only, a size limit and 30 s.
  ASSERT_EQ(f.http.fetches.size(), 1u);
  EXPECT_EQ(f.http.fetches[0].scheme, "http");
  EXPECT_EQ(f.http.fetches[0].time_limit, std::chrono::seconds(30));
  EXPECT_GT(f.http.fetches[0].max_bytes, 0u);

  EXPECT_EQ(check(false), UpdateStatus::none);
  EXPECT_EQ(f.dialogs.shown.size(), 1u) << "a silent check shows nothing";
}

TEST_F(UpdateCheck, FailedCheckAsksToTryAgainWhenInteractive) {
  // The first manifest fetch times out and the second answers with 0.8.4; answering the warning
  // with Try again leads to the No update dialog.
  f.http.serve(manifest_url(), rahmen::Fehler{"timeout"});
  f.http.serve(manifest_url(), std::string(R"({"version":"0.8.4","url":"https://x/a","signature":"S"})"));
  f.dialogs.answer({true});
  EXPECT_EQ(check(true), UpdateStatus::none) << "Try again forms the address and checks anew";
  EXPECT_EQ(titles(), (std::vector<std::string>{"No connection", "No update"}));
  EXPECT_EQ(f.dialogs.shown[0].kind, aktualisierung::DialogKind::warning);
  EXPECT_EQ(f.dialogs.shown[0].buttons, (std::vector<std::string>{"Try again", "Cancel"}));

  // A fresh fake with no prepared answer: the warning is not accepted, so the interactive check
  // ends in error, and the silent check adds no dialog.
  fakes::FakeUpdater other;
  other.http.serve(manifest_url(), rahmen::Fehler{"timeout"});
  std::optional<UpdateStatus> status;
  aktualisierung::run_update_check(t.app.aktualisierung, other.updater, true, [&](UpdateStatus s) { status = s; });
  EXPECT_EQ(status, UpdateStatus::error) << "Cancel (or closing the dialog)";
  aktualisierung::run_update_check(t.app.aktualisierung, other.updater, false, [&](UpdateStatus s) { status = s; });
  EXPECT_EQ(status, UpdateStatus::error);
  EXPECT_EQ(other.dialogs.shown.size(), 1u) << "a silent check that fails shows nothing";
}

TEST_F(UpdateCheck, RefusesADownloadOutsideHttpsOrTheOriginsScheme) {
  // With an https origin the download must be https too, so the http download address is refused
  // after the manifest fetch and before any download, silently since the check is not interactive.
  t.context.app_origin = "https://app.example";
  download_url = "http://downloads.example/veldakorrin";
  offer("0.9.0", new_program);
  EXPECT_EQ(check(false), UpdateStatus::error);
  EXPECT_TRUE(f.dialogs.shown.empty());
  EXPECT_EQ(f.http.fetches.size(), 1u) << "nothing is downloaded";
  EXPECT_EQ(f.http.fetches[0].scheme, "https");
}

TEST_F(UpdateCheck, LaterPutsTheVersionOffForSilentChecksOnly) {
  // Notes carry one line per language; with English set only the en line is shown, trimmed, after
  // a blank line, and the version shows as 0.9.
  offer("0.9.0", new_program, {}, "  de: Schneller.\nen: Faster.\n ");
  EXPECT_EQ(check(false), UpdateStatus::later) << "the periodic check offers it; the member says Later";
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].title, "New version");
  EXPECT_EQ(f.dialogs.shown[0].message,
            "veldaKorrin 0.9 is available, you are using 0.8.4. Update now? veldaKorrin will restart afterwards."
            "\n\nFaster.");
  EXPECT_EQ(f.dialogs.shown[0].buttons, (std::vector<std::string>{"Update now", "Later"}));
  EXPECT_EQ(f.updater.declined(), "0.9.0") << "the full version, not the one shown";

  // The put-off version still delivers later, but without a dialog.
  EXPECT_EQ(check(false), UpdateStatus::later);
  EXPECT_EQ(f.dialogs.shown.size(), 1u) << "a silent check does not offer the put-off version again";

  EXPECT_EQ(check(true), UpdateStatus::later);
  EXPECT_EQ(f.dialogs.shown.size(), 2u) << "the tray and the page offer it again";

  // 0.9.1 is newer than the put-off 0.9.0, so even the silent check asks; Later each time means
  // nothing is restarted or written.
  offer("0.9.1", new_program);
  EXPECT_EQ(check(false), UpdateStatus::later);
  EXPECT_EQ(f.dialogs.shown.size(), 3u) << "a newer version than the one put off is offered";
  EXPECT_TRUE(f.system.restarts.empty());
  EXPECT_EQ(read_file(executable), "\x7f" "ELF old");
}

TEST_F(UpdateCheck, NotesOfWhiteSpaceOnlyAddNothing) {
  // A newline, a no-break space and an ideographic space all count as white space, so the message
  // has no notes part.
  offer("0.9.0", new_program, {}, " \n\u00a0\u3000 ");
  EXPECT_EQ(check(true), UpdateStatus::later);
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].message,
            "veldaKorrin 0.9 is available, you are using 0.8.4. Update now? veldaKorrin will restart afterwards.");
}

TEST_F(UpdateCheck, AcceptedUpdateIsVerifiedWrittenAndRestarted) {
  // The zip holds the program inside a folder, so a full install goes through extraction.
  const auto zip = make_zip(t.scratch.path, {{"veldakorrin-0.9.0/veldakorrin", new_program}});
  offer("0.9.0", zip);
  f.dialogs.answer({true});
  EXPECT_EQ(check(false), UpdateStatus::installing);
  // The log fixes the order: installing is delivered before the download is fetched, and the
  // restart comes last.
  EXPECT_EQ(f.log.snapshot(), (std::vector<std::string>{"get " + manifest_url(), "ask New version",
                                                        "status installing", "get " + download_url,
                                                        "restart " + executable.string()}))
      << "installing goes out before the download";
  EXPECT_EQ(read_file(executable), new_program);
  EXPECT_EQ(folder_names(t.scratch.path), std::vector<std::string>{"veldakorrin"});
  ASSERT_EQ(f.system.restarts.size(), 1u);
  // The restart gets the app's own argument list, executable path first.
  EXPECT_EQ(f.system.restarts[0], t.app.args) << "the new program gets the same arguments";
  EXPECT_EQ(f.http.fetches.back().scheme, "https");
  // No abort script reaches the page when the install succeeds.
  EXPECT_TRUE(main_scripts().empty());
}

TEST_F(UpdateCheck, BadSignatureIsNeverInstalledAndLaterTellsThePage) {
  TestSigner::Options foreign_id;
  foreign_id.key_id = std::string("12345678");
  struct Row {
    const char* what;
    std::string download;
    std::string signature;
  };
  // Each row fails at a different stage: the signature does not match the data, the key id is
  // foreign, or the signed zip holds no executable.
  const Row rows[] = {
      {"tampered download", new_program + "evil", signer.sign(new_program)},
      {"wrong key id", new_program, signer.sign(new_program, foreign_id)},
      {"zip without the executable", make_zip(t.scratch.path, {{"other", new_program}}),
       signer.sign(make_zip(t.scratch.path, {{"other", new_program}}))},
  };
  for (const auto& row : rows) {
    // A fresh fake per row keeps dialogs, answers and the declined version apart, while the shared
    // main window collects one abort script per row.
    fakes::FakeUpdater fresh;
    fresh.system.path = executable;
    // The top-level manifest form, without platforms.
    const nlohmann::json manifest = {{"version", "0.9.0"}, {"url", download_url}, {"signature", row.signature}};
    fresh.http.serve(manifest_url(), manifest.dump());
    fresh.http.serve(download_url, row.download);
    fresh.dialogs.answer({true, false});  // Update now, then Later
    std::optional<UpdateStatus> status;
    aktualisierung::run_update_check(t.app.aktualisierung, fresh.updater, true, [&](UpdateStatus s) { status = s; });
    t.main_thread.run_pending();
    // Installing went out before the download, so the failure sends no second status and reaches
    // the page only as the abort script.
    EXPECT_EQ(status, UpdateStatus::installing) << row.what << ": installing stays the final status";
    ASSERT_EQ(fresh.dialogs.shown.size(), 2u) << row.what;
    EXPECT_EQ(fresh.dialogs.shown[1].title, "Update failed") << row.what;
    EXPECT_EQ(fresh.dialogs.shown[1].message,
              "veldaKorrin 0.9 could not be installed. Please check your internet connection and try again.");
    EXPECT_EQ(fresh.dialogs.shown[1].buttons, (std::vector<std::string>{"Try again", "Later"}));
    EXPECT_TRUE(fresh.system.restarts.empty()) << row.what;
    EXPECT_EQ(read_file(executable), "\x7f" "ELF old") << row.what;
    EXPECT_EQ(folder_names(t.scratch.path), std::vector<std::string>{"veldakorrin"}) << row.what;
    EXPECT_FALSE(fresh.updater.declined()) << row.what << ": the next periodic check offers it again";
  }
  // Three rows, three failures, three abort calls on the main window.
  EXPECT_EQ(main_scripts(), std::vector<std::string>(3, "window.__vkUpdateAborted && window.__vkUpdateAborted()"));
}

TEST_F(UpdateCheck, AnOlderSignedReleaseUnderANewerVersionIsNotInstalled) {
  TestSigner::Options older;
  // The signed comment names 0.8.0 while the manifest offers 9.9.9, so after Update now the
  // signed-version rule refuses it.
  older.trusted = "timestamp:1\tproduct:veldaKorrin\tplatform:linux-x86_64\tversion:0.8.0";
  const std::string old_program = "\x7f" "ELF 0.8.0";
  offer("9.9.9", old_program, signer.sign(old_program, older));
  f.dialogs.answer({true, false});  // Update now, then Later
  EXPECT_EQ(check(true), UpdateStatus::installing);
  EXPECT_EQ(titles(), (std::vector<std::string>{"New version", "Update failed"}));
  EXPECT_TRUE(f.system.restarts.empty());
  EXPECT_EQ(read_file(executable), "\x7f" "ELF old");
  EXPECT_EQ(folder_names(t.scratch.path), std::vector<std::string>{"veldakorrin"});

  // The same program signed as what it is, offered as what it is: installed.
  fakes::FakeUpdater fresh;
  fresh.system.path = executable;
  TestSigner::Options matching;
  // Signed as 0.9.5 and offered as 0.9.5, newer than 0.8.4, so the same program passes and is
  // installed.
  matching.trusted = "timestamp:1\tproduct:veldaKorrin\tplatform:linux-x86_64\tversion:0.9.5";
  const nlohmann::json manifest = {
      {"version", "0.9.5"}, {"url", download_url}, {"signature", signer.sign(new_program, matching)}};
  fresh.http.serve(manifest_url(), manifest.dump());
  fresh.http.serve(download_url, new_program);
  fresh.dialogs.answer({true});
  // A null callback is accepted; the result is read from the restart list and the file.
  aktualisierung::run_update_check(t.app.aktualisierung, fresh.updater, true, nullptr);
  EXPECT_EQ(fresh.system.restarts.size(), 1u);
  EXPECT_EQ(read_file(executable), new_program);
}

TEST_F(UpdateCheck, TryAgainRepeatsOnlyTheDownload) {
  const nlohmann::json manifest = {{"version", "0.9.0"}, {"url", download_url}, {"signature", signer.sign(new_program)}};
  // The manifest is served once and the download twice, the first failing; the log shows Try again
  // refetches only the download, with no second New version question.
  f.http.serve(manifest_url(), manifest.dump());
  f.http.serve(download_url, rahmen::Fehler{"connection reset"});
  f.http.serve(download_url, new_program);
  f.dialogs.answer({true, true});  // Update now, Try again
  EXPECT_EQ(check(true), UpdateStatus::installing);
  EXPECT_EQ(titles(), (std::vector<std::string>{"New version", "Update failed"})) << "no new question";
  EXPECT_EQ(f.log.snapshot(),
            (std::vector<std::string>{"get " + manifest_url(), "ask New version", "status installing",
                                      "get " + download_url, "ask Update failed", "get " + download_url,
                                      "restart " + executable.string()}));
  EXPECT_EQ(read_file(executable), new_program);
}

TEST_F(UpdateCheck, BusyShowsNothing) {
  offer("0.9.0", new_program);
  // A check already running owns the flag; this one answers busy at once, shows nothing and leaves
  // the flag set.
  f.updater.check_running = true;
  std::optional<UpdateStatus> status;
  aktualisierung::run_update_check(t.app.aktualisierung, f.updater, true, [&](UpdateStatus s) { status = s; });
  EXPECT_EQ(status, UpdateStatus::busy);
  EXPECT_TRUE(f.updater.check_running) << "the running check still owns the flag";
  EXPECT_TRUE(f.dialogs.shown.empty());
}

TEST_F(UpdateCheck, WithoutAnUpdateKeyAnAskedCheckSaysSoInTheShellsLanguage) {
  // Without a key there is no endpoint, so nothing is fetched and the status is unavailable; an
  // asked check then shows the message, a silent one does not.
  t.context.update_public_key = "";
  const struct {
    const char* road;
    bool interactive;
    std::vector<std::string> log;
  } rows[] = {
      {"the silent check", false, {"status unavailable"}},
      {"the page's check", true, {"status unavailable", "message No update"}},
  };
  for (const auto& row : rows) {
    fakes::FakeUpdater fresh;
    aktualisierung::run_update_check(t.app.aktualisierung, fresh.updater, row.interactive,
                                     [&](UpdateStatus s) { fresh.log.add("status " + std::string(aktualisierung::status_word(s))); });
    EXPECT_EQ(fresh.log.snapshot(), row.log) << row.road << ": the page hears first, then the member reads why";
    EXPECT_TRUE(fresh.http.fetches.empty()) << row.road;
    EXPECT_FALSE(fresh.updater.check_running) << row.road;
    if (row.interactive) {
      ASSERT_EQ(fresh.dialogs.shown.size(), 1u);
      EXPECT_EQ(fresh.dialogs.shown[0].message, "This build of veldaKorrin (0.8.4) does not update itself.");
      EXPECT_EQ(fresh.dialogs.shown[0].buttons, std::vector<std::string>{"OK"});
    }
  }

  // The tray's item: a thread of its own, no reply, the same message.
  fakes::FakeUpdater tray;
  // check_from_menu runs on a thread of its own with no callback, so the test waits for
  // updater.threads to reach zero before reading the log.
  aktualisierung::check_from_menu(t.app.aktualisierung, tray.updater);
  for (int i = 0; i < 500 && tray.updater.threads > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tray.log.snapshot(), std::vector<std::string>{"message No update"});

  // A second asked check while the message is open shows no second one.
  fakes::FakeUpdater open;
  // With the flag held, the keyless check still answers unavailable but opens no second message.
  open.updater.check_running = true;
  std::optional<UpdateStatus> status;
  aktualisierung::run_update_check(t.app.aktualisierung, open.updater, true, [&](UpdateStatus s) { status = s; });
  EXPECT_EQ(status, UpdateStatus::unavailable);
  EXPECT_TRUE(open.dialogs.shown.empty());
}

// --- The command ----------------------------------------------------------------------------------------------------

TEST_F(UpdateCheck, CommandAnswersWithTheStatusWord) {
  offer("0.8.4", new_program);
  // Each run returns the check's status word: none for the installed version, later when Update
  // now is declined.
  EXPECT_EQ(t.run(aktualisierung::check_for_updates(t.app.aktualisierung, f.updater)), "none");

  offer("0.9.0", new_program);
  f.dialogs.answer({false});
  EXPECT_EQ(t.run(aktualisierung::check_for_updates(t.app.aktualisierung, f.updater)), "later");
  // The answer comes before the check's thread lets go of the running flag.
  for (int i = 0; i < 500 && f.updater.threads > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  f.updater.check_running = true;  // the periodic check's question is open
  EXPECT_EQ(t.run(aktualisierung::check_for_updates(t.app.aktualisierung, f.updater)), "busy");
  f.updater.check_running = false;

  // The manifest address now answers with a failure, giving error.
  f.http.set(manifest_url(), rahmen::Fehler{"offline"});
  EXPECT_EQ(t.run(aktualisierung::check_for_updates(t.app.aktualisierung, f.updater)), "error");

  // An empty key gives unavailable before any fetch.
  t.context.update_public_key = "";
  EXPECT_EQ(t.run(aktualisierung::check_for_updates(t.app.aktualisierung, f.updater)), "unavailable");
}

TEST_F(UpdateCheck, CommandAnswersInstallingBeforeTheDownloadEnds) {
  offer("0.9.0", new_program);
  f.dialogs.answer({true});
  // The command answers as soon as installing is delivered; download, write and restart finish on
  // the check's thread, awaited below.
  EXPECT_EQ(t.run(aktualisierung::check_for_updates(t.app.aktualisierung, f.updater)), "installing");
  for (int i = 0; i < 500 && f.updater.threads > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(f.system.restarts.size(), 1u);
  EXPECT_EQ(read_file(executable), new_program);
}

}  // namespace
}  // namespace vk
