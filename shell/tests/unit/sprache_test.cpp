// The shell's texts and language: the text table, recognising tags, settling the language, placeholders and
// multilingual blocks.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <thread>

#include "sprache/sprache.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sprache::TextId;
using sprache::UiLanguage;

// The six languages the table-wide loops below walk; a language missing from this array is skipped
// by every such loop.
constexpr std::array all_languages = {UiLanguage::de, UiLanguage::en, UiLanguage::fr,
                                      UiLanguage::es, UiLanguage::it, UiLanguage::ru};

// Turns an optional language into its code, or "none" when empty, so EXPECT_EQ can compare
// optionals and print readable codes on failure.
std::string name_of(std::optional<UiLanguage> language) {
  return language ? std::string(sprache::language_code(*language)) : "none";
}

// Every "{...}" of a text, in order.
std::multiset<std::string> placeholders(std::string_view text) {
  std::multiset<std::string> found;
  // Each search resumes one past the last '{', not past its '}', so "{{titel}}" yields both
  // "{titel" and "titel".
  for (auto open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const auto close = text.find('}', open);
    // An unclosed brace ends the scan, so "{titel" contributes nothing.
    if (close == std::string_view::npos) break;
    // A multiset keeps duplicates, so a text using {titel} twice does not compare equal to one
    // using it once.
    found.emplace(text.substr(open + 1, close - open - 1));
  }
  return found;
}

// For every id and every language, the text must be non-empty valid UTF-8 and carry exactly the
// English text's placeholders, counted with repeats, all drawn from the known names.
TEST(Texts, EveryTextInEveryLanguageWithTheSamePlaceholders) {
  // The only names the fill rows in PlaceholdersWhereTheShellFillsThem use.
  const std::set<std::string> known = {"titel", "jetzt", "neu"};
  for (std::size_t id = 0; id < sprache::text_count; ++id) {
    // UI_TEXTS is indexed by id, then by the UiLanguage value cast to size_t, so the enum's
    // numbers must match the column order.
    const auto& row = sprache::UI_TEXTS[id];
    const auto english = placeholders(row[static_cast<std::size_t>(UiLanguage::en)]);
    for (const auto language : all_languages) {
      const auto text = sprache::text_in(language, static_cast<TextId>(id));
      // Failure prefix naming id, language code and the text itself.
      const auto where = "id " + std::to_string(id) + " " + name_of(language) + ": " + std::string(text);
      EXPECT_FALSE(text.empty()) << where;
      // The explicit length matters because a string_view need not end in a NUL.
      EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) << where;
      EXPECT_EQ(placeholders(text), english) << where;
      for (const auto& name : placeholders(text)) EXPECT_TRUE(known.contains(name)) << where;
      // Every space is an ordinary blank: no tabs, line breaks, no-break or narrow spaces.
      for (const char* odd : {"\t", "\n", "\u00A0", "\u202F", "\u2009"}) {
        EXPECT_EQ(text.find(odd), std::string_view::npos) << where;
      }
      // Leading and trailing blanks are rejected as well.
      EXPECT_TRUE(!text.starts_with(' ') && !text.ends_with(' ')) << where;
    }
  }
}

// Gathers every (id, language) whose text is byte-identical to German and expects none, so one
// failure lists all untranslated copies at once.
TEST(Texts, NoLanguageButGermanShowsTheGermanText) {
  std::vector<std::string> copies;
  for (std::size_t id = 0; id < sprache::text_count; ++id) {
    const auto text_id = static_cast<TextId>(id);
    // "OK" is checked separately at the end of WordingThatOthersRelyOn.
    if (text_id == TextId::ok) continue;  // "OK" is the same word everywhere
    const auto german = sprache::text_in(UiLanguage::de, text_id);
    for (const auto language : all_languages) {
      if (language != UiLanguage::de && sprache::text_in(language, text_id) == german) {
        copies.push_back("id " + std::to_string(id) + " " + name_of(language) + ": " + std::string(german));
      }
    }
  }
  EXPECT_EQ(copies, std::vector<std::string>{});
}

