// Start-up rules that need no window: the links of a command line, the deep-link listener, the toast id, the URL
// scheme registration in the user's desktop files and the default browser's name.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "kern/kontext.h"
#include "main/deep_links.h"
#include "meldung/toast_id.h"
#include "einstellungen/url_scheme.h"
#include "umgebung/default_browser.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Urls = std::vector<std::string>;

// The one scheme handed to every deep-link call here; the "veldakorrinx" and "https" cases below
// expect it to match as a whole scheme, never as a prefix of a longer one.
const std::vector<std::string> schemes{"veldakorrin"};
// Placed first in each command line; the cases that lack it expect no link, so the first element
// is read as the program path and never as a URL.
constexpr const char* program = "/opt/veldakorrin/veldakorrin";

// --- Links of a command line ----------------------------------------------------------------------------------------

struct CommandLineCase {
  // Printed with every failed expectation so the failing row can be found in the table.
  const char* what;
  Args argv;
  std::optional<std::string> url;
};

// Runs one table through both entry points, the free deep_link_of and the DeepLinks constructor,
// so a rule changed in one must be changed in the other or this test fails.
TEST(DeepLinks, CommandLineCarriesOneUrlOfTheSchemeOnly) {
  // Only the program path followed by exactly one URL of the scheme gives a link; any further
  // argument, --autostart in either order, a second URL, or a missing program path gives none.
  const std::vector<CommandLineCase> cases{
      {"one URL of the scheme", {program, "veldakorrin://oauth/callback?code=x&state=y"},
       "veldakorrin://oauth/callback?code=x&state=y"},
      {"the scheme in capitals", {program, "VELDAKORRIN://oauth/callback"}, "veldakorrin://oauth/callback"},
      {"the URL and --autostart", {program, "veldakorrin://oauth/callback", "--autostart"}, std::nullopt},
      {"--autostart and the URL", {program, "--autostart", "veldakorrin://oauth/callback"}, std::nullopt},
      {"two URLs", {program, "veldakorrin://a", "veldakorrin://b"}, std::nullopt},
      {"another scheme", {program, "https://app.example/oauth/callback"}, std::nullopt},
      {"a scheme that only starts like it", {program, "veldakorrinx://oauth/callback"}, std::nullopt},
      {"not a URL", {program, "oauth/callback"}, std::nullopt},
      {"--autostart alone", {program, "--autostart"}, std::nullopt},
      {"no argument", {program}, std::nullopt},
      {"an empty command line", {}, std::nullopt},
      {"the URL without the program path", {"veldakorrin://oauth/callback"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = main::deep_link_of(c.argv, schemes);
    // Both sides become optional strings, so "no link" on both sides counts as a match.
    EXPECT_EQ(url ? std::optional(url->href) : std::nullopt, c.url) << c.what;

    // The constructor takes the schemes first and the argv second, the reverse order of
    // deep_link_of.
    const main::DeepLinks links(schemes, c.argv);
    const auto& current = links.current_urls();
    // A found link shows up as a list of exactly one URL; no link leaves the optional itself empty
    // rather than holding an empty list.
    if (c.url) {
      ASSERT_TRUE(current.has_value()) << c.what;
      ASSERT_EQ(current->size(), 1U) << c.what;
      EXPECT_EQ(current->front().href, *c.url) << c.what;
    } else {
      EXPECT_FALSE(current.has_value()) << c.what;
    }
  }
}

// A later command line replaces the stored URLs only when it carries a link by the same rule, and
// only then notifies each listener with a JSON array of the hrefs.
TEST(DeepLinks, SecondStartWithALinkReplacesTheUrlsAndTellsTheListeners) {
  main::DeepLinks links(schemes, {program, "veldakorrin://oauth/callback?code=first"});
  std::vector<std::string> payloads;
  // The listener gets the whole payload as one string, the same form that handle_opened_urls
  // parses further down.
  links.listen([&](const std::string& payload) { payloads.push_back(payload); });

  // Three command lines without a usable link: program alone, link plus a flag, and a non-URL
  // argument; none of them may notify or change the stored URL.
  links.hand_command_line({program});
  links.hand_command_line({program, "veldakorrin://oauth/callback?code=second", "--autostart"});
  links.hand_command_line({program, "kein url"});
  EXPECT_TRUE(payloads.empty()) << "a command line without a link tells nobody";
  ASSERT_TRUE(links.current_urls().has_value());
  EXPECT_EQ(links.current_urls()->front().href, "veldakorrin://oauth/callback?code=first");

  // Program plus exactly one link: one notification holding a one-element array, and current_urls
  // now holds only the new href.
  links.hand_command_line({program, "veldakorrin://oauth/callback?code=second"});
  EXPECT_EQ(payloads, std::vector<std::string>{R"(["veldakorrin://oauth/callback?code=second"])"});
  ASSERT_EQ(links.current_urls()->size(), 1U);
  EXPECT_EQ(links.current_urls()->front().href, "veldakorrin://oauth/callback?code=second");
}

// --- The deep-link listener -----------------------------------------------------------------------------------------

struct PayloadCase {
  const char* what;
  std::string payload;
  // URLs expected at the callback, in order; an empty list means the callback must not be called
  // at all.
  Urls intake;
};

// handle_opened_urls is all or nothing: it calls back once per URL only when the whole payload is
// one JSON array of absolute URL strings; any fault anywhere hands on nothing, not even the URLs
// before it.
TEST(DeepLinks, ListenerHandsOnEveryUrlOrNone) {
  // The third case shows the handed URLs are normalised, the host lowercased and "/a/../b" reduced
  // to "/b", that https URLs pass as well as the own scheme, and that spaces, tabs, CR and LF
  // around the tokens are accepted.
  const std::vector<PayloadCase> cases{
      {"an empty array", "[]", {}},
      {"one URL", R"(["veldakorrin://oauth/callback?code=1"])", {"veldakorrin://oauth/callback?code=1"}},
      {"two URLs, serialised, in order, white space around and between",
       " \n\t[ \"veldakorrin://logout\" ,\r\n \"https://Example.org/a/../b\" ] \n",
       {"veldakorrin://logout", "https://example.org/b"}},
      {"one valid and one invalid URL", R"(["veldakorrin://oauth/callback", "kein url"])", {}},
      {"one valid URL and a relative one", R"(["veldakorrin://oauth/callback", "/partien/1"])", {}},
      {"a number in the array", R"(["veldakorrin://oauth/callback", 1])", {}},
      {"a nested array", R"([["veldakorrin://oauth/callback"]])", {}},
      {"null in the array", R"(["veldakorrin://oauth/callback", null])", {}},
      {"a string, not an array", R"("veldakorrin://oauth/callback")", {}},
      {"an object", R"({"url": "veldakorrin://oauth/callback"})", {}},
      {"text after the array", R"(["veldakorrin://oauth/callback"] x)", {}},
      {"a second array after the first", R"(["veldakorrin://a"]["veldakorrin://b"])", {}},
      {"an unclosed array", R"(["veldakorrin://oauth/callback")", {}},
      {"an empty payload", "", {}},
      {"broken UTF-8 in a string", "[\"veldakorrin://x/\xff\"]", {}},
  };
  for (const auto& c : cases) {
    // A fresh list per case, so nothing handed in one case can leak into the next.
    Urls handed;
    main::handle_opened_urls(c.payload, [&](const std::string& url) { handed.push_back(url); });
    EXPECT_EQ(handed, c.intake) << c.what;
  }
}

// --- Toast id --------------------------------------------------------------------------------------------------------

TEST(ToastAppId, FirstSetWinsAndLaterSetsAreDropped) {
  // The cell starts empty; set returns true only on the first call, and every later call, an empty
  // string included, returns false and leaves the first value in place.
  meldung::SetOnceText cell;
  EXPECT_FALSE(cell.get().has_value());
  EXPECT_TRUE(cell.set("de.example.Erste"));
  EXPECT_FALSE(cell.set("de.example.Zweite"));
  EXPECT_FALSE(cell.set(""));
  ASSERT_TRUE(cell.get().has_value());
  EXPECT_EQ(*cell.get(), "de.example.Erste");

  // With nothing else set up in this process, the chosen id is the build's app id.
  EXPECT_EQ(meldung::choose_toast_app_id(), build_settings::app_id);
}

// Eight writers and eight readers start together at one gate; exactly one set may win, and no
// reader may ever see a value that differs from every written one.
TEST(ToastAppId, RacingSettersAndReadersSeeOneValue) {
  meldung::SetOnceText cell;
  constexpr int writers = 8;
  std::vector<std::string> values;
  // Values differ by their digit and carry forty extra characters; a reader that caught a partly
  // written value would match no entry of values and be counted in strange.
  for (int i = 0; i < writers; ++i) values.push_back("de.example.Schreiber" + std::to_string(i) + std::string(40, 'x'));
  // Start gate: every thread spins on it so that sets and gets begin as close together as the
  // scheduler allows.
  std::atomic<bool> go{false};
  std::atomic<int> winners{0};
  // Index of the writer whose set returned true; staying at -1 means none won.
  std::atomic<int> winner{-1};
  std::atomic<int> strange{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < writers; ++i) {
    // i is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&, i] {
      while (!go.load()) {
      }
      if (cell.set(values[i])) {
        ++winners;
        winner = i;
      }
    });
    // Each reader reads 2000 times; an empty result is allowed, since a read may land before any
    // set.
    threads.emplace_back([&] {
      while (!go.load()) {
      }
      for (int k = 0; k < 2000; ++k) {
        const auto seen = cell.get();
        if (seen && std::find(values.begin(), values.end(), *seen) == values.end()) ++strange;
      }
    });
  }
  // Opened only after all sixteen threads exist, so none of them starts early.
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(winners.load(), 1);
  EXPECT_EQ(strange.load(), 0) << "a reader saw a value no writer set";
  ASSERT_GE(winner.load(), 0);
  // The cell's final value is the string of the writer that won.
  EXPECT_EQ(cell.get(), std::optional<std::string_view>(values[winner.load()]));
}

// --- URL scheme registration ----------------------------------------------------------------------------------------

constexpr const char* test_app_id = "org.example.VkTest";

// Reads the whole file as bytes; a file that cannot be opened gives nullopt, so a missing file and
// an empty one ("") can be told apart.
std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes the parent folders first, so a test can place a file anywhere under a fresh temporary
// root; an existing file is overwritten.
void write_text(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Inode number: a file replaced by an atomic write gets a new one.
ino_t inode_of(const std::string& path) {
  struct stat info {};
  // A failed stat gives 0, so two missing files compare equal.
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// nullopt when the file does not load as a key file or lacks the key; the raw value is returned,
// so list values keep their trailing ";".
std::optional<std::string> key_of(const std::string& path, const char* group, const char* key) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  g_autofree gchar* value = g_key_file_get_string(file, group, key, nullptr);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// How a launcher turns the Exec value into a command line for one URL: field codes first ("%u" becomes the quoted
// URL, "%%" a percent sign), then the quoting is undone.
std::optional<Args> launch_argv(const std::string& exec, const std::string& url) {
  // Any other field code is dropped together with its percent sign, and a "%" as the last
  // character is kept as it is. Example: "/usr/bin/env /opt/100%%/x %u" with URL "a b" expands to
  // "/usr/bin/env /opt/100%/x 'a b'".
  std::string expanded;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '%' && i + 1 < exec.size()) {
      ++i;
      if (exec[i] == '%') {
        expanded += '%';
      } else if (exec[i] == 'u') {
        g_autofree gchar* quoted = g_shell_quote(url.c_str());
        expanded += quoted;
      }
    } else {
      expanded += exec[i];
    }
  }
  gint argc = 0;
  g_auto(GStrv) argv = nullptr;
  // Undoing the quoting splits the line into words; continuing the example gives "/usr/bin/env",
  // "/opt/100%/x" and "a b". A line that does not parse gives nullopt.
  if (!g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) return std::nullopt;
  return Args(argv, argv + argc);
}

// The program's own icon, as the registration installs it.
std::string program_icon() {
  // The window icon's PNG bytes, copied into a string so they compare directly with read_text's
  // result.
  const auto png = kern::build_app_context().window_icon_png;
  return {reinterpret_cast<const char*>(png.data()), png.size()};
}

// Each test gets its own temporary root, with data and config folders passed to the registry
// explicitly, so the user's real folders are not written; TearDown deletes the root.
class SchemeRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree gchar* root = g_dir_make_tmp("vk-scheme-XXXXXX", nullptr);
    ASSERT_NE(root, nullptr);
    root_ = root;
    dirs_ = {.data_home = root_ + "/data", .config_home = root_ + "/config"};
  }
  void TearDown() override { fs::remove_all(root_); }

  einstellungen::SchemeRegistration run(const std::optional<std::string>& executable) {
    // A new registry for every run, so the only state carried from one run to the next is what is
    // on disk.
    auto registry = einstellungen::desktop_scheme_registry(dirs_, test_app_id);
    return einstellungen::register_url_scheme(*registry, executable, icon_);
  }
  [[nodiscard]] std::string icon_path() const {
    // The 256x256 folder matches the size that icon_size_folder reads from the program icon below.
    return dirs_.data_home + "/icons/hicolor/256x256/apps/" + test_app_id + ".png";
  }
  [[nodiscard]] std::string entry_path() const {
    return dirs_.data_home + "/applications/" + test_app_id + ".desktop";
  }
  [[nodiscard]] std::string list_path() const { return dirs_.config_home + "/mimeapps.list"; }
  [[nodiscard]] std::optional<std::string> entry_exec() const {
    return key_of(entry_path(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC);
  }
  // The raw value, so a right default reads as the desktop id followed by ";".
  [[nodiscard]] std::optional<std::string> default_handler() const {
    return key_of(list_path(), "Default Applications", "x-scheme-handler/veldakorrin");
  }
  // An entry with this Exec that names the icon, as the registration writes it.
  void write_entry_with_exec(const std::string& exec) const {
    write_text(entry_path(), "[Desktop Entry]\nType=Application\nName=veldaKorrin\nExec=" + exec +
                                 "\nIcon=" + test_app_id + "\nMimeType=x-scheme-handler/veldakorrin;\n");
  }

  std::string root_;
  einstellungen::SchemeDirs dirs_;
  const std::string exe_ = "/opt/veldakorrin/veldakorrin";
  // No quotes, since the path holds no character that needs them.
  const std::string expected_exec_ = "/opt/veldakorrin/veldakorrin %u";
  const std::string test_desktop_id_ = std::string(test_app_id) + ".desktop";
  // Not const, so a test can swap in other icon bytes before a run.
  std::string icon_ = program_icon();
};

// A first run writes entry, list and icon; a second run must report untouched and replace none of
// the three files, which the inode comparison proves, since a file replaced by an atomic write
// gets a new inode.
TEST_F(SchemeRegistration, AbsentIsWrittenAndARightOneIsLeftUntouched) {
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::written);
  EXPECT_EQ(entry_exec(), expected_exec_);
  EXPECT_EQ(key_of(entry_path(), G_KEY_FILE_DESKTOP_GROUP, "Type"), "Application");
  EXPECT_EQ(key_of(entry_path(), G_KEY_FILE_DESKTOP_GROUP, "Name"), "veldaKorrin");
  EXPECT_EQ(key_of(entry_path(), G_KEY_FILE_DESKTOP_GROUP, "MimeType"), "x-scheme-handler/veldakorrin;");
  EXPECT_EQ(key_of(entry_path(), G_KEY_FILE_DESKTOP_GROUP, "Icon"), test_app_id);
  // The window class is set to the app id, the same name the Icon key uses.
  EXPECT_EQ(key_of(entry_path(), G_KEY_FILE_DESKTOP_GROUP, "StartupWMClass"), test_app_id);
  EXPECT_EQ(default_handler(), test_desktop_id_ + ";");
  EXPECT_EQ(read_text(icon_path()), icon_) << "the icon the entry names, in the user's icon theme";

  const auto entry_inode = inode_of(entry_path());
  const auto list_inode = inode_of(list_path());
  const auto icon_inode = inode_of(icon_path());
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::untouched);
  EXPECT_EQ(inode_of(entry_path()), entry_inode) << "the right entry was written again";
  EXPECT_EQ(inode_of(list_path()), list_inode) << "the right default was written again";
  EXPECT_EQ(inode_of(icon_path()), icon_inode) << "the right icon was written again";
}

TEST_F(SchemeRegistration, AnEntryWithoutTheIconAndAnIconThatDiffersAreReplaced) {
  // An entry as an earlier version wrote it: right Exec, no icon.
  write_text(entry_path(), "[Desktop Entry]\nType=Application\nName=veldaKorrin\nExec=" + expected_exec_ +
                               "\nMimeType=x-scheme-handler/veldakorrin;\n");
  // The list is already right, so the write that follows comes from the entry alone.
  write_text(list_path(), "[Default Applications]\nx-scheme-handler/veldakorrin=" + test_desktop_id_ + ";\n");
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::written);
  EXPECT_EQ(key_of(entry_path(), G_KEY_FILE_DESKTOP_GROUP, "Icon"), test_app_id);
  EXPECT_EQ(read_text(icon_path()), icon_);

  // Only the icon differs now: the run must rewrite the icon and leave the entry's inode as it
  // was, so each file is compared and written on its own.
  write_text(icon_path(), "an older icon");
  const auto entry_inode = inode_of(entry_path());
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::written);
  EXPECT_EQ(read_text(icon_path()), icon_);
  EXPECT_EQ(inode_of(entry_path()), entry_inode) << "only the icon differed";
  // Exactly one file remains in the icon folder, so whatever was written to get there is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(icon_path()).parent_path()), fs::directory_iterator()), 1)
      << "no temporary file left beside the icon";

  // No PNG, or none of a square size, has no folder in the theme: no icon is installed, the rest is done.
  fs::remove_all(root_);
  // Bytes without a PNG size, for which icon_size_folder returns nullopt as tested below.
  icon_ = "GIF89a";
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::written);
  EXPECT_FALSE(fs::exists(dirs_.data_home + "/icons"));
  EXPECT_EQ(entry_exec(), expected_exec_);
}

// The folder name is "WxH" read from the PNG header; non-square, zero-sized, truncated, non-PNG
// and empty input all give nullopt.
TEST(IconSizeFolder, ReadsTheSizeOfASquarePng) {
  // Builds a minimal header: the 8-byte PNG signature, the IHDR chunk's length and type, then
  // width and height.
  const auto png = [](std::uint32_t width, std::uint32_t height) {
    std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8);
    for (const std::uint32_t n : {width, height}) {
      // Most significant byte first: 48 gives 00 00 00 30 and 70000 gives 00 01 11 70.
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((n >> shift) & 0xff);
    }
    // Five zero bytes follow the size, making 29 bytes in all.
    return bytes + std::string(5, '\0');
  };
  EXPECT_EQ(einstellungen::icon_size_folder(program_icon()), "256x256");
  EXPECT_EQ(einstellungen::icon_size_folder(png(48, 48)), "48x48");
  // Sizes above 65535 are still read and named.
  EXPECT_EQ(einstellungen::icon_size_folder(png(70000, 70000)), "70000x70000");
  EXPECT_EQ(einstellungen::icon_size_folder(png(48, 32)), std::nullopt) << "not square";
  EXPECT_EQ(einstellungen::icon_size_folder(png(0, 0)), std::nullopt);
  // 20 bytes keep the signature, the chunk header and the width, but not the height.
  EXPECT_EQ(einstellungen::icon_size_folder(png(48, 48).substr(0, 20)), std::nullopt) << "cut short";
  // The first six bytes are replaced, so the size bytes stay in place and only the signature check
  // can reject it.
  EXPECT_EQ(einstellungen::icon_size_folder("GIF89a" + png(48, 48).substr(6)), std::nullopt);
  EXPECT_EQ(einstellungen::icon_size_folder(""), std::nullopt);
}

// The Exec must equal the expected string exactly; a difference in case, quoting, %U, an escaped
// trailing blank, another path or an empty value rewrites the entry, while the right default list
// keeps its inode.
TEST_F(SchemeRegistration, AnEntryThatDiffersInCaseOrQuotingIsRewritten) {
  const std::vector<std::pair<const char*, std::string>> cases{
      {"letter case of the path", "\"/opt/VeldaKorrin/veldakorrin\" %u"},
      {"quotes, as earlier versions wrote every path", "\"/opt/veldakorrin/veldakorrin\" %u"},
      {"single quotes", "'/opt/veldakorrin/veldakorrin' %u"},
      {"quoted field code", "\"/opt/veldakorrin/veldakorrin\" \"%u\""},
      {"%U for %u", "\"/opt/veldakorrin/veldakorrin\" %U"},
      {"another executable", "\"/usr/local/bin/veldakorrin\" %u"},
      {"a trailing blank", "\"/opt/veldakorrin/veldakorrin\" %u\\s"},
      {"empty", ""},
  };
  for (const auto& [what, exec] : cases) {
    write_entry_with_exec(exec);
    write_text(list_path(), "[Default Applications]\nx-scheme-handler/veldakorrin=" + test_desktop_id_ + ";\n");
    const auto list_inode = inode_of(list_path());
    EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::written) << what;
    EXPECT_EQ(entry_exec(), expected_exec_) << what;
    EXPECT_EQ(inode_of(list_path()), list_inode) << what << ": the default was right and is not rewritten";
  }
}

// An Exec that cannot be read from the Desktop Entry group, because the key, the group or the
// file's syntax is missing, counts as different and is rewritten.
TEST_F(SchemeRegistration, EntriesWithoutAUsableExecAreRewritten) {
  const std::vector<std::pair<const char*, std::string>> cases{
      {"no Exec key", "[Desktop Entry]\nType=Application\nName=veldaKorrin\n"},
      {"not a key file", "Exec=\"/opt/veldakorrin/veldakorrin\" %u\n"},
      {"Exec in another group", "[Desktop Action x]\nExec=\"/opt/veldakorrin/veldakorrin\" %u\n"},
      {"an empty file", ""},
  };
  for (const auto& [what, text] : cases) {
    write_text(entry_path(), text);
    EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::written) << what;
    EXPECT_EQ(entry_exec(), expected_exec_) << what;
  }
}

// With a right entry and a list lacking the default, only the list is written, and its comment
// line, other keys and other groups survive the edit.
TEST_F(SchemeRegistration, ARightEntryWithoutTheDefaultIsCompletedKeepingTheList) {
  write_entry_with_exec(expected_exec_);
  const std::string other_lines =
      "# chosen by the user\n"
      "[Default Applications]\n"
      "text/html=firefox.desktop;\n"
      "x-scheme-handler/mailto=thunderbird.desktop;\n"
      "\n"
      "[Added Associations]\n"
      "application/pdf=org.gnome.Evince.desktop;\n";
  write_text(list_path(), other_lines);
  const auto entry_before = read_text(entry_path());

  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::written);
  EXPECT_EQ(read_text(entry_path()), entry_before) << "a right entry is not rewritten";
  EXPECT_EQ(default_handler(), test_desktop_id_ + ";");
  const auto list = read_text(list_path()).value_or("");
  EXPECT_NE(list.find("# chosen by the user"), std::string::npos) << list;
  EXPECT_EQ(key_of(list_path(), "Default Applications", "text/html"), "firefox.desktop;");
  EXPECT_EQ(key_of(list_path(), "Default Applications", "x-scheme-handler/mailto"), "thunderbird.desktop;");
  EXPECT_EQ(key_of(list_path(), "Added Associations", "application/pdf"), "org.gnome.Evince.desktop;");

  // Another program as the default is replaced too.
  write_text(list_path(), "[Default Applications]\nx-scheme-handler/veldakorrin=fremd.desktop;" +
                              test_desktop_id_ + ";\n");
  // The own id listed second is not the default; afterwards it must stand alone as the value.
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::written);
  EXPECT_EQ(default_handler(), test_desktop_id_ + ";");
}

// Writing goes entry, then list, then icon; the first failure ends the run with failed, and files
// written before it stay.
TEST_F(SchemeRegistration, AFailingWriteStopsAndKeepsWhatWasWritten) {
  // The applications folder cannot be made: nothing after the entry is written either.
  write_text(dirs_.data_home + "/applications", "a file where the folder belongs");
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::failed);
  EXPECT_FALSE(fs::exists(list_path()));

  // The entry is written, the list cannot be: the entry stays.
  fs::remove_all(root_);
  write_text(dirs_.config_home, "a file where the folder belongs");
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::failed);
  EXPECT_EQ(entry_exec(), expected_exec_);

  // The icon cannot be installed: the entry and the default, written before it, stay.
  fs::remove_all(root_);
  write_text(dirs_.data_home + "/icons/hicolor", "a file where the folder belongs");
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::failed);
  EXPECT_EQ(entry_exec(), expected_exec_);
  EXPECT_EQ(default_handler(), test_desktop_id_ + ";");
}

