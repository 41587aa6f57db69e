// The shell's language in the real program: settled from the settings file or the locale environment, and
// changed by the page, which retitles the open sign-in window and stores the choice.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "integration/program.h"
#include "integration/x11_windows.h"
#include "kern/kontext.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Both tests give this path the same HTML answer, so the program has a sign-in page to load.
const std::string sign_in_page = "/oauth/auth?client_id=veldakorrin-desktop&state=s&case=stay";

// The settings file sits in the sandbox's config directory, in a folder named by the build's app
// id.
std::filesystem::path settings_file(const Sandbox& sandbox) {
  return sandbox.root() / "config" / kern::build_app_context().app_id / "einstellungen.json";
}

void write_settings(const Sandbox& sandbox, const json& settings) {
  std::filesystem::create_directories(settings_file(sandbox).parent_path());
  std::ofstream(settings_file(sandbox)) << settings.dump();
}

// Parses without exceptions: a missing or broken file yields a discarded value, which compares
// unequal to any expected object, so the test fails instead of throwing.
json read_settings(const Sandbox& sandbox) {
  std::ifstream in(settings_file(sandbox));
  return json::parse(in, nullptr, false);
}

// Each row uses a fresh server, sandbox and program and waits for a window titled in the chosen
// language. For example, settings fr with LANGUAGE de_DE:de must give the French title.
TEST(ShellLanguage, SettledAtStartFromTheSettingsFileElseTheLocale) {
  const struct {
    json settings;  // null: no settings file
    std::string languages;  // LANGUAGE of the program's environment
    std::string title;
    const char* why;
  } rows[] = {
      {{{"language", "fr"}}, "de_DE:de", "Connexion \u2013 veldaKorrin", "the settings file wins over the locale"},
      {nullptr, "pt_BR:it_IT:de", "Accedi \u2013 veldaKorrin", "the first locale language the shell speaks"},
      {{{"language", "pt"}}, "pt_BR", "Log in \u2013 veldaKorrin", "none the shell speaks: English"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    ProbeServer server;
    server.answer(sign_in_page, {200, {{"Content-Type", "text/html"}}, "<!doctype html><p>sign in</p>"});
    Sandbox sandbox;
    // A null row writes no settings file, so only the LANGUAGE list decides.
    if (!row.settings.is_null()) write_settings(sandbox, row.settings);
    Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/language.html"}, {"LANGUAGE", row.languages}});
    EXPECT_TRUE(wait_for_window(row.title, 20s)) << "no window titled " << row.title;
  }
}

// The file starts with French and a second key. After set ru-RU the page must report ru, the
// window must be retitled, and the stored file must keep closeAction beside the short code ru.
TEST(ShellLanguage, ThePageChangesItRetitlingTheSignInWindowAndStoringTheCode) {
  ProbeServer server;
  server.answer(sign_in_page, {200, {{"Content-Type", "text/html"}}, "<!doctype html><p>sign in</p>"});
  Sandbox sandbox;
  write_settings(sandbox, {{"closeAction", "ask"}, {"language", "fr"}});
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/language.html"}, {"LANGUAGE", "de"}});
  ASSERT_TRUE(wait_for_window("Connexion \u2013 veldaKorrin", 20s));

  server.answer("/go", {200, {}, "go"});
  EXPECT_EQ(next_step(server, "set ru-RU", 30s), "ru");
  EXPECT_TRUE(wait_for_window("\u0412\u0445\u043E\u0434 \u2013 veldaKorrin", 10s)) << "the sign-in window speaks Russian";
  EXPECT_FALSE(window_exists("Connexion \u2013 veldaKorrin"));
  EXPECT_EQ(read_settings(sandbox), (json{{"closeAction", "ask"}, {"language", "ru"}}));

  // Both an unknown code and "nothing" must leave the language at ru, in the page and in the file,
  // and the program must still be running afterwards.
  EXPECT_EQ(next_step(server, "set xx", 30s), "ru") << "an unknown code changes nothing";
  EXPECT_EQ(next_step(server, "set nothing", 30s), "ru");
  EXPECT_EQ(read_settings(sandbox)["language"], "ru");
  EXPECT_EQ(program.wait(0ms), std::nullopt);
}

}  // namespace
}  // namespace vk::testing