// Fixes which texts have placeholders and which names, with repeats, each one holds.
TEST(Texts, PlaceholdersWhereTheShellFillsThem) {
  const struct {
    TextId id;
    std::multiset<std::string> names;
  } rows[] = {
      {TextId::no_update_text, {"titel", "jetzt"}},
      {TextId::update_question_text, {"titel", "titel", "neu", "jetzt"}},
      {TextId::install_failed_text, {"titel", "neu"}},
      {TextId::page_failed_text, {"titel"}},
      {TextId::no_updater_text, {"titel", "jetzt"}},
      {TextId::about_notice, {"titel"}},
  };
  // Counts English texts with at least one placeholder; it must equal the number of rows, so a
  // text gaining placeholders without a row here fails.
  std::size_t with_placeholders = 0;
  for (std::size_t id = 0; id < sprache::text_count; ++id) {
    with_placeholders += placeholders(sprache::text_in(UiLanguage::en, static_cast<TextId>(id))).empty() ? 0 : 1;
  }
  EXPECT_EQ(with_placeholders, std::size(rows)) << "no other text has placeholders";
  for (const auto& row : rows) {
    // Only German is checked here; the first test already ties every language's placeholders to
    // English.
    EXPECT_EQ(placeholders(sprache::text_in(UiLanguage::de, row.id)), row.names) << static_cast<int>(row.id);
  }
}

// Pins exact strings in several languages; editing any of these table entries means editing this
// list too. Non-ASCII characters are written as escapes.
TEST(Texts, WordingThatOthersRelyOn) {
  const struct {
    UiLanguage language;
    TextId id;
    std::string_view text;
  } rows[] = {
      {UiLanguage::de, TextId::about, "\u00DCber veldaKorrin"},
      {UiLanguage::en, TextId::about, "About veldaKorrin"},
      {UiLanguage::de, TextId::menu_check_for_updates, "Nach neuer Version suchen \u2026"},
      {UiLanguage::de, TextId::tray_open, "\u00D6ffnen"},
      {UiLanguage::de, TextId::tray_check_for_updates, "Nach Updates suchen \u2026"},
      {UiLanguage::en, TextId::tray_check_for_updates, "Check for Updates\u2026"},
      {UiLanguage::de, TextId::tray_quit, "Beenden"},
      {UiLanguage::en, TextId::tray_quit, "Exit"},
      {UiLanguage::fr, TextId::tray_open, "Ouvrir"},
      {UiLanguage::fr, TextId::tray_check_for_updates, "Rechercher des mises \u00E0 jour\u2026"},
      {UiLanguage::fr, TextId::about, "\u00C0 propos de veldaKorrin"},
      {UiLanguage::fr, TextId::tray_quit, "Quitter"},
      {UiLanguage::de, TextId::sign_in_window_title, "Anmelden \u2013 veldaKorrin"},
      {UiLanguage::en, TextId::sign_in_window_title, "Log in \u2013 veldaKorrin"},
      {UiLanguage::fr, TextId::sign_in_window_title, "Connexion \u2013 veldaKorrin"},
      {UiLanguage::ru, TextId::sign_in_window_title, "\u0412\u0445\u043E\u0434 \u2013 veldaKorrin"},
      {UiLanguage::de, TextId::payment_window_title, "Bezahlen \u2013 veldaKorrin"},
      {UiLanguage::en, TextId::payment_window_title, "Payment \u2013 veldaKorrin"},
      {UiLanguage::de, TextId::later, "Sp\u00E4ter"},
      {UiLanguage::en, TextId::update_question_text,
       "{titel} {neu} is available, you are using {jetzt}. Update now? {titel} will restart afterwards."},
      {UiLanguage::de, TextId::install_failed_text,
       "{titel} {neu} lie\u00DF sich nicht installieren. Bitte pr\u00FCfen Sie die Internetverbindung und versuchen "
       "Sie es erneut."},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(sprache::text_in(row.language, row.id), row.text)
        << name_of(row.language) << " id " << static_cast<int>(row.id);
  }
  // The one text that is identical in all six languages.
  for (const auto language : all_languages) EXPECT_EQ(sprache::text_in(language, TextId::ok), "OK");
}

