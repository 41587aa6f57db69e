// The page's set_language command through the dispatcher: replies, refusals, the stored setting and the windows
// that follow the shell language.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "einstellungen/settings.h"
#include "fakes/page.h"
#include "fenster/fenster.h"
#include "anmeldung/sign_in_window.h"
#include "infobereich/infobereich.h"
#include "sprache/sprache.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using fakes::send_command;
using nlohmann::json;
using sprache::TextId;
using sprache::UiLanguage;

constexpr std::string_view untouched = "(untouched)";

struct SetLanguage : ::testing::Test {
  void SetUp() override {
    sprache::language_index = sprache::unsettled;
    ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
    ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "w-k", "/", "Partie", "k"));
  }
  void TearDown() override { sprache::language_index = sprache::unsettled; }

  // Path of the settings file that the tests read and write directly, under whatever config folder
  // the app is given at the time.
  fs::path settings_file() const { return fs::path(t.app.orte.config_dir) / "einstellungen.json"; }
  // Reads the whole file as raw bytes; when the file is absent the stream fails and the two
  // iterators meet at once, so the result is an empty string.
  std::string file() const {
    std::ifstream in(settings_file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Creates the config folder first, because the stream does not. It writes with an indent of 2,
  // the layout the first test expects after the command has rewritten the file.
  void store(const json& settings) const {
    fs::create_directories(t.app.orte.config_dir);
    std::ofstream(settings_file(), std::ios::binary) << settings.dump(2);
  }
  // The sign-in and payment windows, open with a title that shows whether anybody retitled them.
  void open_titled_windows() {
    // Builds each window only when it is missing, because the table test calls this once per row
    // on the same fixture.
    for (const char* label : {"anmeldung", "zahlung"}) {
      if (t.windows.exists(label)) continue;
      rahmen::WindowSpec spec;
      spec.label = label;
      spec.url = "about:blank";
      ASSERT_TRUE(t.windows.build(spec));
    }
    // Resets the titles of all four windows on every call, so each row starts from the untouched
    // sentinel.
    for (const char* label : {"anmeldung", "zahlung", "main", "w-k"}) t.windows.set_title(label, untouched);
  }
  // Every write replaces the file by a rename, so an unwritten file keeps its inode.
  ino_t inode() const {
    struct stat info {};
    // A missing file gives 0, so two missing files compare equal, as they do in rows with no file
    // that are not written.
    return ::stat(settings_file().c_str(), &info) == 0 ? info.st_ino : 0;
  }
  // Dereferences the lookup without a check, so the label must name a window built earlier.
  std::string title(std::string_view label) { return t.windows.find(label)->title; }
  // Sends set_language from "main" with only a `lang` argument; the optional is empty when the
  // command refused.
  std::optional<json> answer(const json& lang) { return send_command(t, "main", "set_language", {{"lang", lang}}).ok; }

  fakes::TestApp t;
};

// Changing from de to fr-CA: the reply and the language in force are the base code, and only the
// other setting survives in the file beside the new value.
TEST_F(SetLanguage, AChangeIsStoredAndRetitlesTheSignInAndPaymentWindowsOnly) {
  store({{"closeAction", "tray"}, {"language", "de"}});
  open_titled_windows();

  EXPECT_EQ(answer("fr-CA"), json("fr"));
  EXPECT_EQ(sprache::current_language(t.app.orte), UiLanguage::fr);
  EXPECT_EQ(file(), "{\n  \"closeAction\": \"tray\",\n  \"language\": \"fr\"\n}") << "the other setting stays";
  EXPECT_EQ(title("anmeldung"), "Connexion \u2013 veldaKorrin");
  EXPECT_EQ(title("zahlung"), "Paiement \u2013 veldaKorrin");
  EXPECT_EQ(title("main"), untouched) << "the page titles its own windows";
  EXPECT_EQ(title("w-k"), untouched);
  // The tray texts follow the new language at once, without a restart.
  EXPECT_EQ(sprache::ui_text(t.app.orte, TextId::tray_open), "Ouvrir");
}

TEST_F(SetLanguage, TheTrayMenuIsRebuiltOnAChangeOnly) {
  store({{"language", "de"}});
  // The language does change here, but no tray icon exists yet, so no menu is built.
  EXPECT_EQ(answer("fr"), json("fr")) << "without a tray icon nothing is built";
  EXPECT_FALSE(t.tray.built);

  // Going to the tray builds the menu in the current language, French; it is the first entry in
  // menus.
  ASSERT_TRUE(infobereich::hide_to_tray(t.app.infobereich));
  ASSERT_TRUE(t.tray.built);
  // Asking again for the language already in force adds no menu; "it" and then "de-AT" each add
  // one, three in all.
  EXPECT_EQ(answer("fr"), json("fr"));
  EXPECT_EQ(t.tray.menus.size(), 1u) << "the same language keeps the menu";
  EXPECT_EQ(answer("it"), json("it"));
  EXPECT_EQ(answer("de-AT"), json("de"));
  ASSERT_EQ(t.tray.menus.size(), 3u);
  // Flattens a menu to "id=text"; a separator has an empty id and text, so it shows as "=".
  const auto texts = [](const infobereich::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu) out.push_back(item.id + "=" + item.text);
    return out;
  };
  EXPECT_EQ(texts(t.tray.menus.front()),
            (std::vector<std::string>{"oeffnen=Ouvrir", "update=Rechercher des mises \u00E0 jour\u2026",
                                      "ueber=\u00C0 propos de veldaKorrin", "=", "beenden=Quitter"}));
  EXPECT_EQ(texts(t.tray.menus[1]),
            (std::vector<std::string>{"oeffnen=Apri", "update=Cerca aggiornamenti\u2026",
                                      "ueber=Informazioni su veldaKorrin", "=", "beenden=Esci"}));
  EXPECT_EQ(texts(t.tray.menus[2]),
            (std::vector<std::string>{"oeffnen=\u00D6ffnen", "update=Nach Updates suchen \u2026",
                                      "ueber=\u00DCber veldaKorrin", "=", "beenden=Beenden"}));
}