// A list that does not parse is reported as failed and left byte for byte, though the entry
// written before it stays.
TEST_F(SchemeRegistration, AListThatDoesNotParseIsNotReplaced) {
  const std::string broken = "[Default Applications]\nthis line has no equals sign\n";
  write_text(list_path(), broken);
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::failed);
  EXPECT_EQ(entry_exec(), expected_exec_);
  EXPECT_EQ(read_text(list_path()), broken);
}

TEST_F(SchemeRegistration, NothingIsDoneWithoutAPathOrAReadableEntry) {
  // No path and an empty path are both untouched; the two unusable paths are refused before
  // anything is written, as the checks after them show.
  EXPECT_EQ(run(std::nullopt), einstellungen::SchemeRegistration::untouched);
  EXPECT_EQ(run(std::string("/opt/veld\xe4korrin/veldakorrin")), einstellungen::SchemeRegistration::unusable)
      << "a path that is not UTF-8";
  // The same rule gives nullopt from scheme_exec for "/opt/a=b%/veldakorrin" in the quoting table
  // below.
  EXPECT_EQ(run(std::string("/opt/a=b%c/veldakorrin")), einstellungen::SchemeRegistration::unusable)
      << "a path that env would take for a variable";
  EXPECT_EQ(run(std::string()), einstellungen::SchemeRegistration::untouched);
  EXPECT_FALSE(fs::exists(root_ + "/data"));
  EXPECT_FALSE(fs::exists(root_ + "/config"));

  // The entry exists but cannot be read (here: a symbolic link to itself): left alone this time.
  fs::create_directories(fs::path(entry_path()).parent_path());
  // A link to itself exists on disk but cannot be loaded; the run neither replaces it nor writes
  // the list.
  fs::create_symlink(entry_path(), entry_path());
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::untouched);
  EXPECT_TRUE(fs::is_symlink(entry_path()));
  EXPECT_FALSE(fs::exists(list_path()));

  // A folder by the entry's name is no entry; writing over it fails, and the default is not set either.
  fs::remove(entry_path());
  // A folder at the entry's path cannot be written over: the run fails, the folder stays and no
  // list is made.
  fs::create_directories(entry_path());
  EXPECT_EQ(run(exe_), einstellungen::SchemeRegistration::failed);
  EXPECT_TRUE(fs::is_directory(entry_path()));
  EXPECT_FALSE(fs::exists(list_path()));
}

