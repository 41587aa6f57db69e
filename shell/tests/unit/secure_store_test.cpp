// The secure store over the in-memory secret store: limits, parts, stored data of every shape, failures.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <semaphore>
#include <thread>

#include "bridge/secure_store.h"
#include "build_settings.h"
#include "fakes/fake_credentials.h"

namespace vk {
namespace {

using bridge::secure_get;
using bridge::secure_read_ahead;
using bridge::secure_remove;
using bridge::secure_set;
using fakes::FakeCredentials;
using namespace std::chrono_literals;

// A std::string copy of the marker so that counts and generations can be appended with +.
const std::string marker(bridge::parts_marker);

// Every entry's target is the key, a dot, then this service name.
std::string service() { return std::string(build_settings::app_id) + ".live"; }
// For example, head_of("tokens") is "tokens." followed by the service.
std::string head_of(const std::string& key) { return key + "." + service(); }
// Part i of generation g; generation 0 is the plain "key#i".
std::string part_of(const std::string& key, int i, int g) {
  // For example, part_of("tokens", 2, 1) gives "tokens#2/1." plus the service, and part_of("k", 1,
  // 0) gives "k#1." plus the service.
  return key + "#" + std::to_string(i) + (g == 0 ? "" : "/" + std::to_string(g)) + "." + service();
}

// ASCII text whose letters change, so that a part cut in the wrong place shows.
std::string text(std::size_t bytes, char first = 'a') {
  // Letters cycle from first, so text(4) is "abcd". Texts of the same length started with 'a' and
  // 'A' differ in every byte.
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>(first + i % 26);
  return out;
}

// What a get answers, as one comparable text: the value, "null", or "error <text>".
std::string got(FakeCredentials& store, std::string_view key) {
  // Folds value, null and error into one string so table rows can compare with EXPECT_EQ.
  auto result = secure_get(store, key);
  if (!result) return "error " + result.error();
  return result.value() ? *result.value() : "null";
}

std::string status(const rahmen::Status& result) { return result ? "ok" : "error " + result.error(); }

// A short value sits whole in the head. 5000 bytes take three parts of generation 1 (2048, 2048
// and 904 bytes), and the head holds the marker followed by "3/1".
TEST(SecureStore, EntriesCarryServiceUserAndTargetNames) {
  FakeCredentials store;
  ASSERT_TRUE(secure_set(store, "tokens", "kurz"));
  EXPECT_EQ(service(), "de.veldakorrin.Desktop.live");
  const auto head = store.find(head_of("tokens"));
  ASSERT_TRUE(head);
  // The three fields are the full target, the service, and the bare key.
  EXPECT_EQ(head->entry, (bridge::CredentialEntry{"tokens." + service(), service(), "tokens"}));
  EXPECT_EQ(head->secret, "kurz");

  ASSERT_TRUE(secure_set(store, "tokens", text(5000)));
  EXPECT_EQ(store.targets(), (std::vector<std::string>{part_of("tokens", 1, 1), part_of("tokens", 2, 1),
                                                        part_of("tokens", 3, 1), head_of("tokens")}));
  EXPECT_EQ(store.find(part_of("tokens", 2, 1))->entry,
            (bridge::CredentialEntry{"tokens#2/1." + service(), service(), "tokens#2/1"}));
  EXPECT_EQ(store.find(head_of("tokens"))->secret, marker + "3/1");
}

// A part holds at most 2048 bytes, and a cut never splits a UTF-8 sequence. A sequence crossing
// the cut moves whole into the next part: 2046 ASCII bytes plus a three-byte character give parts
// of 2046 and 3.
TEST(SecureStore, LongValuesAreCutIntoPartsOnCharacterBoundaries) {
  const struct {
    std::string why;
    std::string value;
    std::vector<std::size_t> parts;  // empty: stored whole in the head
  } rows[] = {
      {"2,048 bytes stay whole", text(2048), {}},
      {"2,049 bytes make two parts", text(2049), {2048, 1}},
      {"4,096 ASCII bytes make exactly two parts", text(4096), {2048, 2048}},
      {"65,536 bytes make 32 parts", text(65536), std::vector<std::size_t>(32, 2048)},
      {"a two-byte character across the cut moves to part 2", text(2047) + "\u00e9", {2047, 2}},
      {"a three-byte character across the cut", text(2046) + "\u20ac", {2046, 3}},
      {"a four-byte character across the cut", text(2045) + "\U0001D11E", {2045, 4}},
      {"a character that starts at the cut stays whole", text(2048) + "\u00e9", {2048, 2}},
      {"many characters of three bytes", [] {
         // 2000 three-byte characters make 6000 bytes. 682 of them fill 2046 bytes, the most under
         // 2048, so the parts are 2046, 2046 and the remaining 1908.
         std::string s;
         for (int i = 0; i < 2000; ++i) s += "\u20ac";
         return s;
       }(), {2046, 2046, 1908}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    FakeCredentials store;
    ASSERT_EQ(status(secure_set(store, "k", row.value)), "ok");
    const auto head = store.find(head_of("k"));
    ASSERT_TRUE(head);
    // An empty parts list means the value fits in the head, so exactly one target is stored.
    if (row.parts.empty()) {
      EXPECT_EQ(head->secret, row.value);
      EXPECT_EQ(store.targets().size(), 1u);
    } else {
      // A first write into an empty store uses generation 1.
      EXPECT_EQ(head->secret, marker + std::to_string(row.parts.size()) + "/1");
      std::vector<std::size_t> sizes;
      for (std::size_t i = 1; i <= row.parts.size(); ++i) {
        const auto part = store.find(part_of("k", static_cast<int>(i), 1));
        // A missing part counts as size 0, so the comparison shows which one is absent.
        sizes.push_back(part ? part->secret.size() : 0);
      }
      EXPECT_EQ(sizes, row.parts);
      EXPECT_EQ(store.targets().size(), row.parts.size() + 1);
    }
    EXPECT_EQ(got(store, "k"), row.value);
  }
}

// The 65,536-byte limit is checked first. An oversized value reports "too large" even with an
// empty or invalid key, and a refused set makes no store call at all.
TEST(SecureStore, SizeIsTestedBeforeTheKey) {
  const struct {
    std::string key;
    std::size_t bytes;
    std::string expected;
  } rows[] = {
      {"tokens", 65536, "ok"},
      {"tokens", 65537, "error too large"},
      {"", 65537, "error too large"},
      {"bad/key", 65537, "error too large"},
      {"bad/key", 65536, "error key"},
  };
  for (const auto& row : rows) {
    FakeCredentials store;
    EXPECT_EQ(status(secure_set(store, row.key, text(row.bytes))), row.expected) << row.key << " " << row.bytes;
    if (row.expected != "ok") {
      EXPECT_TRUE(store.calls().empty()) << "nothing is read or written";
    }
  }
}

// Keys are 1 to 64 bytes of ASCII letters, digits, dot, underscore and hyphen. A key "tokens#1"
// would have the same target as plain-form part 1 of "tokens".
TEST(SecureStore, KeyRule) {
  const struct {
    std::string key;
    bool ok;
  } rows[] = {
      {"tokens", true},
      {std::string(64, 'k'), true},
      {"ABCXYZabcxyz0189._-", true},
      {"-", true},
      {std::string(65, 'k'), false},
      {"", false},
      {"a/b", false},
      {"a b", false},
      {" ", false},
      {"\u00e4", false},
      {"tokens#1", false},
      {"tokens\n", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& row : rows) {
    FakeCredentials store;
    const std::string expected = row.ok ? "ok" : "error key";
    EXPECT_EQ(status(secure_set(store, row.key, "v")), expected) << "set " << row.key;
    EXPECT_EQ(got(store, row.key), row.ok ? "v" : "error key") << "get " << row.key;
    EXPECT_EQ(status(secure_remove(store, row.key)), expected) << "remove " << row.key;
    if (!row.ok) {
      // Set, get and remove all check the key before touching the store.
      EXPECT_TRUE(store.calls().empty()) << "an invalid key reaches no entry: " << row.key;
    }
  }
}

// An absent key reads as null, and removing it succeeds. A stored empty string reads back as a
// present empty value.
TEST(SecureStore, EmptyAndAbsentValues) {
  FakeCredentials store;
  EXPECT_EQ(got(store, "never"), "null");
  EXPECT_EQ(status(secure_remove(store, "never")), "ok");
  ASSERT_TRUE(secure_set(store, "leer", ""));
  const auto empty = secure_get(store, "leer");
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty.value().has_value()) << "the empty text is a value, not null";
  EXPECT_EQ(*empty.value(), "");
}

// Rewriting 5000 bytes with 3000 stores generation 2 and drops all three generation-1 parts. A
// short value then removes every part, and the next long value starts again at generation 1.
TEST(SecureStore, RewritesLeaveExactlyTheNewParts) {
  FakeCredentials store;
  const std::string five = text(5000, 'A'), three = text(3000, 'a');
  ASSERT_TRUE(secure_set(store, "k", five));
  ASSERT_TRUE(secure_set(store, "k", three));
  EXPECT_EQ(store.targets(), (std::vector<std::string>{part_of("k", 1, 2), part_of("k", 2, 2), head_of("k")}));
  EXPECT_EQ(store.find(head_of("k"))->secret, marker + "2/2");
  EXPECT_EQ(got(store, "k"), three);

  ASSERT_TRUE(secure_set(store, "k", "kurz"));
  EXPECT_EQ(store.targets(), std::vector<std::string>{head_of("k")});
  EXPECT_EQ(got(store, "k"), "kurz");

  ASSERT_TRUE(secure_set(store, "k", five));
  EXPECT_EQ(store.targets().size(), 4u);
  EXPECT_EQ(store.find(head_of("k"))->secret, marker + "3/1") << "a whole value names no parts";

  // Parts in the plain form, left by an earlier layout, go when the value is rewritten.
  FakeCredentials plain;
  // A head with a count and no generation names the plain-form parts k#1 and k#2. The rewrite
  // replaces them with generation-1 parts.
  plain.plant(head_of("k"), marker + "2");
  plain.plant(part_of("k", 1, 0), "ab");
  plain.plant(part_of("k", 2, 0), "cd");
  ASSERT_TRUE(secure_set(plain, "k", three));
  EXPECT_EQ(plain.targets(), (std::vector<std::string>{part_of("k", 1, 1), part_of("k", 2, 1), head_of("k")}));
  EXPECT_EQ(got(plain, "k"), three);
}

// A head parses as a count of digits, allowing a plus sign and leading zeros, optionally followed
// by "/" and a generation. Anything else after the marker, or a number beyond 64 bits, makes the
// head plain text returned as is. A valid head whose parts are missing or of another generation is
// an error.
TEST(SecureStore, StoredHeadsOfEveryShape) {
  using Parts = std::map<std::string, std::string>;
  const struct {
    std::string why;
    std::string head;
    Parts parts;
    std::string expected;
  } rows[] = {
      {"count 0 is the empty text", marker + "0", {}, ""},
      {"a plus sign before the count", marker + "+2", {{part_of("k", 1, 0), "ab"}, {part_of("k", 2, 0), "cd"}},
       "abcd"},
      {"leading zeros", marker + "002", {{part_of("k", 1, 0), "ab"}, {part_of("k", 2, 0), "cd"}}, "abcd"},
      {"parts of a generation", marker + "2/7", {{part_of("k", 1, 7), "ab"}, {part_of("k", 2, 7), "cd"}}, "abcd"},
      {"the marker alone is text", marker, {}, marker},
      {"a letter after the marker", marker + "x", {}, marker + "x"},
      {"a sign without digits", marker + "+", {}, marker + "+"},
      {"a minus sign", marker + "-2", {}, marker + "-2"},
      {"a space after the count", marker + "2 ", {}, marker + "2 "},
      {"a count beyond 64 bits", marker + "18446744073709551616", {}, marker + "18446744073709551616"},
      {"a generation without digits", marker + "2/", {}, marker + "2/"},
      {"a generation beyond 64 bits", marker + "2/18446744073709551616", {}, marker + "2/18446744073709551616"},
      {"the marker without SOH", marker.substr(1) + "2", {}, marker.substr(1) + "2"},
      {"a missing part", marker + "2", {{part_of("k", 1, 0), "ab"}}, "error keychain"},
      {"parts of another generation", marker + "1/3", {{part_of("k", 1, 2), "ab"}}, "error keychain"},
      {"the largest count, no parts", marker + "18446744073709551615", {}, "error keychain"},
  };
  for (const auto& row : rows) {
    FakeCredentials store;
    store.plant(head_of("k"), row.head);
    for (const auto& [target, secret] : row.parts) store.plant(target, secret);
    EXPECT_EQ(got(store, "k"), row.expected) << row.why;
  }
}

// A NUL byte in the head makes the key read as absent and removes the head; a NUL in a part fails
// the read and removes only that part. Invalid UTF-8, including overlong forms, and a failed read
// remove nothing.
TEST(SecureStore, DamagedStoredData) {
  const std::string nul("a\0b", 3);
  const struct {
    std::string why;
    std::function<void(FakeCredentials&)> prepare;
    std::string expected;
    std::vector<std::string> left;  // targets stored afterwards
  } rows[] = {
      {"a head with a zero byte reads as absent and goes",
       [&](FakeCredentials& s) { s.plant(head_of("k"), nul); }, "null", {}},
      {"a part with a zero byte fails the read and goes",
       [&](FakeCredentials& s) {
         s.plant(head_of("k"), marker + "2/1");
         s.plant(part_of("k", 1, 1), "ab");
         s.plant(part_of("k", 2, 1), nul);
       },
       "error keychain", {part_of("k", 1, 1), head_of("k")}},
      {"a head that is not UTF-8", [](FakeCredentials& s) { s.plant(head_of("k"), "ab\xff"); }, "error keychain",
       {head_of("k")}},
      {"an overlong encoding is not UTF-8", [](FakeCredentials& s) { s.plant(head_of("k"), "\xc0\xaf"); },
       "error keychain", {head_of("k")}},
      {"a part that is not UTF-8",
       [](FakeCredentials& s) {
         s.plant(head_of("k"), marker + "1/1");
         s.plant(part_of("k", 1, 1), "\xc3");
       },
       "error keychain", {part_of("k", 1, 1), head_of("k")}},
      {"the head cannot be read",
       [](FakeCredentials& s) {
         s.plant(head_of("k"), "v");
         s.fails = [](std::string_view op, std::string_view) { return op == "read"; };
       },
       "error keychain", {head_of("k")}},
      {"part 2 cannot be read",
       [](FakeCredentials& s) {
         s.plant(head_of("k"), marker + "2/1");
         s.plant(part_of("k", 1, 1), "ab");
         s.plant(part_of("k", 2, 1), "cd");
         s.fails = [](std::string_view op, std::string_view t) { return op == "read" && t == part_of("k", 2, 1); };
       },
       "error keychain", {part_of("k", 1, 1), part_of("k", 2, 1), head_of("k")}},
  };
  for (const auto& row : rows) {
    FakeCredentials store;
    row.prepare(store);
    EXPECT_EQ(got(store, "k"), row.expected) << row.why;
    EXPECT_EQ(store.targets(), row.left) << row.why;
  }
}

// A set is refused when the stored form would read back differently: a NUL byte, invalid UTF-8
// (including an encoded surrogate), or a short value that would parse as a parts head. A long
// value starting like a head is allowed, because it is stored in parts and its head is a real one.
TEST(SecureStore, RefusesValuesThatWouldNotReadBackIntact) {
  const struct {
    std::string why;
    std::string value;
    bool refused;
  } rows[] = {
      {"a zero byte", std::string("a\0b", 3), true},
      {"a zero byte in a long value", text(3000) + std::string(1, '\0') + text(10), true},
      {"a short value shaped like a header", marker + "3", true},
      {"with a plus sign", marker + "+0", true},
      {"with a generation", marker + "2/7", true},
      {"bytes that are not UTF-8", "\xc3(", true},
      {"a surrogate", "\xed\xa0\x80", true},
      {"the marker alone", marker, false},
      {"the marker and a letter", marker + "x", false},
      {"a long value that starts like a header", marker + "3" + text(3000), false},
  };
  for (const auto& row : rows) {
    FakeCredentials store;
    // Each row starts from a stored "alt", so a refusal can be seen to leave the old value in
    // place.
    ASSERT_TRUE(secure_set(store, "k", "alt"));
    EXPECT_EQ(status(secure_set(store, "k", row.value)), row.refused ? "error keychain" : "ok") << row.why;
    EXPECT_EQ(got(store, "k"), row.refused ? "alt" : row.value) << row.why;
  }
}

// A failed write anywhere in a rewrite answers error keychain, keeps the old value readable, and
// removes the parts already written. The same set then succeeds once failures stop.
TEST(SecureStore, FailedRewriteKeepsTheOldValue) {
  const std::string old_long = text(5000, 'A'), new_long = text(4500, 'a');
  // Builds a predicate that fails only writes to the one given target.
  auto fail_write_of = [](std::string target) {
    return [target](std::string_view op, std::string_view t) { return op == "write" && t == target; };
  };
  const struct {
    std::string why;
    std::string old_value;
    std::string new_value;
    std::function<bool(std::string_view, std::string_view)> fails;
  } rows[] = {
      {"long over long, part 2 fails", old_long, new_long, fail_write_of(part_of("k", 2, 2))},
      {"long over long, the head fails", old_long, new_long, fail_write_of(head_of("k"))},
      {"long over short, part 2 fails", "alt", new_long, fail_write_of(part_of("k", 2, 1))},
      {"short over long, the head fails", old_long, "neu", fail_write_of(head_of("k"))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    FakeCredentials store;
    ASSERT_TRUE(secure_set(store, "k", row.old_value));
    const auto before = store.targets();
    store.fails = row.fails;
    EXPECT_EQ(status(secure_set(store, "k", row.new_value)), "error keychain");
    store.fails = nullptr;
    EXPECT_EQ(got(store, "k"), row.old_value);
    EXPECT_EQ(store.targets(), before) << "parts written before the failure are taken back";
    ASSERT_TRUE(secure_set(store, "k", row.new_value));
    EXPECT_EQ(got(store, "k"), row.new_value);
  }

  // The old parts written under plain numbers stay readable too.
  FakeCredentials plain;
  // The new generation-1 parts get names of their own, so a failed write of part 2 leaves the
  // plain parts "ab" and "cd" readable.
  plain.plant(head_of("k"), marker + "2");
  plain.plant(part_of("k", 1, 0), "ab");
  plain.plant(part_of("k", 2, 0), "cd");
  plain.fails = fail_write_of(part_of("k", 2, 1));
  EXPECT_EQ(status(secure_set(plain, "k", new_long)), "error keychain");
  plain.fails = nullptr;
  EXPECT_EQ(got(plain, "k"), "abcd");
}

// Tried with an old value in parts and with a short one; both must come through unchanged.
TEST(SecureStore, AHeadThatCannotBeReadRefusesTheWrite) {
  for (const std::string& old_value : {text(5000, 'A'), std::string("alt")}) {
    SCOPED_TRACE(old_value.size());
    FakeCredentials store;
    ASSERT_TRUE(secure_set(store, "k", old_value));
    const auto before = store.targets();
    // The service stumbles once on the head; a write that went ahead would reuse the old parts' names, and fail.
    int head_reads = 0;
    store.fails = [&](std::string_view op, std::string_view t) {
      // head_reads counts calls so that only the first head read fails, and later reads by got
      // succeed.
      if (op == "read" && t == head_of("k")) return ++head_reads == 1;
      return op == "write" && t == part_of("k", 2, 1);
    };
    EXPECT_EQ(status(secure_set(store, "k", text(4500, 'a'))), "error keychain");
    store.fails = nullptr;
    EXPECT_EQ(got(store, "k"), old_value);
    EXPECT_EQ(store.targets(), before);
  }
}

// A failure to remove outdated parts does not fail the set, because the new head already names the
// new parts and the value reads back correctly.
TEST(SecureStore, DeletingOldPartsMayFail) {
  FakeCredentials store;
  ASSERT_TRUE(secure_set(store, "k", text(5000, 'A')));
  store.fails = [](std::string_view op, std::string_view) { return op == "remove"; };
  EXPECT_EQ(status(secure_set(store, "k", text(3000))), "ok");
  EXPECT_EQ(got(store, "k"), text(3000));
  EXPECT_EQ(status(secure_set(store, "k", "kurz")), "ok");
  EXPECT_EQ(got(store, "k"), "kurz");
}

// Remove drops the head and parts of its own key only. Parts that cannot be removed are skipped,
// and removing the head is enough for the key to read as null.
TEST(SecureStore, Remove) {
  FakeCredentials store;
  ASSERT_TRUE(secure_set(store, "k", text(5000)));
  ASSERT_TRUE(secure_set(store, "other", "bleibt"));
  EXPECT_EQ(status(secure_remove(store, "k")), "ok");
  EXPECT_EQ(store.targets(), std::vector<std::string>{head_of("other")});
  EXPECT_EQ(got(store, "k"), "null");

  // Parts that cannot be deleted are passed over; the head goes.
  ASSERT_TRUE(secure_set(store, "k", text(5000)));
  store.fails = [](std::string_view op, std::string_view t) { return op == "remove" && t != head_of("k"); };
  EXPECT_EQ(status(secure_remove(store, "k")), "ok");
  store.fails = nullptr;
  EXPECT_EQ(got(store, "k"), "null");

  // A head that cannot be deleted fails the command.
  ASSERT_TRUE(secure_set(store, "k", "v"));
  store.fails = [](std::string_view op, std::string_view t) { return op == "remove" && t == head_of("k"); };
  EXPECT_EQ(status(secure_remove(store, "k")), "error keychain");
}

// A head whose count is the largest 64-bit number names no real parts. Remove tries exactly
// secure_max_parts part removals, counted by the "remove k#" calls, then removes the head.
TEST(SecureStore, AHeadNamingCountlessPartsEndsQuickly) {
  FakeCredentials store;
  store.plant(head_of("k"), marker + "18446744073709551615");
  EXPECT_EQ(status(secure_remove(store, "k")), "ok");
  std::size_t part_removals = 0;
  for (const auto& call : store.calls()) part_removals += call.starts_with("remove k#");
  EXPECT_EQ(part_removals, bridge::secure_max_parts);
  EXPECT_TRUE(store.targets().empty());
}

// A set is paused after writing part 2 of its new generation. A get started during that pause must
// wait for the set to finish and then read the new value.
TEST(SecureStore, CommandsRunOneAtATime) {
  FakeCredentials store;
  const std::string old_value = text(5000, 'A'), new_value = text(5000, 'a');
  ASSERT_TRUE(secure_set(store, "k", old_value));

  std::binary_semaphore inside(0), release(0);
  // held lets only the first matching write pause, since exchange returns the earlier flag.
  std::atomic<bool> held{false};
  store.before = [&](std::string_view op, std::string_view target) {
    if (op == "write" && target == part_of("k", 2, 2) && !held.exchange(true)) {
      inside.release();
      (void)release.try_acquire_for(10s);
    }
  };
  std::thread writer([&] { EXPECT_TRUE(secure_set(store, "k", new_value)); });
  // Waits at most 10 seconds for the writer to pause. If it never does, the thread is joined
  // before failing so it is not left running.
  if (!inside.try_acquire_for(10s)) {
    writer.join();
    FAIL() << "the set never wrote part 2 of its new generation";
  }

  std::atomic<bool> read_done{false};
  std::string read;
  std::thread reader([&] {
    read = got(store, "k");
    read_done = true;
  });
  // 200 ms gives a get that did not wait time to finish; read_done still false shows it is
  // waiting.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(read_done) << "a get ran while a set was between its parts";
  release.release();
  writer.join();
  reader.join();
  EXPECT_EQ(read, new_value);
}

// What the store holds for `key`, read through a store of the same entries that nothing was read ahead from.
std::string held(const FakeCredentials& store, std::string_view key) {
  // Copies every stored entry into a fresh store and reads there, so no kept read-ahead value can
  // answer.
  FakeCredentials copy;
  for (const auto& target : store.targets()) copy.plant(target, store.find(target)->secret);
  return got(copy, key);
}

// The sign-in read ahead at start answers the first get of its key (the starting page's) with exactly what the
// store holds, without a trip to the store; the get after it reads the store.
TEST(SecureStore, ReadAheadAnswersTheStartingPagesGetWithWhatTheStoreHolds) {
  // The UTF-16 row puts a NUL byte in the head, so the read ahead reports null, as a get would.
  const struct {
    const char* name;
    std::function<void(FakeCredentials&)> fill;
    std::string want;
  } cases[] = {
      {"nothing stored", [](FakeCredentials&) {}, "null"},
      {"a short value", [](FakeCredentials& s) { ASSERT_TRUE(secure_set(s, "tokens", "{\"accessToken\":\"a\"}")); },
       "{\"accessToken\":\"a\"}"},
      {"a value in parts", [](FakeCredentials& s) { ASSERT_TRUE(secure_set(s, "tokens", text(5000))); }, text(5000)},
      {"another program's UTF-16 reads as absent",
       [](FakeCredentials& s) { s.plant(head_of("tokens"), std::string("a\0b", 3)); }, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCredentials store;
    c.fill(store);
    secure_read_ahead(store, bridge::sign_in_key);
    // Clearing the calls leaves only those made by the gets below.
    store.clear_calls();
    EXPECT_EQ(got(store, "tokens"), c.want) << "the starting page's read";
    // The first get makes no store call and the second does, so the kept copy answers exactly
    // once.
    EXPECT_EQ(store.calls(), std::vector<std::string>{}) << "answered without a trip to the store";
    EXPECT_EQ(got(store, "tokens"), c.want) << "the next read";
    EXPECT_FALSE(store.calls().empty()) << "the next read asks the store";
    EXPECT_EQ(held(store, "tokens"), c.want) << "what the store holds";
  }
}

// What another program does to the keyring after the start (secret-tool clear, locking the collection, a value
// of its own) counts for a reloaded page or a new window: their get reads the store, not the copy read at start.
TEST(SecureStore, AReloadedPageSeesWhatAnotherProgramDidToTheKeyring) {
  // Each case changes the store after the first get took the copy. Every later get sees the change
  // at once, and a locked collection shows as a read error.
  const struct {
    const char* name;
    std::function<void(FakeCredentials&)> other_program;
    std::string want;
  } cases[] = {
      {"the item cleared", [](FakeCredentials& s) { ASSERT_TRUE(s.remove(head_of("tokens"))); }, "null"},
      {"the collection locked",
       [](FakeCredentials& s) { s.fails = [](std::string_view op, std::string_view) { return op == "read"; }; },
       "error keychain"},
      {"another value", [](FakeCredentials& s) { s.plant(head_of("tokens"), "bert"); }, "bert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCredentials store;
    ASSERT_TRUE(secure_set(store, "tokens", "anna"));
    secure_read_ahead(store, bridge::sign_in_key);
    EXPECT_EQ(got(store, "tokens"), "anna") << "the page that started with the program";
    c.other_program(store);
    EXPECT_EQ(got(store, "tokens"), c.want) << "the page reloaded";
    EXPECT_EQ(got(store, "tokens"), c.want) << "a second window";
  }

  // Also before the starting page asked: only one get takes the copy.
  FakeCredentials store;
  ASSERT_TRUE(secure_set(store, "tokens", "anna"));
  secure_read_ahead(store, bridge::sign_in_key);
  // Removed before the first get: that get still takes the copy and its answer is ignored, so only
  // the next read sees null.
  ASSERT_TRUE(store.remove(head_of("tokens")));
  (void)got(store, "tokens");
  EXPECT_EQ(got(store, "tokens"), "null");
}

// A set or remove after the read ahead goes to the store and is never overtaken by the value read before it,
// whether it succeeded or failed: the get after it reads the store. One of another key leaves the copy alone; a
// read ahead that failed keeps nothing.
TEST(SecureStore, ReadAheadNeverAnswersWithAValueOlderThanAWrite) {
  // Builds a predicate that fails every call of one kind.
  const auto failing = [](const char* operation) {
    return [operation](std::string_view op, std::string_view) { return op == operation; };
  };
  const struct {
    const char* name;
    std::function<void(FakeCredentials&)> between;
    std::string want;
    // from_kept is whether the get after the case comes from the copy with no store call; only a
    // set of another key keeps the copy.
    bool from_kept;
  } cases[] = {
      {"set", [](FakeCredentials& s) { ASSERT_TRUE(secure_set(s, "tokens", "neu")); }, "neu", false},
      {"set in parts", [](FakeCredentials& s) { ASSERT_TRUE(secure_set(s, "tokens", text(3000, 'A'))); },
       text(3000, 'A'), false},
      {"set in parts over parts",
       [](FakeCredentials& s) {
         ASSERT_TRUE(secure_set(s, "tokens", text(3000, 'A')));
         ASSERT_TRUE(secure_set(s, "tokens", text(4500, 'B')));
       },
       text(4500, 'B'), false},
      {"remove", [](FakeCredentials& s) { ASSERT_TRUE(secure_remove(s, "tokens")); }, "null", false},
      {"a set that fails",
       [&](FakeCredentials& s) {
         s.fails = failing("write");
         EXPECT_FALSE(secure_set(s, "tokens", "neu"));
         s.fails = nullptr;
       },
       "alt", false},
      {"a remove that fails",
       [&](FakeCredentials& s) {
         s.fails = failing("remove");
         EXPECT_FALSE(secure_remove(s, "tokens"));
         s.fails = nullptr;
       },
       "alt", false},
      {"a set refused for its value", [](FakeCredentials& s) { EXPECT_FALSE(secure_set(s, "tokens", "a\xff")); },
       "alt", false},
      {"a set of another key", [](FakeCredentials& s) { ASSERT_TRUE(secure_set(s, "andere", "x")); }, "alt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCredentials store;
    ASSERT_TRUE(secure_set(store, "tokens", "alt"));
    // Reads ahead "tokens" directly rather than through sign_in_key.
    secure_read_ahead(store, "tokens");
    c.between(store);
    store.clear_calls();
    EXPECT_EQ(got(store, "tokens"), c.want);
    // Any set or remove of "tokens", even a failed or refused one, drops the copy, so the get goes
    // to the store.
    EXPECT_EQ(store.calls().empty(), c.from_kept);
    // After a failed or refused set, the entries still hold "alt", matching what the get answered.
    EXPECT_EQ(held(store, "tokens"), c.want) << "what the store holds";
  }

  FakeCredentials store;
  ASSERT_TRUE(secure_set(store, "tokens", "alt"));
  // The read ahead's own read fails, so nothing is kept and the get afterwards reads "alt" from
  // the store.
  store.fails = failing("read");
  secure_read_ahead(store, "tokens");
  store.fails = nullptr;
  store.clear_calls();
  EXPECT_EQ(got(store, "tokens"), "alt");
  EXPECT_FALSE(store.calls().empty()) << "a failed read ahead answers nothing; the get reads the store";
}

// Only the store read ahead from keeps a value: another store, and a store made later in its place, read their own.
TEST(SecureStore, AKeptValueBelongsToItsStoreAlone) {
  // A copy kept for one store must not answer gets on another store.
  FakeCredentials other;
  ASSERT_TRUE(secure_set(other, "tokens", "andere"));
  {
    FakeCredentials store;
    ASSERT_TRUE(secure_set(store, "tokens", "alt"));
    secure_read_ahead(store, "tokens");
    other.clear_calls();
    EXPECT_EQ(got(other, "tokens"), "andere");
    EXPECT_FALSE(other.calls().empty());
  }
  for (int i = 0; i < 3; ++i) {
    FakeCredentials later;  // often where the store above lay
    // Each fresh store must read null, although the destroyed store that was read ahead from held
    // "alt".
    EXPECT_EQ(got(later, "tokens"), "null");
  }
}

// A set that arrives while the read ahead is inside the store waits for it, and the get after both answers the
// set's value, whichever of the two ran first.
TEST(SecureStore, ASetDuringTheReadAheadIsNotOvertakenByIt) {
  // The read ahead is paused inside its store read, a set is started, and then the read ahead is
  // released. Whichever of the two runs first, the final get must answer "neu".
  FakeCredentials store;
  ASSERT_TRUE(secure_set(store, "tokens", "alt"));
  std::binary_semaphore inside(0), release(0);
  std::atomic<bool> held{false};
  store.before = [&](std::string_view op, std::string_view) {
    if (op == "read" && !held.exchange(true)) {
      inside.release();
      (void)release.try_acquire_for(10s);
    }
  };
  std::thread ahead([&] { secure_read_ahead(store, "tokens"); });
  if (!inside.try_acquire_for(10s)) {
    ahead.join();
    FAIL() << "the read ahead never read the store";
  }
  // The writer starts while the read ahead is still paused inside the store.
  std::thread writer([&] { EXPECT_TRUE(secure_set(store, "tokens", "neu")); });
  release.release();
  ahead.join();
  writer.join();
  // Cleared so the final get's reads are not paused.
  store.before = nullptr;
  EXPECT_EQ(got(store, "tokens"), "neu");
}

}  // namespace
}  // namespace vk
