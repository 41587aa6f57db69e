// The secure store against a real Secret Service: gnome-keyring on a private session bus in a temporary home,
// driven through a helper process per command, so that what one process wrote another one reads.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "integration/keyring.h"
#include "integration/program.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using Keyring = KeyringSession::Keyring;

// Text made of numbered chunks, so that any chunk of it can be searched for; `wide` mixes in multi-byte letters.
std::string value_of(std::size_t bytes, const std::string& tag, bool wide = false) {
  // Chunks "<tag-i>" are added until the text reaches `bytes`, then cut back to exactly `bytes`;
  // with `wide`, each chunk carries ten more bytes of two-, three- and four-byte letters. The trim
  // below drops every trailing byte with the high bit set, so a wide value can come out a few
  // bytes short of `bytes`, while ASCII values come out exact.
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) {
    out += "<" + tag + "-" + std::to_string(i) + (wide ? "-\u00e4\u20ac\U0001F600" : "") + ">";
  }
  while (out.size() > bytes) out.pop_back();
  // Never end inside a character.
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80)) out.pop_back();
  return out;
}

TEST(SecretService, ValuesRoundTripBetweenProcesses) {
  KeyringSession session(Keyring::unlocked);
  // The item counts expect a value of up to 2,048 bytes in one item and a longer one as a head
  // plus one part per started 2,048 bytes: 2,049 gives 1+2, 20,000 gives 1+10, 65,536 gives 1+32.
  const struct {
    std::string why;
    std::string value;
    std::size_t items;  // head plus parts
  } rows[] = {
      {"the empty text", "", 1},
      {"short text", "kurz: \u00e4\u00f6\u00fc \u20ac", 1},
      {"2,048 bytes, whole", value_of(2048, "a"), 1},
      {"2,049 bytes with a character across the cut", std::string(2047, 'x') + "\u00e9", 3},
      {"a split value of mixed characters", value_of(20000, "b", true), 11},
      {"the largest value", std::string(65536, 'z'), 33},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    const auto set = run(session, "set", "tokens", row.value);
    ASSERT_EQ(set.answer, "ok") << set.err;
    EXPECT_EQ(session.stored_items(), row.items);
    EXPECT_EQ(read_back(session, "tokens"), row.value);
  }
  // A name never written reads back as the text null, which keeps it apart from the first row's
  // empty value.
  EXPECT_EQ(read_back(session, "never-written"), "null");
}

TEST(SecretService, RewritesAndRemoveLeaveNoParts) {
  KeyringSession session(Keyring::unlocked);
  ASSERT_EQ(run(session, "set", "tokens", value_of(5000, "a")).answer, "ok");
  ASSERT_EQ(run(session, "set", "other", "bleibt").answer, "ok");
  // 5,000 bytes make a head and three parts, plus the one item of "other": 5.
  EXPECT_EQ(session.stored_items(), 5u);
  ASSERT_EQ(run(session, "set", "tokens", value_of(3000, "b")).answer, "ok");
  // Shrinking to 3,000 bytes leaves a head and two parts, so the rewrite must delete the old third
  // part: 3 + 1 = 4.
  EXPECT_EQ(session.stored_items(), 4u);
  EXPECT_EQ(read_back(session, "tokens"), value_of(3000, "b"));
  ASSERT_EQ(run(session, "set", "tokens", "kurz").answer, "ok");
  // A short value is a single item, and every part of the old value is gone: 1 + 1.
  EXPECT_EQ(session.stored_items(), 2u);
  EXPECT_EQ(read_back(session, "tokens"), "kurz");

  ASSERT_EQ(run(session, "set", "tokens", value_of(9000, "c")).answer, "ok");
  EXPECT_EQ(run(session, "remove", "tokens").answer, "ok");
  // 9,000 bytes were a head and five parts; remove takes all six and leaves only "other".
  EXPECT_EQ(session.stored_items(), 1u);
  EXPECT_EQ(read_back(session, "tokens"), "null");
  EXPECT_EQ(read_back(session, "other"), "bleibt");
  EXPECT_EQ(run(session, "remove", "tokens").answer, "ok") << "removing what is not there is no error";
}

TEST(SecretService, NothingOfAValueReachesFilesOrOutput) {
  KeyringSession session(Keyring::unlocked);
  // The short value fits one item and the long one is split, so both ways of storing are searched.
  const std::string short_value = value_of(1500, "geheim-kurz"), long_value = value_of(12000, "geheim-lang");
  std::vector<HelperRun> runs;
  runs.push_back(run(session, "set", "short", short_value));
  runs.push_back(run(session, "set", "long", long_value));
  runs.push_back(run(session, "get", "short"));
  runs.push_back(run(session, "get", "long"));
  // A get hands the value back in `value`, apart from stdout, which the loop below holds to the
  // answer line alone.
  ASSERT_EQ(runs[2].value, short_value);
  ASSERT_EQ(runs[3].value, long_value);

  // Fragments of either value, each long enough to be found only where the value went.
  std::vector<std::string> fragments;
  for (const auto* value : {&short_value, &long_value}) {
    // 24-byte slices every 500 bytes: offsets 0, 500 and 1,000 of the short value and 0 to 11,500
    // of the long one, 27 fragments in all.
    for (std::size_t at = 0; at + 24 <= value->size(); at += 500) fragments.push_back(value->substr(at, 24));
  }
  for (const auto& r : runs) {
    EXPECT_EQ(r.out, r.answer + "\n") << "the helper prints its answer and nothing else";
    for (const auto& fragment : fragments) {
      EXPECT_EQ(r.out.find(fragment), std::string::npos) << "stdout holds " << fragment;
      EXPECT_EQ(r.err.find(fragment), std::string::npos) << "stderr holds " << fragment;
    }
  }
  std::size_t files = 0;
  // Every regular file under the session's root is read whole, the keyring's own store included,
  // and searched for each fragment.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(session.root())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (const auto& fragment : fragments) {
      EXPECT_EQ(bytes.find(fragment), std::string::npos) << entry.path() << " holds " << fragment;
    }
  }
  EXPECT_GT(files, 0u) << "the keyring's own files are searched too";
}