// Each row sets up a file and a settled language, sends one tag, and checks the reply, the
// language in force, the file and whether the two windows were retitled.
TEST_F(SetLanguage, RepliesAndWhatIsStored) {
  const struct {
    json stored;  // the settings file before; null: none
    std::optional<UiLanguage> settled;  // the language in force before, when the file does not give it
    std::string lang;
    std::string reply;
    std::optional<std::string> stored_after;  // nothing: the file is not written
    bool retitled;
    const char* why;
  } rows[] = {
      {{{"language", "de"}}, {}, "it", "it", "it", true, "another language"},
      {{{"language", "de"}}, {}, "ES_es.UTF-8", "es", "es", true, "a tag is stored as its code"},
      {{{"language", "de"}}, {}, "xx", "de", {}, false, "an unknown code"},
      {{{"language", "de"}}, {}, "", "de", {}, false, "an empty tag"},
      {{{"language", "de"}}, {}, "pt-BR", "de", {}, false, "a language the shell does not speak"},
      {{{"language", "de"}}, {}, " de ", "de", {}, false, "the language in force, stored already"},
      {{{"language", "de-AT"}}, {}, "de", "de", "de", false, "stored, but not as the exact code"},
      {nullptr, UiLanguage::ru, "ru_RU", "ru", "ru", false, "in force from the desktop, not stored yet"},
      {nullptr, UiLanguage::ru, "en", "en", "en", true, "no file before"},
  };
  for (const auto& row : rows) {
    // Removes the folder each round, so a file written by an earlier row cannot leak into the next
    // one.
    fs::remove_all(t.app.orte.config_dir);
    if (!row.stored.is_null()) store(row.stored);
    // A settled language with no file models one taken from the desktop; it is in force but not
    // stored.
    sprache::language_index = row.settled ? static_cast<std::uint8_t>(*row.settled) : sprache::unsettled;
    open_titled_windows();
    // Taken before the command so the unwritten case can compare the content and the inode
    // afterwards.
    const auto before = file();
    const auto inode_before = inode();

    EXPECT_EQ(answer(row.lang), json(row.reply)) << row.why;
    // In every row the language in force equals the reply. This covers refused tags too, where the
    // reply is the language that was in force before.
    EXPECT_EQ(sprache::language_code(sprache::current_language(t.app.orte)), row.reply) << row.why;
    if (row.stored_after) {
      EXPECT_EQ(einstellungen::read_language_setting(t.app.orte), json(*row.stored_after)) << row.why;
    } else {
      // Comparing both content and inode catches a rewrite that produced the same bytes.
      EXPECT_EQ(file(), before) << row.why;
      EXPECT_EQ(inode(), inode_before) << row.why << ": written again";
    }
    // The windows are retitled only when the language in force changed. The de-AT and ru rows
    // write the file yet keep both titles, because the language stays the same.
    EXPECT_EQ(title("anmeldung") != untouched, row.retitled) << row.why;
    EXPECT_EQ(title("zahlung") != untouched, row.retitled) << row.why;
  }
}