// Quotes only where the Desktop Entry rules ask for them: a launcher that takes the Exec line's first word as it
// stands (xdg-open without a desktop environment it knows) finds a plain path.
TEST(ExecQuoting, APathIsQuotedOnlyWhereItHoldsAReservedCharacter) {
  // Each row holds a path and its expected Exec line, or nullopt when no Exec can be formed for
  // it.
  const struct {
    std::string path;
    std::optional<std::string> exec;
  } rows[] = {
      {"/opt/veldakorrin/veldakorrin", "/opt/veldakorrin/veldakorrin %u"},
      {"/home/anna/.local/bin/velda-korrin_0.8.4+x,y:z@w=v", "/home/anna/.local/bin/velda-korrin_0.8.4+x,y:z@w=v %u"},
      {"/opt/Veldakörrin ♞/veldakorrin", "\"/opt/Veldakörrin ♞/veldakorrin\" %u"},
      {"/opt/Veldakörrin/veldakorrin", "/opt/Veldakörrin/veldakorrin %u"},
      {"/opt/velda korrin/veldakorrin", "\"/opt/velda korrin/veldakorrin\" %u"},
      {"/opt/it's/veldakorrin", "\"/opt/it's/veldakorrin\" %u"},
      {"/opt/$HOME/veldakorrin", "\"/opt/\\$HOME/veldakorrin\" %u"},
      {"/opt/a\\b/veldakorrin", "\"/opt/a\\\\b/veldakorrin\" %u"},
      {"/opt/~x/veldakorrin", "\"/opt/~x/veldakorrin\" %u"},
      {"/opt/(x)/veldakorrin", "\"/opt/(x)/veldakorrin\" %u"},
      {"/opt/a#b/veldakorrin", "\"/opt/a#b/veldakorrin\" %u"},
      {"/opt/a\rb/veldakorrin", "\"/opt/a\rb/veldakorrin\" %u"},
      {"/opt/100%/veldakorrin", "/usr/bin/env /opt/100%%/veldakorrin %u"},
      {"/opt/100% sicher/veldakorrin", "/usr/bin/env \"/opt/100%% sicher/veldakorrin\" %u"},
      {"/opt/a=b%/veldakorrin", std::nullopt},
  };
  // The table shows the rules: letters, digits, non-ASCII letters and "/-_.+,:@=" stay unquoted; a
  // blank, quote, "$", backslash, "~", parentheses, "#" or CR brings double quotes, with "$" and
  // backslash escaped; a "%" is doubled and the line starts with /usr/bin/env.
  for (const auto& row : rows) EXPECT_EQ(einstellungen::scheme_exec(row.path), row.exec) << row.path;
  // An empty argument becomes a pair of quotes, so it stays one argument.
  EXPECT_EQ(einstellungen::quote_exec_argument(""), "\"\"");
  // A "%" alone is doubled but brings no quotes.
  EXPECT_EQ(einstellungen::quote_exec_argument("100%"), "100%%");
}