// As the rows show, white space including Unicode spaces is trimmed, case is ignored, the tag is
// cut at the first '-', '_', '.' or '@', and what is left must match a supported code exactly;
// "deu", "pt", "C", empty parts and inner spaces give no language.
TEST(Language, TagsAreRecognisedByTheirFirstPart) {
  const struct {
    std::string_view tag;
    std::optional<UiLanguage> language;
  } rows[] = {
      {"de", UiLanguage::de},
      {"de-AT", UiLanguage::de},
      {"EN_us", UiLanguage::en},
      {"fr.UTF-8", UiLanguage::fr},
      {"fr-CA", UiLanguage::fr},
      {"ru@latin", UiLanguage::ru},
      {"Es", UiLanguage::es},
      {"  it_IT.UTF-8\n", UiLanguage::it},
      {"\u00A0ru\u3000", UiLanguage::ru},  // Unicode white space is trimmed too
      {"de_DE.UTF-8@euro", UiLanguage::de},
      {"deu", std::nullopt},
      {"pt-BR", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"C", std::nullopt},
      {"POSIX", std::nullopt},
      {"-de", std::nullopt},  // nothing before the cut
      {"d e", std::nullopt},
      {"de AT", std::nullopt},
      {"\u0434\u0435", std::nullopt},  // Cyrillic letters that look like "de"
  };
  // Comparing through name_of prints a wrong optional as a code instead of an opaque value.
  for (const auto& row : rows) {
    EXPECT_EQ(name_of(sprache::parse_language(row.tag)), name_of(row.language)) << "tag \"" << row.tag << "\"";
  }
}

// A stored JSON string that parses to a supported language wins; anything else (unknown, empty,
// number, array, null or absent) falls through to the preferred list, where the first entry that
// parses wins, and with none English is chosen.
TEST(Language, ChoiceFromTheSettingThenThePreferredLanguagesElseEnglish) {
  using List = std::vector<std::string>;
  // Shaped like a locale-derived list, ending in "C", which itself gives no language.
  const List german_desktop = {"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"};
  const struct {
    std::optional<json> stored;
    List preferred;
    UiLanguage expected;
    const char* why;
  } rows[] = {
      {json("fr"), german_desktop, UiLanguage::fr, "a stored language wins over the desktop's"},
      {json("ru-RU"), german_desktop, UiLanguage::ru, "a stored tag counts by its first part"},
      {json("xx"), german_desktop, UiLanguage::de, "an unknown stored code"},
      {json(""), german_desktop, UiLanguage::de, "an empty stored code"},
      {json(2), german_desktop, UiLanguage::de, "a stored number"},
      {json::array({"fr"}), german_desktop, UiLanguage::de, "a stored array"},
      {json(nullptr), german_desktop, UiLanguage::de, "a stored null"},
      {std::nullopt, {"de_DE.UTF-8", "de", "C"}, UiLanguage::de, "no setting, a German desktop"},
      {std::nullopt, {"pt_BR", "C"}, UiLanguage::en, "no setting, a language the shell does not speak"},
      {std::nullopt, {"pt_BR", "pt", "it_IT", "it", "C"}, UiLanguage::it, "the first known one counts"},
      {std::nullopt, {"ru_RU"}, UiLanguage::ru, "Russian"},
      {std::nullopt, {"", "es_ES"}, UiLanguage::es, "an empty entry is skipped"},
      {std::nullopt, {"C"}, UiLanguage::en, "the C locale"},
      {std::nullopt, {}, UiLanguage::en, "nothing at all"},
      {json("xx"), {}, UiLanguage::en, "an unknown setting and nothing preferred"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(name_of(sprache::choose_language(row.stored, row.preferred)), name_of(row.expected)) << row.why;
  }
}

// Sets LANGUAGE to a colon list and restores it before any assertion, so a failing ASSERT cannot
// leave the environment changed for later tests.
TEST(Language, PreferredLanguagesComeFromTheLocaleEnvironmentInOrder) {
  const char* before = g_getenv("LANGUAGE");
  // Copied because a later g_setenv may overwrite the string g_getenv returned.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  g_setenv("LANGUAGE", "pt_BR:it_IT.UTF-8:de", TRUE);
  const auto names = sprache::preferred_ui_languages();
  if (saved) {
    g_setenv("LANGUAGE", saved->c_str(), TRUE);
  } else {
    g_unsetenv("LANGUAGE");
  }
  // ASSERT stops the test before front() is read from an empty vector.
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "pt_BR");
  const auto italian = std::ranges::find(names, "it_IT.UTF-8");
  const auto german = std::ranges::find(names, "de");
  // Only presence and relative order are checked, so extra entries between the two still pass.
  EXPECT_TRUE(italian != names.end() && german != names.end() && italian < german) << "the desktop's order holds";
  // pt_BR gives no language, so the first recognised entry, Italian, wins.
  EXPECT_EQ(sprache::choose_language(std::nullopt, names), UiLanguage::it);
}

