// The URL functions against what a WHATWG parser answers. The table comes from Node's URL and URLSearchParams
// (url_cases.mjs writes url_cases.json); a row that deliberately differs says why in "differs".

#include "rahmen/url.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using vk::rahmen::form_pairs;
using vk::rahmen::parse_url;
using vk::rahmen::differs_in_fragment_only;
using vk::rahmen::percent_decoded;
using vk::rahmen::Url;

// Loads the table once per test run, from beside this source file rather than the working
// directory; with exceptions off, a missing or broken file gives a discarded value, so
// `is_object()` reports it instead of the load throwing.
const json& cases() {
  static const json table = [] {
    std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "url_cases.json");
    return json::parse(in, nullptr, /*allow_exceptions=*/false);
  }();
  return table;
}

// Renders a parse result as one line of JSON, both for failure traces and for comparing two parses
// whole; absent optionals become null, so a missing query stays distinct from an empty one.
std::string show(const std::optional<Url>& url) {
  if (!url) return "nothing";
  json out = {{"scheme", url->scheme}, {"host", url->host}, {"path", url->path}, {"href", url->href}};
  out["port"] = url->port ? json(*url->port) : json(nullptr);
  out["query"] = url->query ? json(*url->query) : json(nullptr);
  out["fragment"] = url->fragment ? json(*url->fragment) : json(nullptr);
  // The replace handler keeps invalid UTF-8 in a part from throwing while the trace is built.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Maps JSON null to no value and a string to its text, matching the optional query and fragment of
// `Url`.
std::optional<std::string> optional_text(const json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

// Guards against an empty or cut-off table, which would let the loops below pass without checking
// anything; the counts are only lower bounds.
TEST(Url, TableIsThere) {
  ASSERT_TRUE(cases().is_object()) << "url_cases.json is missing or not JSON; run url_cases.mjs";
  EXPECT_GT(cases()["urls"].size(), 100u);
  EXPECT_GT(cases()["forms"].size(), 10u);
}

TEST(Url, ParsesAsWhatwgDoes) {
  // Stops before indexing into a table that failed to load.
  ASSERT_TRUE(cases().is_object());
  for (const auto& row : cases()["urls"]) {
    const auto input = row["input"].get<std::string>();
    const auto& expected = row["expected"];
    const auto url = parse_url(input);
    // Every failure below carries the input, what the parser actually gave and the row's own
    // "differs" note.
    SCOPED_TRACE("input " + json(input).dump() + " gave " + show(url) +
                 (row.contains("differs") ? ", a row marked as differing from Node: " + row["differs"].dump() : ""));
    // A null expectation means the parser must reject the input.
    if (expected.is_null()) {
      EXPECT_FALSE(url) << "expected nothing";
      continue;
    }
    // An ASSERT, so the field checks never read an empty optional; it ends the whole test, not
    // just this row.
    ASSERT_TRUE(url) << "expected " << expected["href"];
    EXPECT_EQ(url->href, expected["href"].get<std::string>());
    EXPECT_EQ(url->scheme, expected["scheme"].get<std::string>());
    EXPECT_EQ(url->host, expected["host"].get<std::string>());
    // A null port in the table means no port; any number is compared as `std::optional<int>`.
    EXPECT_EQ(url->port, expected["port"].is_null() ? std::nullopt : std::optional<int>(expected["port"].get<int>()));
    EXPECT_EQ(url->path, expected["path"].get<std::string>());
    EXPECT_EQ(url->query, optional_text(expected["query"]));
    EXPECT_EQ(url->fragment, optional_text(expected["fragment"]));
  }
}

// A serialised URL parses to itself: rules that check `href` and rules that check the parts see the same URL.
TEST(Url, HrefParsesToTheSameUrl) {
  ASSERT_TRUE(cases().is_object());
  for (const auto& row : cases()["urls"]) {
    const auto first = parse_url(row["input"].get<std::string>());
    // Inputs that fail to parse have no href to feed back, so they are skipped.
    if (!first) continue;
    const auto again = parse_url(first->href);
    SCOPED_TRACE("href " + first->href + " gave " + show(again));
    ASSERT_TRUE(again);
    // Comparing the rendered strings checks every part and the href in one step.
    EXPECT_EQ(show(again), show(first));
  }
}

TEST(FormPairs, DecodesAsUrlSearchParamsDoes) {
  ASSERT_TRUE(cases().is_object());
  for (const auto& row : cases()["forms"]) {
    const auto input = row["input"].get<std::string>();
    std::vector<std::pair<std::string, std::string>> expected;
    // Each pair is a two-element array, name then value; comparing vectors also checks order and
    // repeated names.
    for (const auto& pair : row["pairs"]) expected.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    EXPECT_EQ(form_pairs(input), expected)
        << "input " << json(input).dump()
        << (row.contains("differs") ? ", a row marked as differing from Node: " + row["differs"].dump() : "");
  }
}

TEST(PercentDecoded, DecodesEachEscapeOnceAndLeavesTheRest) {
  using namespace std::string_literals;
  // One row per case; the NUL row uses the `s` suffix, so the expected string keeps the bytes
  // after the zero. "%2541" gives "%41", which shows that a decoded "%" never starts a new escape.
  const struct {
    std::string input;
    std::string expected;
    const char* why;
  } rows[] = {
      {"a%20b", "a b", "an escape"},
      {"%C3%A4", "\xC3\xA4", "upper-case hex"},
      {"%c3%a4", "\xC3\xA4", "lower-case hex"},
      {"%4a%4A", "JJ", "either case in one text"},
      {"x%41", "xA", "an escape that ends the text"},
      {"", "", "nothing"},
      {"%", "%", "a lone \"%\""},
      {"100%", "100%", "a \"%\" at the end"},
      {"%4", "%4", "one digit only"},
      {"%4g", "%4g", "a second digit that is no hex digit"},
      {"%g4", "%g4", "a first digit that is no hex digit"},
      {"%%41", "%A", "a \"%\" that starts no escape, then one that does"},
      {"%2541", "%41", "decoded once: the result is not decoded again"},
      {"a+b", "a+b", "\"+\" stays; only form decoding reads it as a blank"},
      {"%2B%2b", "++", "an escaped \"+\""},
      {"a%2Fb", "a/b", "an escaped \"/\" is decoded; a caller to whom it matters checks"},
      {"a%00b", "a\0b"s, "an escaped NUL gives a NUL byte"},
  };
  for (const auto& row : rows) {
    // The input is printed as JSON so that control bytes stay readable in the message.
    EXPECT_EQ(percent_decoded(row.input), row.expected) << json(row.input).dump() << ": " << row.why;
  }
}

TEST(Url, AStepWithinTheShownDocumentDiffersInItsFragmentOnly) {
  // `same` is true only where `to` has a fragment, even an empty one, and otherwise matches
  // `shown`; an empty `shown` always gives false.
  const struct {
    const char* to;
    const char* shown;
    bool same;
    const char* why;
  } rows[] = {
      {"vkapp://localhost/hilfe#oben", "vkapp://localhost/hilfe", true, "a fragment added"},
      {"vkapp://localhost/hilfe#unten", "vkapp://localhost/hilfe#oben", true, "another fragment"},
      {"vkapp://localhost/hilfe#", "vkapp://localhost/hilfe", true, "an empty fragment"},
      {"vkapp://localhost/hilfe", "vkapp://localhost/hilfe", false, "the same address without one loads anew"},
      {"vkapp://localhost/hilfe", "vkapp://localhost/hilfe#oben", false, "a fragment dropped loads anew"},
      {"vkapp://localhost/tv#x", "vkapp://localhost/hilfe", false, "another path"},
      {"vkapp://localhost/hilfe?a=1#x", "vkapp://localhost/hilfe", false, "another query"},
      {"vkapp://localhost/#x", "", false, "nothing shown yet"},
  };
  for (const auto& row : rows) EXPECT_EQ(differs_in_fragment_only(row.to, row.shown), row.same) << row.why;
}

}  // namespace