// Every awkward path is registered, its Exec is expanded and split as a launcher would, and the
// result must give back the path and the URL unchanged; a second run must then find the entry
// right.
TEST_F(SchemeRegistration, AwkwardPathsRoundTripThroughTheExecQuoting) {
  const std::vector<std::string> paths{
      "/opt/velda korrin/veldakorrin",
      "/opt/\"velda\"/veldakorrin",
      "/opt/velda\\korrin/veldakorrin",
      "/opt/$HOME/veldakorrin",
      "/opt/`id`/veldakorrin",
      "/opt/100%u/veld%%akorrin",
      "/opt/it's/veldakorrin",
      "/opt/a;b|c&d<e>f*g?h#i~j/veldakorrin",
      "/opt/zeile\nzwei\t/veldakorrin",
      "/opt/Veldakörrin ♞/veldakorrin",
      " /leading blank",
      "/opt/veldakorrin/veldakorrin",
      "/opt/a=b/vel-da_k.o+r,r:i@n",
      "/opt/100%/veldakorrin",
      "/opt/wagen\rruecklauf/veldakorrin",
  };
  // Inside double quotes, quote, backslash, "$" and backquote get a backslash, "%" is doubled and
  // a single quote stays as it is.
  EXPECT_EQ(einstellungen::quote_exec_argument("a \"b\" \\c $d `e` 100% 'f'"), R"("a \"b\" \\c \$d \`e\` 100%% 'f'")");

  // A blank and a single quote in the URL check the %u expansion's own quoting too.
  const std::string url = "veldakorrin://oauth/callback?code=a b'c";
  for (const auto& path : paths) {
    EXPECT_EQ(run(path), einstellungen::SchemeRegistration::written) << path;
    const auto exec = entry_exec();
    ASSERT_TRUE(exec.has_value()) << path;
    // GIO refuses a program path that holds "%": such a path is started through env.
    const Args expected = path.find('%') != std::string::npos ? Args{"/usr/bin/env", path, url} : Args{path, url};
    EXPECT_EQ(launch_argv(*exec, url), expected) << path << " as " << *exec;
    EXPECT_EQ(run(path), einstellungen::SchemeRegistration::untouched) << path << ": its own entry reads as different";
  }
}