// Each test starts with the language unsettled and leaves it so.
class CurrentLanguage : public ::testing::Test {
 protected:
  // Resets the process-wide cached choice so an earlier test cannot decide this one.
  void SetUp() override {
    sprache::language_index = sprache::unsettled;
    // A writable array, since mkdtemp replaces the XXXXXX in place.
    char pattern[] = "/tmp/sprache-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    temp = pattern;
    // The config folder is not created here, so a test that never calls store sees no settings
    // file.
    orte.config_dir = (temp / "config").string();
  }
  void TearDown() override {
    // Resets the cache again so the next test also starts unsettled.
    sprache::language_index = sprache::unsettled;
    fs::remove_all(temp);
  }
  // Writes raw bytes, including invalid JSON, to einstellungen.json in the config folder, creating
  // it first.
  void store(std::string_view bytes) const {
    fs::create_directories(orte.config_dir);
    std::ofstream(fs::path(orte.config_dir) / "einstellungen.json", std::ios::binary) << bytes;
  }
  // A list of preferred languages that counts how often it is asked.
  sprache::PreferredLanguages preferred(std::vector<std::string> list) {
    // The callable holds this, so the fixture must outlive it; each call bumps asked.
    return [this, list] {
      ++asked;
      return list;
    };
  }

  fs::path temp;
  einstellungen::Orte orte;
  // Atomic because ConcurrentFirstUsesAgree calls the callbacks from several threads.
  std::atomic<int> asked{0};
};

// A usable stored language settles the choice without calling the callback; the cached index 2 is
// what this test ties to French.
TEST_F(CurrentLanguage, SettingsFileDecidesAndTheDesktopIsNotAsked) {
  store(R"({"language": "fr"})");
  EXPECT_EQ(sprache::current_language(orte, preferred({"de_DE.UTF-8", "de"})), UiLanguage::fr);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(sprache::language_index.load(), 2);
}

TEST_F(CurrentLanguage, DesktopDecidesWhenTheFileDoesNot) {
  // An empty file, no key, an unsupported code, a number and invalid JSON each fall back to the
  // desktop list.
  for (const std::string_view file : {"", "{}", R"({"language": "pt"})", R"({"language": 5})", "not json"}) {
    // Each round resets the cache and counter, since the previous round settled the language.
    sprache::language_index = sprache::unsettled;
    asked = 0;
    store(file);
    EXPECT_EQ(sprache::current_language(orte, preferred({"pt_BR", "it_IT"})), UiLanguage::it) << file;
    // The desktop list is asked exactly once per settling.
    EXPECT_EQ(asked, 1) << file;
  }
}