TEST(SecretService, UnusableKeyringsAnswerKeychainWithinSeconds) {
  const struct {
    std::string why;
    Keyring keyring;
    std::chrono::milliseconds limit;
  } rows[] = {
      {"a locked keyring", Keyring::locked, 3s},
      {"no keyring at all", Keyring::empty, 3s},
      {"no Secret Service on the bus", Keyring::absent, 3s},
      // The store gives the service five seconds per command before it gives up.
      {"a keyring that does not answer", Keyring::stopped, 9s},
  };
  // Each unusable state gets a fresh session, and every command, a set long enough to be split
  // included, must fail inside the row's limit.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    KeyringSession session(row.keyring);
    for (const auto& [command, input] : std::vector<std::pair<std::string, std::string>>{
             {"get", ""}, {"set", "kurz"}, {"set", value_of(5000, "x")}, {"remove", ""}}) {
      const auto r = run(session, command, "tokens", input);
      EXPECT_EQ(r.answer, "error keychain") << command << ": " << r.err;
      EXPECT_LT(r.took, row.limit) << command << " took " << r.took.count() << " ms";
    }
  }
}

TEST(SecretService, ALockedKeyringRefusesEveryCommandAndKeepsItsItems) {
  KeyringSession session(Keyring::unlocked);
  // The 5,000-byte value is stored as four items before the lock.
  ASSERT_EQ(run(session, "set", "tokens", value_of(5000, "a")).answer, "ok");
  session.lock();
  EXPECT_EQ(run(session, "get", "tokens").answer, "error keychain");
  EXPECT_EQ(run(session, "set", "tokens", "kurz").answer, "error keychain");
  EXPECT_EQ(run(session, "set", "tokens", value_of(3000, "b")).answer, "error keychain");
  EXPECT_EQ(run(session, "remove", "tokens").answer, "error keychain");
  // Four items remain: the short set would have left one, the 3,000-byte set three, and remove
  // none.
  EXPECT_EQ(session.stored_items(), 4u) << "nothing was written or deleted";
}

// The real program: the sign-in read at start answers the page that starts with it, and a page loaded again after
// its web process was gone reads the keyring again, so that what another program did to the keyring meanwhile
// (secret-tool clear, locking the collection) counts.
TEST(SecretService, APageLoadedAgainSeesWhatAnotherProgramDidToTheKeyring) {
  KeyringSession session(Keyring::unlocked);
  ASSERT_EQ(run(session, "set", "tokens", R"({"nick":"anna"})").answer, "ok");
  ProbeServer server;
  Sandbox sandbox;
  // The program is pointed at the session's private bus, so its secure store reads the same
  // keyring the helpers write.
  Program program(sandbox, {},
                  {{"VK_TEST_START_PATH", "/__test/keptsignin.html"}, {"DBUS_SESSION_BUS_ADDRESS", session.bus_address()}});
  // The stored JSON text reaches the page parsed, as the object under "ok".
  ASSERT_EQ(next_step(server, "sign-in"), (nlohmann::json{{"ok", {{"nick", "anna"}}}}));

  // Kills every web process and waits up to 30 s for the reloaded start page to report its sign-in
  // read; EXPECT instead of ASSERT because gtest's ASSERT macros only work in functions returning
  // void.
  const auto load_again = [&] {
    const auto renderers = web_processes_of(program.pid());
    EXPECT_FALSE(renderers.empty()) << "no web process found";
    for (const pid_t pid : renderers) ::kill(pid, SIGKILL);
    return next_step(server, "sign-in", 30s);
  };
  ASSERT_EQ(run(session, "remove", "tokens").answer, "ok") << "as secret-tool clear would";
  // A removed item reads as an ok carrying null, not as an error.
  EXPECT_EQ(load_again(), (nlohmann::json{{"ok", nullptr}})) << "the cleared item";

  ASSERT_EQ(run(session, "set", "tokens", R"({"nick":"bert"})").answer, "ok");
  EXPECT_EQ(load_again(), (nlohmann::json{{"ok", {{"nick", "bert"}}}})) << "another program's value";
  session.lock();
  EXPECT_EQ(load_again(), (nlohmann::json{{"err", "keychain"}})) << "the locked collection";
}

}  // namespace
}  // namespace vk::testing