// GIO's own launcher runs the registered program with the URL as its one argument, from folders whose names hold
// what the Exec quoting escapes, "%" among them; it finds the icon the entry names and the windows' class.
class GioLaunch : public SchemeRegistration, public ::testing::WithParamInterface<const char*> {};

// The program is a shell script that writes $0 and each argument, one per line, to the file named
// by VK_ARGV_RECORD; the launch context sets that variable only for the child.
TEST_P(GioLaunch, TheEntryStartsTheProgramWithTheUrl) {
  const std::string dir = root_ + "/" + GetParam();
  const std::string program_path = dir + "/veldakorrin";
  const std::string record = root_ + "/argv";
  write_text(program_path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$VK_ARGV_RECORD\"\n");
  // owner_all replaces the file's permissions, making the script executable for its owner.
  fs::permissions(program_path, fs::perms::owner_all);
  ASSERT_EQ(run(program_path), einstellungen::SchemeRegistration::written);

  g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(entry_path().c_str());
  ASSERT_NE(info, nullptr) << "GIO refuses the entry";
  EXPECT_TRUE(g_app_info_supports_uris(G_APP_INFO(info)));
  EXPECT_STREQ(g_desktop_app_info_get_startup_wm_class(info), test_app_id);
  GIcon* icon = g_app_info_get_icon(G_APP_INFO(info));
  ASSERT_TRUE(icon != nullptr && G_IS_THEMED_ICON(icon));
  EXPECT_STREQ(g_themed_icon_get_names(G_THEMED_ICON(icon))[0], test_app_id);
  EXPECT_TRUE(fs::exists(icon_path()));
  g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
  g_app_launch_context_setenv(context, "VK_ARGV_RECORD", record.c_str());
  const std::string url = "veldakorrin://oauth/callback?code=x&state=y";
  // A one-element list built on the stack; url outlives the launch call that reads it.
  GList uris{.data = const_cast<char*>(url.c_str()), .next = nullptr, .prev = nullptr};
  g_autoptr(GError) error = nullptr;
  // The message is built only when the assertion fails, which is also when error has been set.
  ASSERT_TRUE(g_app_info_launch_uris(G_APP_INFO(info), &uris, context, &error)) << error->message;

  // The launch does not wait for the child, so the record is polled every 20 ms for up to 10 s
  // until it ends with a newline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::optional<std::string> recorded;
  while (std::chrono::steady_clock::now() < deadline) {
    recorded = read_text(record);
    if (recorded && recorded->ends_with("\n")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Exactly two lines, the program path as $0 and the URL, so the URL arrived as one argument,
  // neither split nor joined.
  EXPECT_EQ(recorded, program_path + "\n" + url + "\n");
  // Runs the default main context's ready sources without blocking until none are left.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Folder names packed with quotes, shell characters, "%", field codes, a tab and a non-ASCII
// symbol, each of which the Exec quoting must carry through.
INSTANTIATE_TEST_SUITE_P(Folders, GioLaunch,
                         ::testing::Values("bin $`\"x\\ it's", "100% sicher", "a%%b %u %U %f %i %c %k", "%",
                                           "tab\there ; & | * ? ~ # ♞"));

// The production wrappers read the user's folders from the environment once per process, so they run in a fresh
// child process of this test program with its own XDG folders.
class InFreshProcess : public ::testing::Test {
 protected:
  // The threadsafe style re-runs this test binary for each EXPECT_EXIT child, so the child begins
  // with an environment that no earlier read has fixed.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Points the user's data and config folders at a new temporary root and the system folders at an
// empty one, and unsets XDG_CURRENT_DESKTOP so no desktop-specific list name depends on the
// caller's session.
std::string make_xdg_home() {
  g_autofree gchar* root = g_dir_make_tmp("vk-xdg-XXXXXX", nullptr);
  const std::string home = root;
  for (const char* dir : {"data", "config", "empty"}) fs::create_directories(home + "/" + dir);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_DIRS", (home + "/empty").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (home + "/empty").c_str(), 1);
  unsetenv("XDG_CURRENT_DESKTOP");
  return home;
}

// Runs inside the child: registers through the production entry point, then reads back the Exec
// and default handler from the folders make_xdg_home set.
int register_in_user_dirs() {
  const std::string home = make_xdg_home();
  einstellungen::register_url_scheme(program_icon());
  const auto exe = einstellungen::running_executable();
  const auto exec = key_of(home + "/data/applications/" + std::string(build_settings::app_id) + ".desktop",
                           G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC);
  const auto handler = key_of(home + "/config/mimeapps.list", "Default Applications", "x-scheme-handler/veldakorrin");
  fs::remove_all(home);
  // Passing needs a running executable, an Exec equal to scheme_exec of it, and the app id as the
  // default handler.
  const bool ok = exe && exec == einstellungen::scheme_exec(*exe) && handler == std::string(build_settings::app_id) + ".desktop;";
  if (!ok) std::cerr << "exe " << exe.value_or("-") << " exec " << exec.value_or("-") << " default "
                     << handler.value_or("-") << "\n";
  return ok ? 0 : 1;
}

TEST_F(InFreshProcess, RegistrationGoesToTheUsersFolders) {
  // _Exit ends the child at once, without destructors or atexit handlers, so the exit code is
  // exactly the function's result.
  EXPECT_EXIT(std::_Exit(register_in_user_dirs()), ::testing::ExitedWithCode(0), "");
}

// With desktop_id, writes an entry claiming http and https and makes it the https default; with
// nullptr, leaves no default, then checks the handler id, the display name and that a second
// detection returns the first result.
int detect_browser(const char* desktop_id, const char* expected) {
  const std::string home = make_xdg_home();
  if (desktop_id != nullptr) {
    write_text(home + "/data/applications/" + desktop_id,
               "[Desktop Entry]\nType=Application\nName=Browser\nExec=true %u\n"
               "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    write_text(home + "/config/mimeapps.list",
               std::string("[Default Applications]\nx-scheme-handler/https=") + desktop_id + ";\n");
  }
  // The https handler's desktop id must come back exactly as written, or nullopt when there is
  // none.
  const auto id = umgebung::default_https_handler();
  const auto first = umgebung::detect_default_browser();
  // Changing the default while running changes nothing.
  write_text(home + "/config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=vivaldi-stable.desktop;\n");
  const auto second = umgebung::detect_default_browser();
  fs::remove_all(home);
  const bool ok = id == (desktop_id ? std::optional<std::string>(desktop_id) : std::nullopt) &&
                  first == (expected ? std::optional<std::string>(expected) : std::nullopt) && second == first;
  if (!ok) std::cerr << "id " << id.value_or("-") << " name " << first.value_or("-") << "\n";
  return ok ? 0 : 1;
}

TEST_F(InFreshProcess, DefaultBrowserComesFromTheHttpsHandler) {
  // A known id gives a name; the second id is found as the handler but maps to no name; with no
  // default neither is found.
  EXPECT_EXIT(std::_Exit(detect_browser("firefox-esr.desktop", "Firefox")), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(detect_browser("chromium.desktop", nullptr)), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(detect_browser(nullptr, nullptr)), ::testing::ExitedWithCode(0), "");
}

// --- Default browser names ------------------------------------------------------------------------------------------

TEST(DefaultBrowser, DesktopIdsMapToTheirDisplayNames) {
  // Ids match without regard to case, must end in exactly ".desktop", and must start with a known
  // family in its plain, channel-suffixed or reverse-domain form; a prefix such as "my-" or a
  // suffix such as ".old" gives nullopt.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"firefox.desktop", "Firefox"},
      {"FIREFOX.DESKTOP", "Firefox"},
      {"firefox-esr.desktop", "Firefox"},
      {"org.mozilla.firefox.desktop", "Firefox"},
      {"firefox_firefox.desktop", "Firefox"},
      {"google-chrome.desktop", "Google Chrome"},
      {"google-chrome-beta.desktop", "Google Chrome"},
      {"com.google.Chrome.desktop", "Google Chrome"},
      {"microsoft-edge.desktop", "Microsoft Edge"},
      {"Microsoft-Edge-Dev.desktop", "Microsoft Edge"},
      {"com.microsoft.Edge.desktop", "Microsoft Edge"},
      {"brave-browser.desktop", "Brave"},
      {"brave-browser-nightly.desktop", "Brave"},
      {"com.brave.Browser.desktop", "Brave"},
      {"opera.desktop", "Opera"},
      {"opera-beta.desktop", "Opera"},
      {"vivaldi-stable.desktop", "Vivaldi"},
      {"com.vivaldi.Vivaldi.desktop", "Vivaldi"},
      {"chromium.desktop", std::nullopt},
      {"org.chromium.Chromium.desktop", std::nullopt},
      {"epiphany.desktop", std::nullopt},
      {"firefox", std::nullopt},
      {"firefox.desktop.old", std::nullopt},
      {"my-firefox.desktop", std::nullopt},
      {"", std::nullopt},
  };
  // Each id is checked on its own and named in its failure message.
  for (const auto& [id, name] : cases) EXPECT_EQ(umgebung::browser_display_name(id), name) << id;
}

}  // namespace
}  // namespace vk