// Once Russian is settled, a new settings file and another list change nothing, and the callback
// is not called again.
TEST_F(CurrentLanguage, SettledOnceThenFixedUntilChanged) {
  EXPECT_EQ(sprache::current_language(orte, preferred({"ru_RU"})), UiLanguage::ru);
  store(R"({"language": "de"})");
  EXPECT_EQ(sprache::current_language(orte, preferred({"es"})), UiLanguage::ru) << "neither the file nor the desktop";
  EXPECT_EQ(asked, 1);
  // ui_text follows the settled language, so this is the Russian tray_open entry.
  EXPECT_EQ(sprache::ui_text(orte, TextId::tray_open), "\u041E\u0442\u043A\u0440\u044B\u0442\u044C");
  // Writing the cached index directly changes the language, and ui_text follows at once.
  sprache::language_index = static_cast<std::uint8_t>(UiLanguage::es);
  EXPECT_EQ(sprache::ui_text(orte, TextId::tray_open), "Abrir");
}

// The latch releases all threads together so they race to settle first.
TEST_F(CurrentLanguage, ConcurrentFirstUsesAgree) {
  // Half the threads would settle on German, half on Italian; all must see the first settler's choice.
  constexpr int threads = 8;
  std::latch start(threads);
  std::vector<UiLanguage> seen(threads);
  std::vector<std::thread> pool;
  const auto german = preferred({"de"});
  const auto italian = preferred({"it"});
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      start.arrive_and_wait();
      // Odd threads offer German, even ones Italian.
      seen[i] = sprache::current_language(orte, i % 2 ? german : italian);
    });
  }
  for (auto& thread : pool) thread.join();
  // Every thread must see the same language, and the cache must hold that same language.
  EXPECT_TRUE(std::ranges::all_of(seen, [&](UiLanguage l) { return l == seen.front(); }));
  EXPECT_EQ(sprache::language_index.load(), static_cast<std::uint8_t>(seen.front()));
}

// ui_text_with looks the text up in the settled language, then fills its placeholders.
TEST_F(CurrentLanguage, TextsWithPlaceholdersInTheShellLanguage) {
  store(R"({"language": "de"})");
  EXPECT_EQ(sprache::ui_text_with(orte, TextId::update_question_text,
                                  {{"titel", "veldaKorrin"}, {"neu", "0.9.0"}, {"jetzt", "0.8.4"}}),
            "veldaKorrin 0.9.0 ist verf\u00FCgbar, Sie verwenden 0.8.4. Jetzt aktualisieren? veldaKorrin startet "
            "danach neu.");
  // Values for a text without placeholders change nothing.
  EXPECT_EQ(sprache::ui_text_with(orte, TextId::tray_quit, {{"titel", "x"}}), "Beenden");
}

// Pairs are applied in order, each replacing every "{name}" in the result so far; an inserted
// value is not rescanned for its own name, but later pairs do see it.
TEST(Placeholders, FilledOnePairAfterTheOther) {
  const std::string_view question = "{titel} {neu}, {jetzt}. {titel}!";
  const struct {
    std::string_view text;
    std::vector<sprache::Fill> fills;
    std::string expected;
    const char* why;
  } rows[] = {
      {question, {{"titel", "vK"}, {"neu", "2"}, {"jetzt", "1"}}, "vK 2, 1. vK!", "every occurrence"},
      {question, {{"titel", "vK"}, {"neu", "2"}}, "vK 2, {jetzt}. vK!", "a missing value leaves its placeholder"},
      {question, {}, std::string(question), "no values"},
      {question, {{"titel", "vK"}, {"neu", "2"}, {"jetzt", "1"}, {"extra", "?"}}, "vK 2, 1. vK!",
       "an extra value changes nothing"},
      {question, {{"TITEL", "vK"}}, std::string(question), "names are exact"},
      {question, {{"titel", "{titel}"}}, std::string(question), "a value holding its own placeholder"},
      {question, {{"titel", "{titel}{titel}"}}, "{titel}{titel} {neu}, {jetzt}. {titel}{titel}!",
       "a value holding its placeholder twice"},
      {question, {{"titel", "{neu}"}, {"neu", "2"}}, "2 2, {jetzt}. 2!", "later pairs see the result so far"},
      {question, {{"neu", "{titel}"}, {"titel", "vK"}}, "vK vK, {jetzt}. vK!", "the order of the pairs counts"},
      {"{titel", {{"titel", "vK"}}, "{titel", "an unclosed brace"},
      {"{{titel}}", {{"titel", "vK"}}, "{vK}", "double braces"},
      {"", {{"titel", "vK"}}, "", "an empty text"},
      {"{}", {{"", "empty name"}}, "empty name", "an empty name"},
  };
  // Each row's why names the rule it shows.
  for (const auto& row : rows) EXPECT_EQ(sprache::fill_placeholders(row.text, row.fills), row.expected) << row.why;
}

