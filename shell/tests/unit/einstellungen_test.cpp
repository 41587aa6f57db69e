// The settings file and the autostart entry, against temporary folders.

#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "einstellungen/einstellungen.h"
#include "einstellungen/settings.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty string, because
// the failed stream yields an empty iterator range.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first, so a test can place a file in a folder that does not exist
// yet. Binary mode and an explicit length let rows write invalid UTF-8 or a byte-order mark
// exactly as given.
void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each test gets a fresh folder under /tmp and an Orte whose config and autostart folders both sit
// under temp/config. Removing temp/config therefore clears both. The executable path holds a
// space, so every autostart round trip exercises quoting.
class Einstellungen : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/einstellungen-test-XXXXXX";
    // mkdtemp fills in the six X characters in place and returns null on failure. The assertion
    // then ends SetUp before temp is used.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    temp = pattern;
    // Designated initializers must follow the declaration order of Orte's members.
    orte = {.config_dir = (temp / "config" / "de.veldakorrin.Test").string(),
            .autostart_dir = (temp / "config" / "autostart").string(),
            .desktop_id = "de.veldakorrin.Test.desktop",
            .executable = "/opt/velda korrin/veldakorrin"};
  }
  void TearDown() override {
    // Restores permissions first. Folders that a test left read-only or closed would otherwise
    // keep remove_all from deleting what they hold.
    make_writable();
    fs::remove_all(temp);
  }

  // Folders made unwritable by a test must be writable again to be removed.
  void make_writable() const {
    // The iterator does not follow symlinks by default. Skipping symlink entries also keeps
    // permissions from being changed on the target of a link, such as the /dev/full link made
    // below.
    for (const auto& entry : fs::recursive_directory_iterator(temp)) {
      if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all);
    }
  }

 public:
  fs::path settings_file() const { return fs::path(orte.config_dir) / "einstellungen.json"; }
  fs::path entry_file() const { return fs::path(orte.autostart_dir) / orte.desktop_id; }
  std::string file() const { return read_bytes(settings_file()); }
  void put(std::string_view bytes) const { write_bytes(settings_file(), bytes); }

  // Wraps get_shell_setting so that a refused key records a non-fatal failure with its error text.
  // It then returns a null JSON value, and the test goes on to compare that value.
  json get(std::string_view key) const {
    auto answer = einstellungen::get_shell_setting(orte, key);
    EXPECT_TRUE(answer.ok()) << key << ": " << answer.error();
    return answer.ok() ? answer.value() : json();
  }
  // Same for writes. A write that fails on disk still comes back ok, with the not_stored answer as
  // its value; only a refused key or value is an error.
  json set(std::string_view key, const json& value) const {
    auto answer = einstellungen::set_shell_setting(orte, key, value);
    EXPECT_TRUE(answer.ok()) << key << ": " << answer.error();
    return answer.ok() ? answer.value() : json();
  }

  fs::path temp;
  einstellungen::Orte orte;
};

// The two answers that set_shell_setting gives back for a key it accepts. A failed store reports
// only "error", with no detail.
const json stored = json{{"ok", true}};
const json not_stored = json{{"ok", false}, {"reason", "error"}};

TEST_F(Einstellungen, FileForm) {
  // With no file, closeAction reads as its default, "ask".
  EXPECT_EQ(get("closeAction"), "ask") << "no file yet";
  EXPECT_EQ(set("closeAction", "tray"), stored);
  // The written form is indented by two spaces and has no trailing newline. The first write also
  // creates the config folder.
  EXPECT_EQ(file(), "{\n  \"closeAction\": \"tray\"\n}") << "the first write makes the folder and one member";
  ASSERT_TRUE(einstellungen::write_setting(orte, "language", "de"));
  EXPECT_EQ(file(), "{\n  \"closeAction\": \"tray\",\n  \"language\": \"de\"\n}");
  EXPECT_FALSE(fs::exists(settings_file().string() + ".tmp")) << "the temporary file was renamed";
  // An empty settings map serializes to exactly "{}", not to an indented empty object.
  EXPECT_EQ(einstellungen::serialize_settings({}).value(), "{}");
  EXPECT_EQ(einstellungen::read_language_setting(orte), json("de"));
  EXPECT_EQ(einstellungen::read_close_action(orte), "tray");
}