// Each bad argument set must produce an error that names both `lang` and the command. Afterwards
// the file and the language in force must still be unchanged.
TEST_F(SetLanguage, MissingOrMistypedLangIsRefusedAndChangesNothing) {
  store({{"language", "de"}});
  for (const json& args : {json::object(), json{{"lang", nullptr}}, json{{"lang", 5}}, json{{"lang", {"fr"}}},
                           json{{"language", "fr"}}}) {
    const auto reply = send_command(t, "main", "set_language", args);
    ASSERT_TRUE(reply.error) << args.dump();
    EXPECT_NE(reply.error->find("`lang`"), std::string::npos) << *reply.error;
    EXPECT_NE(reply.error->find("set_language"), std::string::npos) << *reply.error;
  }
  EXPECT_EQ(file(), json({{"language", "de"}}).dump(2));
  // An unknown code returns the language in force, which shows it is still de.
  EXPECT_EQ(answer("xx"), json("de"));
}

TEST_F(SetLanguage, AFailedWriteStillChangesTheLanguage) {
  // The configuration folder cannot be made: a file stands where its parent should be.
  std::ofstream(t.scratch.path / "blocked") << "";
  // A regular file sits where the folder's parent should be, so creating the config folder fails.
  t.app.orte.config_dir = (t.scratch.path / "blocked" / "config").string();
  // Set directly, because no settings file can be read from the blocked folder.
  sprache::language_index = static_cast<std::uint8_t>(UiLanguage::de);
  open_titled_windows();

  EXPECT_EQ(answer("it"), json("it"));
  EXPECT_EQ(sprache::current_language(t.app.orte), UiLanguage::it);
  // The write fails, yet the reply, the language in force and the sign-in window's title still
  // change.
  EXPECT_EQ(title("anmeldung"), "Accedi \u2013 veldaKorrin");
}

TEST_F(SetLanguage, TheSignInWindowOpensInTheShellLanguage) {
  store({{"language", "de"}});
  const auto open = [&] {
    // The waiter's oneshot runs on the test runtime's executor, which the sign-in window resolves
    // when it closes.
    auto waiter = std::make_shared<anmeldung::WindowWaiter>(
        rahmen::Oneshot<anmeldung::WindowWaiter::Result>(t.runtime.executor()));
    EXPECT_TRUE(anmeldung::open_sign_in_window(t.app.anmeldung, "main", "https://app.example.org/oauth/auth", waiter));
    // The title is read from the build spec, so it is the one the window was opened with; it is
    // copied before the window is destroyed.
    auto title = t.windows.find(fenster::sign_in_label)->spec.title;
    // Closing the window makes the next call build a fresh window with a fresh title.
    anmeldung::close_sign_in_window(t.windows);
    return title;
  };
  // With no settled language, the first open takes de from the settings file.
  EXPECT_EQ(open(), "Anmelden \u2013 veldaKorrin") << "settled from the settings file";
  EXPECT_EQ(answer("ru"), json("ru"));
  EXPECT_EQ(open(), "\u0412\u0445\u043E\u0434 \u2013 veldaKorrin");
}

}  // namespace
}  // namespace vk