// Lines split at LF, a CR before it dropped; a line counts when the part before its first colon,
// trimmed, is exactly the lower-case code, and the rest, trimmed including Unicode spaces, is
// returned. The first match wins, an empty text counts as found, and no match gives nullopt.
TEST(Blocks, TextForOneLanguage) {
  const struct {
    std::string_view block;
    UiLanguage language;
    std::optional<std::string> expected;
    const char* why;
  } rows[] = {
      {"de: Neu\nen: New", UiLanguage::de, "Neu", "first line"},
      {"de: Neu\nen: New", UiLanguage::en, "New", "last line without a line break"},
      {"de: Neu\r\nen: New\r\n", UiLanguage::de, "Neu", "a CR before the LF belongs to the line break"},
      {"de: Neu\nen: New", UiLanguage::ru, std::nullopt, "no Russian line"},
      {"en:", UiLanguage::en, "", "an empty text counts as found"},
      {"en:   \t", UiLanguage::en, "", "a text of white space is empty"},
      {"  en  :  spaced out  ", UiLanguage::en, "spaced out", "white space around code and text"},
      {"EN: shouted", UiLanguage::en, std::nullopt, "the code is lower case"},
      {"En: mixed", UiLanguage::en, std::nullopt, "the code is lower case"},
      {"fr-CA: canadien", UiLanguage::fr, std::nullopt, "the code is exact"},
      {"en: one\nen: two", UiLanguage::en, "one", "the first line wins"},
      {"en: time: 10:00", UiLanguage::en, "time: 10:00", "only the first colon splits"},
      {"notes for en\nen: line", UiLanguage::en, "line", "a line without a colon does not count"},
      {"Release: en\nen: yes", UiLanguage::en, "yes", "a line with another word before the colon"},
      {"\nen: after a blank line\n\n", UiLanguage::en, "after a blank line", "empty lines"},
      {"ru: \u041D\u043E\u0432\u043E\u0435\u00A0", UiLanguage::ru, "\u041D\u043E\u0432\u043E\u0435",
       "Unicode white space is trimmed"},
      {"", UiLanguage::en, std::nullopt, "an empty block"},
  };
  // Each row's why names the rule it shows.
  for (const auto& row : rows) {
    EXPECT_EQ(sprache::text_for_language(row.block, row.language), row.expected) << row.why;
  }
}

// translate uses the asked language's line, else the English one, else the whole block trimmed; a
// found but empty English line stays empty.
TEST(Blocks, TranslateFallsBackToEnglishThenTheWholeBlock) {
  const struct {
    std::string_view block;
    UiLanguage language;
    std::string expected;
    const char* why;
  } rows[] = {
      {"de: Fehler behoben\nen: Bugs fixed", UiLanguage::ru, "Bugs fixed", "English for a missing language"},
      {"de: Fehler behoben\nen: Bugs fixed", UiLanguage::de, "Fehler behoben", "the asked language"},
      {"de: Nur Deutsch", UiLanguage::fr, "de: Nur Deutsch", "no English either: the whole block"},
      {"  Bugs fixed.\nFaster start.\n ", UiLanguage::it, "Bugs fixed.\nFaster start.", "no language lines"},
      {"en:\nde: Neu", UiLanguage::es, "", "an empty English text is found"},
      {"\r\n", UiLanguage::en, "", "only white space"},
  };
  // "\r\n" trims to nothing, so the whole-block fallback returns "".
  for (const auto& row : rows) EXPECT_EQ(sprache::translate(row.block, row.language), row.expected) << row.why;
}

}  // namespace
}  // namespace vk