TEST_F(Einstellungen, OtherKeysKeptAndSortedByByte) {
  // Holds members the shell does not manage, with values of several types and a nested null. The
  // write must keep them all.
  put(R"({"zeta": [1, {"a": null}], "ärger": true, "language": 7, "Beta": 2.5, "closeAction": "ask"})");
  EXPECT_EQ(set("closeAction", "quit"), stored);
  // Keys come out sorted by byte. "Beta" (0x42) sorts before "closeAction" (0x63). "ärger" begins
  // with the byte 0xC3, so it sorts after "zeta". 2.5 and the nested array keep their values,
  // re-indented one level per depth.
  EXPECT_EQ(file(),
            "{\n"
            "  \"Beta\": 2.5,\n"
            "  \"closeAction\": \"quit\",\n"
            "  \"language\": 7,\n"
            "  \"zeta\": [\n"
            "    1,\n"
            "    {\n"
            "      \"a\": null\n"
            "    }\n"
            "  ],\n"
            "  \"ärger\": true\n"
            "}");
  EXPECT_EQ(einstellungen::read_language_setting(orte), json(7)) << "the language is handed on whatever its type";
}

// Each row is a file that must not count as a settings object. It reads as empty, the defaults
// apply, and the next write drops the old bytes entirely.
TEST_F(Einstellungen, DamagedFilesReadAsEmpty) {
  const struct {
    std::string bytes, why;
  } rows[] = {
      {"", "an empty file"},
      {R"(["closeAction", "tray"])", "an array"},
      {R"("tray")", "a string"},
      {"closeAction=tray", "not JSON"},
      {R"({"closeAction": "tray")", "cut short"},
      {R"({"closeAction": "tray"} {})", "a second value after the object"},
      {"{\"closeAction\": \"tray\" /* c */}", "a comment"},
      {"{\"closeAction\": \"tray\", \"x\": \"\xC3\x28\"}", "a broken UTF-8 sequence"},
      {"{\"closeAction\": \"tray\", \"x\": \"\xC0\xAF\"}", "an overlong UTF-8 sequence"},
      {"{\"closeAction\": \"tray\", \"x\": \"\xED\xA0\x80\"}", "a surrogate in UTF-8"},
      {"{\"closeAction\": \"tray\", \"x\": \"\xFF\"}", "a byte that is never UTF-8"},
      {"\xEF\xBB\xBF{\"closeAction\": \"tray\"}", "a leading byte-order mark"},
  };
  for (const auto& row : rows) {
    // The same fixture file is overwritten each round, so every row starts from its own bytes and
    // not from the previous row's rewrite.
    put(row.bytes);
    EXPECT_TRUE(einstellungen::read_settings(orte).empty()) << row.why;
    EXPECT_EQ(get("closeAction"), "ask") << row.why;
    EXPECT_EQ(einstellungen::read_language_setting(orte), std::nullopt) << row.why;
    ASSERT_TRUE(einstellungen::write_setting(orte, "language", "it")) << row.why;
    EXPECT_EQ(file(), "{\n  \"language\": \"it\"\n}") << row.why << ": replaced by the written key alone";
  }
}

// Only the exact lowercase strings ask, quit and tray are taken. Any other case, a trailing space,
// or a value of another type reads as "ask".
TEST_F(Einstellungen, StoredCloseAction) {
  const struct {
    std::string stored, read;
  } rows[] = {
      {R"("ask")", "ask"},   {R"("quit")", "quit"}, {R"("tray")", "tray"}, {R"("Tray")", "ask"},
      {R"("tray ")", "ask"}, {"1", "ask"},          {"true", "ask"},       {"null", "ask"},
      {R"(["tray"])", "ask"},
  };
  for (const auto& row : rows) {
    put(R"({"closeAction": )" + row.stored + "}");
    EXPECT_EQ(get("closeAction"), row.read) << row.stored;
  }
}

// `levels` arrays, or objects under "a", one inside the other around the number 1.
std::string nested(int levels, bool objects = false) {
  // nested(2) gives "[[1]]". nested(2, true) gives {"a":{"a":1}}. The text is built in a loop,
  // without recursion.
  std::string text;
  for (int i = 0; i < levels; ++i) text += objects ? R"({"a":)" : "[";
  text += "1";
  text.append(static_cast<std::size_t>(levels), objects ? '}' : ']');
  return text;
}

TEST_F(Einstellungen, MembersNestedPastTheBoundAreLeftOutAndTheOthersKept) {
  // The test follows the library's own depth bound, so the rows stay right if the bound changes.
  constexpr int bound = einstellungen::max_setting_depth;
  // 300,000 levels are far past the bound. The rows check that such a member is dropped while the
  // rest of the file still reads.
  const std::string deep = nested(300'000);
  const struct {
    std::string bytes;
    json kept;  // what reads back, and what a rewrite keeps beside the key it writes
    const char* why;
  } rows[] = {
      {R"({"closeAction": "quit", "pageTheme": )" + deep + "}", {{"closeAction", "quit"}},
       "300,000 levels under the theme"},
      {R"({"x": )" + nested(300'000, true) + R"(, "closeAction": "tray"})", {{"closeAction", "tray"}},
       "300,000 levels of objects under a key of its own"},
      {R"({"x": )" + nested(bound) + "}", {{"x", json::parse(nested(bound))}}, "at the bound"},
      {R"({"x": )" + nested(bound + 1) + R"(, "y": 2})", {{"y", 2}}, "one past it"},
      {R"({"y": 2, "x": {"a": 1, "b": )" + nested(bound) + "}}", {{"y", 2}},
       "past the bound inside a member: the whole member goes, not only the part past it"},
      {R"({"pageTheme": )" + deep + R"(, "pageTheme": "dark"})", {{"pageTheme", "dark"}},
       "the key once more with a plain value: the later one counts, as always"},
      {R"({"closeAction": "quit", "x": )" + std::string(300'000, '[') + "}", json::object(),
       "deep and cut short: the file does not parse"},
      {"[" + deep + R"(, {"closeAction": "quit"}])", json::object(), "a deep array in the object's place"},
  };
  for (const auto& row : rows) {
    put(row.bytes);
    // Converting the result to JSON compares the whole map at once against the kept members.
    EXPECT_EQ(json(einstellungen::read_settings(orte)), row.kept) << row.why;
    // json::value supplies the documented defaults, "ask" and "auto", when the kept object lacks
    // the key.
    EXPECT_EQ(einstellungen::read_close_action(orte), row.kept.value("closeAction", "ask")) << row.why;
    EXPECT_EQ(einstellungen::read_page_theme(orte), row.kept.value("pageTheme", "auto")) << row.why;
    ASSERT_TRUE(einstellungen::write_setting(orte, "language", "ru")) << row.why;
    // The rewrite must equal the serializer's form of exactly the kept members plus the new
    // language. Dropped deep members must not come back.
    auto rewritten = row.kept;
    rewritten["language"] = "ru";
    EXPECT_EQ(file(), einstellungen::serialize_settings(rewritten).value()) << row.why;
    // The written form indents each level: what is kept stays small however it was written.
    EXPECT_LT(file().size(), 1024U) << row.why;
  }
}

TEST_F(Einstellungen, RefusalsChangeNothing) {
  // Compact, unsorted text. Any rewrite would change its form, so a byte comparison catches even a
  // rewrite with the same content.
  const std::string before = R"({"closeAction":"quit","x":1})";
  // A foreign autostart entry. It must stay byte for byte, so a refused autostart value touches
  // nothing.
  const std::string entry = "[Desktop Entry]\nExec=somewhere else\n";
  put(before);
  write_bytes(entry_file(), entry);
  const struct {
    std::string key;
    json value;
    std::string text;
  } rows[] = {
      {"closeAction", "Tray", R"(ungültiger Wert für closeAction: "Tray")"},
      {"closeAction", "minimize", R"(ungültiger Wert für closeAction: "minimize")"},
      {"closeAction", "say \"hi\"", R"(ungültiger Wert für closeAction: "say \"hi\"")"},
      {"closeAction", 1, "ungültiger Wert für closeAction: 1"},
      {"closeAction", nullptr, "ungültiger Wert für closeAction: null"},
      {"closeAction", json{{"b", 1}, {"a", "tray"}}, R"(ungültiger Wert für closeAction: {"a":"tray","b":1})"},
      {"autostart", "true", R"(ungültiger Wert für autostart: "true")"},
      {"autostart", 1, "ungültiger Wert für autostart: 1"},
      {"autostart", json::array({true}), "ungültiger Wert für autostart: [true]"},
      {"language", "de", "unbekannte Einstellung: language"},
      {"CloseAction", "ask", "unbekannte Einstellung: CloseAction"},
      {"autostart ", true, "unbekannte Einstellung: autostart "},
      {"", true, "unbekannte Einstellung: "},
  };
  for (const auto& row : rows) {
    const auto answer = einstellungen::set_shell_setting(orte, row.key, row.value);
    ASSERT_FALSE(answer.ok()) << row.text;
    EXPECT_EQ(answer.error(), row.text);
    EXPECT_EQ(file(), before) << row.text;
    EXPECT_EQ(read_bytes(entry_file()), entry) << row.text;
  }
  // Reads refuse the same unknown keys, with the same error text as writes.
  for (const std::string key : {"language", "closeaction", "Autostart", ""}) {
    const auto answer = einstellungen::get_shell_setting(orte, key);
    ASSERT_FALSE(answer.ok()) << key;
    EXPECT_EQ(answer.error(), "unbekannte Einstellung: " + key);
  }
}

TEST_F(Einstellungen, ConcurrentWritersKeepEachOthersKeys) {
  // "keep" is written before the threads start. A reader that ever misses it has met a missing or
  // partial file.
  ASSERT_TRUE(einstellungen::write_setting(orte, "keep", true));
  // Shared by the three threads, so each counter and flag is atomic.
  std::atomic<bool> writing = true;
  std::atomic<int> failures = 0;
  std::atomic<int> empty_reads = 0;
  // Each writer stores its own key 100 times. Every write reads the file, adds one key and writes
  // the whole file back. If two writers could interleave, one of them would drop the other's key.
  auto writer = [&](const std::string& key) {
    for (int i = 1; i <= 100; ++i) {
      if (!einstellungen::write_setting(orte, key, i)) ++failures;
    }
  };
  // A reader never takes the lock, so it must never meet half a file.
  std::thread reader([&] {
    while (writing) {
      // Writes replace the file by renaming the temporary file, so each read sees either the old
      // or the new whole file.
      if (!einstellungen::read_settings(orte).contains("keep")) ++empty_reads;
    }
  });
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();
  // Cleared only after both writers have joined, so the reader runs for the whole span of writing.
  writing = false;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(empty_reads, 0);
  // Each key holds the last value its writer stored, and "keep" survives 200 rewrites.
  EXPECT_EQ(json::parse(file()), (json{{"a", 100}, {"b", 100}, {"keep", true}}));
}

TEST_F(Einstellungen, FailedWritesLeaveTheFile) {
  const std::string before = "{\n  \"closeAction\": \"quit\"\n}";
  const struct {
    std::string why;
    // Receives the fixture, so a row can reach its paths and set up the failure after the file
    // exists.
    std::function<void(const Einstellungen&)> arrange;
    bool needs_permissions;
  } rows[] = {
      {"the folder cannot be written",
       [](const Einstellungen& t) { fs::permissions(t.orte.config_dir, fs::perms::owner_read | fs::perms::owner_exec); },
       true},
      {"the settings file cannot be read",
       [](const Einstellungen& t) { fs::permissions(t.settings_file(), fs::perms::none); }, true},
      {"the disk is full",
       [](const Einstellungen& t) { fs::create_symlink("/dev/full", t.settings_file().string() + ".tmp"); }, false},
      {"the temporary name is a folder",
       [](const Einstellungen& t) { fs::create_directory(t.settings_file().string() + ".tmp"); }, false},
  };
  for (const auto& row : rows) {
    // Each row starts from a fresh config folder. make_writable at the end of the previous row
    // lets this removal succeed.
    fs::remove_all(temp / "config");
    put(before);
    row.arrange(*this);
    // Permissions do not stop the superuser.
    if (row.needs_permissions && geteuid() == 0) continue;
    const auto written = einstellungen::write_setting(orte, "language", "ru");
    EXPECT_FALSE(written.ok()) << row.why;
    // A failed store is reported as not_stored, not as an error of the call.
    EXPECT_EQ(set("closeAction", "tray"), not_stored) << row.why;
    // The compact form pins the member order and shows that the answer holds nothing but ok and
    // reason.
    EXPECT_EQ(set("closeAction", "tray").dump(), R"({"ok":false,"reason":"error"})") << row.why;
    // Reopens the file for the "cannot be read" row, so the byte comparison below can read it.
    fs::permissions(settings_file(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(file(), before) << row.why;
    EXPECT_EQ(get("closeAction"), "quit") << row.why;
    make_writable();
  }
}

// Failures where no regular settings file exists. Reads must still give defaults, and whatever
// occupies the file's place must stay.
TEST_F(Einstellungen, FailedWritesWithoutAFile) {
  const struct {
    std::string why;
    std::function<void(Einstellungen&)> arrange;
    // The expected error text; empty means any error text will do.
    std::string error;
  } rows[] = {
      {"no configuration folder", [](Einstellungen& t) { t.orte.config_dir.clear(); }, "kein Konfigurationsordner"},
      {"the folder's place holds a file", [](Einstellungen& t) { write_bytes(t.orte.config_dir, "x"); }, ""},
      {"the settings file's place holds a folder",
       [](Einstellungen& t) { fs::create_directories(t.settings_file()); }, ""},
      // Not a file that can be read: replacing it would lose whatever it is.
      {"the settings file's place holds a pipe",
       [](Einstellungen& t) {
         fs::create_directories(t.orte.config_dir);
         // An ASSERT inside the lambda returns only from the lambda. A failed mkfifo still leaves
         // the row to run and fail later.
         ASSERT_EQ(mkfifo(t.settings_file().c_str(), 0600), 0);
       },
       ""},
  };
  // Rows change orte.config_dir, so the fixture's paths are restored before each row.
  const einstellungen::Orte original = orte;
  for (const auto& row : rows) {
    fs::remove_all(temp / "config");
    orte = original;
    row.arrange(*this);
    const auto written = einstellungen::write_setting(orte, "closeAction", "tray");
    ASSERT_FALSE(written.ok()) << row.why;
    if (!row.error.empty()) {
      EXPECT_EQ(written.error(), row.error);
    }
    EXPECT_EQ(set("closeAction", "quit"), not_stored) << row.why;
    EXPECT_EQ(get("closeAction"), "ask") << row.why << ": reads never fail";
    // symlink_status also counts a pipe or a folder. If something occupies the file's place, it
    // must not have been replaced by a regular file.
    if (fs::exists(fs::symlink_status(settings_file()))) {
      EXPECT_FALSE(fs::is_regular_file(settings_file())) << row.why << ": left as it was";
    }
  }
}

// How the session runs an entry's Exec: the field-code escape "%%" is one "%", the rest is split by the shell's
// quoting rules.
std::vector<std::string> session_argv(const fs::path& entry) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  // An entry that cannot be loaded, or that has no Exec, gives an empty vector. That never equals
  // an expected command line.
  if (!g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) return {};
  // g_key_file_get_string undoes the key file's own escapes, such as \s, \n, \t and \\, before the
  // field codes are looked at.
  g_autofree gchar* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
  if (exec == nullptr) return {};
  std::string line;
  // Copies each character but skips the second of a "%%" pair, so "100%%" becomes "100%". Other
  // field codes pass through unchanged.
  for (const char* c = exec; *c != '\0'; ++c) {
    line += *c;
    if (c[0] == '%' && c[1] == '%') ++c;
  }
  g_auto(GStrv) argv = nullptr;
  // Splits by shell quoting rules without expanding $ or backticks. Unbalanced quotes make it
  // fail, which gives an empty vector.
  if (!g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) return {};
  return {argv, argv + g_strv_length(argv)};
}

TEST_F(Einstellungen, AutostartRoundTrip) {
  // Turning autostart off while it is already off must succeed without creating the autostart
  // folder or an entry.
  EXPECT_EQ(get("autostart"), false);
  EXPECT_EQ(set("autostart", false), stored) << "switching off what is off";
  EXPECT_EQ(set("autostart", true), stored);
  EXPECT_EQ(get("autostart"), true);
  // The path with a space comes back as a single argument, followed by the flag.
  EXPECT_EQ(session_argv(entry_file()), (std::vector<std::string>{"/opt/velda korrin/veldakorrin", "--autostart"}));
  EXPECT_EQ(einstellungen::autostart_command(orte).value(), "\"/opt/velda korrin/veldakorrin\" --autostart");
  EXPECT_EQ(set("autostart", true), stored) << "switching on what is on";
  EXPECT_EQ(set("autostart", false), stored);
  EXPECT_EQ(get("autostart"), false);
  // Turning it off deletes the entry, and the write leaves no temporary file in the autostart
  // folder.
  EXPECT_FALSE(fs::exists(entry_file()));
  EXPECT_TRUE(fs::is_empty(orte.autostart_dir)) << "no temporary file left behind";
}

TEST_F(Einstellungen, AutostartFollowsTheExecutable) {
  EXPECT_EQ(set("autostart", true), stored);
  orte.executable = "/usr/local/bin/veldakorrin";
  // An entry counts as on only if its command starts the current executable. After a move, the old
  // entry reads as off until it is written again.
  EXPECT_EQ(get("autostart"), false) << "an entry of the program in its old folder";
  EXPECT_EQ(set("autostart", true), stored);
  EXPECT_EQ(get("autostart"), true);

  // With no executable known, the entry cannot be checked or written. Turning autostart off still
  // works and removes the entry.
  orte.executable = std::nullopt;
  EXPECT_EQ(get("autostart"), false) << "no executable known";
  EXPECT_EQ(set("autostart", true), not_stored);
  EXPECT_EQ(einstellungen::autostart_command(orte).error(), "exe");
  EXPECT_EQ(set("autostart", false), stored);
  EXPECT_FALSE(fs::exists(entry_file()));
}

// The session's launcher (GIO) refuses an entry whose program path holds "%"; such a path starts through env. One
// that also holds "=" cannot start that way and is refused before anything is written.
TEST_F(Einstellungen, AutostartFromAFolderWhoseNameHoldsAPercentSign) {
  orte.executable = "/opt/100% velda/veldakorrin";
  EXPECT_EQ(set("autostart", true), stored);
  EXPECT_EQ(get("autostart"), true);
  // g_desktop_app_info_new_from_filename returns null for an entry GIO will not launch.
  g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(entry_file().c_str());
  EXPECT_NE(info, nullptr) << "GIO refuses the entry";

  // The path holds both "=" and "%". Reading reports off, and writing is refused with the "exe"
  // error.
  orte.executable = "/opt/a=b%/veldakorrin";
  EXPECT_EQ(get("autostart"), false);
  EXPECT_EQ(set("autostart", true), not_stored);
  EXPECT_EQ(einstellungen::autostart_command(orte).error(), "exe");
}

TEST_F(Einstellungen, AutostartEntriesThatCountAsOff) {
  // The quoted command the fixture's executable is written with. The rows vary everything around
  // it.
  const std::string exec = "Exec=\"/opt/velda korrin/veldakorrin\" --autostart\n";
  const struct {
    std::string text, why;
    bool on;
  } rows[] = {
      {"[Desktop Entry]\nType=Application\n" + exec, "a right entry written by hand", true},
      {"[Desktop Entry]\nHidden=false\n" + exec, "not hidden", true},
      {"[Desktop Entry]\nHidden=true\n" + exec, "hidden", false},
      {"[Desktop Entry]\n" + exec + "[Desktop Entry\n", "does not parse", false},
      {"[Desktop Entry]\nType=Application\n", "no Exec", false},
      {"[Other Group]\n" + exec, "no desktop entry group", false},
      {"[Desktop Entry]\nExec=/opt/velda korrin/veldakorrin --autostart\n", "unquoted", false},
      {"[Desktop Entry]\nExec=\"/opt/velda korrin/veldakorrin\"\n", "without --autostart", false},
  };
  for (const auto& row : rows) {
    write_bytes(entry_file(), row.text);
    EXPECT_EQ(get("autostart"), row.on) << row.why;
  }

  // A plain path is written bare now; the quoted form that earlier versions wrote still starts the program.
  orte.executable = "/opt/veldakorrin/veldakorrin";
  const struct {
    std::string exec;
    bool on;
  } plain[] = {
      {"/opt/veldakorrin/veldakorrin --autostart", true},
      {"\"/opt/veldakorrin/veldakorrin\" --autostart", true},
      {"\"/opt/veldakorrin/other\" --autostart", false},
      {"\"/opt/veldakorrin/veldakorrin\"", false},
  };
  for (const auto& row : plain) {
    write_bytes(entry_file(), "[Desktop Entry]\nExec=" + row.exec + "\n");
    EXPECT_EQ(get("autostart"), row.on) << row.exec;
  }
  // A folder in the entry's place reads as off. Both turning on and turning off fail, because
  // neither replaces or removes a folder.
  fs::remove(entry_file());
  fs::create_directories(entry_file());
  EXPECT_EQ(get("autostart"), false) << "a folder in the entry's place";
  EXPECT_EQ(set("autostart", true), not_stored);
  EXPECT_EQ(set("autostart", false), not_stored);
}

TEST_F(Einstellungen, AutostartPathsRoundTrip) {
  // Each path holds characters that need quoting or escaping in a desktop entry: quotes, $,
  // backticks, a backslash, field-code percent signs, a tab, "=", ";", "#" and a newline.
  const std::string paths[] = {
      "/opt/velda korrin/veldakorrin",  "/opt/it's \"here\"/veldakorrin", "/home/u/$HOME/veldakorrin",
      "/opt/`id`/veldakorrin",          "/opt/back\\slash/veldakorrin",   "/opt/100%/veldakorrin",
      "/opt/%u %f/veldakorrin",         "/opt/ümlaut\t=;#/veldakorrin",   "/opt/new\nline/veldakorrin",
  };
  for (const auto& path : paths) {
    orte.executable = path;
    EXPECT_EQ(set("autostart", true), stored) << path;
    EXPECT_EQ(get("autostart"), true) << path;
    // GIO refuses a program path that holds "%": such a path is started through env.
    const auto expected = path.find('%') != std::string::npos
                              ? std::vector<std::string>{"/usr/bin/env", path, "--autostart"}
                              : std::vector<std::string>{path, "--autostart"};
    EXPECT_EQ(session_argv(entry_file()), expected) << path;
  }
  // A path that is not UTF-8 cannot be written into a desktop entry. The refusal leaves no entry
  // behind that would read as on.
  orte.executable = "/opt/\xFF/veldakorrin";
  EXPECT_EQ(set("autostart", true), not_stored) << "a desktop entry holds UTF-8 only";
  EXPECT_EQ(get("autostart"), false);

  // A file is placed beside the real autostart folder and then used as the autostart folder, so
  // creating the entry must fail.
  write_bytes(orte.autostart_dir + "-file", "x");
  orte.autostart_dir += "-file";
  orte.executable = "/opt/veldakorrin";
  EXPECT_EQ(set("autostart", true), not_stored) << "the autostart folder's place holds a file";
}

TEST(EinstellungenStart, StartedByAutostart) {
  // Only an argument exactly equal to --autostart counts, at index 1 or after another argument. A
  // value suffix, other case or a leading space does not count.
  const struct {
    std::vector<std::string> args;
    bool autostart;
  } rows[] = {
      {{"/usr/bin/veldakorrin", "--autostart"}, true},
      {{"/usr/bin/veldakorrin", "veldakorrin://oauth/callback", "--autostart"}, true},
      {{"/usr/bin/veldakorrin"}, false},
      {{"/usr/bin/veldakorrin", "--autostart=1"}, false},
      {{"/usr/bin/veldakorrin", "--Autostart"}, false},
      {{"/usr/bin/veldakorrin", " --autostart"}, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(einstellungen::started_by_autostart(row.args), row.autostart) << ::testing::PrintToString(row.args);
  }
  // The shell settings in this order. The environment test in the window tests hands the same list
  // to the page.
  EXPECT_EQ(einstellungen::known_setting_keys(), (std::vector<std::string>{"closeAction", "autostart"}));
}

}  // namespace
}  // namespace vk
