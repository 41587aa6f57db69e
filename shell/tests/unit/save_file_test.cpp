// The save command: the proposed name, the member's answer in the dialog, and what ends up on disk.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bridge/save_file.h"
#include "fakes/page.h"
#include "fenster/fenster.h"
#include "rahmen/replace_file.h"

namespace vk {
namespace {

using fakes::send_command;
using nlohmann::json;
using Kind = rahmen::SaveChoice::Kind;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Binary mode returns line ends byte for byte. A file that cannot be opened yields an empty
// string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Slash, colon, backslash and NUL are dropped, and what remains is cut to 120 characters; an empty
// result becomes the fallback name. For example, 30 slashes plus 130 x's give 120 x's, because the
// slashes are gone before counting.
TEST(SaveFileName, DropsSeparatorsAndNulKeepsTheRestAndCountsWhatIsKept) {
  using namespace std::string_literals;
  const struct {
    std::string name, expected;
    const char* why;
  } rows[] = {
      {"veldakorrin-12.pgn", "veldakorrin-12.pgn", "an ordinary name"},
      {"//::\\\\/", "veldaKorrin.txt", "only separators"},
      {"", "veldaKorrin.txt", "empty"},
      {"a/b:c\\d"s + '\0' + "e.pgn", "abcde.pgn", "each separator and NUL dropped"},
      {repeat("x", 200), repeat("x", 120), "cut to 120 characters"},
      {repeat("/", 30) + repeat("x", 130), repeat("x", 120), "dropped characters do not count"},
      {repeat("\xC3\xA4", 130), repeat("\xC3\xA4", 120), "characters, not bytes"},
      {"was?*<>|.pgn", "was?*<>|.pgn", "the dialog decides about the rest"},
      {"  Partie\t1 ", "  Partie\t1 ", "no trimming"},
      {"..", "..", "a name, not a path: the member still picks the place"},
  };
  for (const auto& row : rows) EXPECT_EQ(bridge::clean_file_name(row.name), row.expected) << row.why;
}

struct SaveFile : ::testing::Test {
  // save_file is sent to "main", so every test needs that window built first.
  void SetUp() override { ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt)); }

  fakes::Answer save(const std::string& name, const std::string& text) {
    return send_command(t, "main", "save_file", {{"name", name}, {"text", text}});
  }
  // The fake dialog answers every later save with this path as a local file.
  void choose(const std::filesystem::path& path) { t.dialogs.answer = {Kind::local_file, path.string()}; }

  fakes::TestApp t;
};

// The text mixes CRLF and LF line ends with multibyte characters, so any conversion on the way
// shows up as a byte difference.
TEST_F(SaveFile, WritesTheTextWholeWhereTheMemberChose) {
  const auto path = t.scratch.path / "veldakorrin-12.pgn";
  const std::string pgn = "[Event \"Fernschach\"]\r\n\r\n1. e4 e5 \xE2\x80\x93 \xC3\xA4\n";
  choose(path);
  EXPECT_EQ(save("veldakorrin-12.pgn", pgn).ok, json(true));
  EXPECT_EQ(read_file(path), pgn) << "UTF-8 bytes as given: no byte-order mark, line ends unchanged";
  ASSERT_EQ(t.dialogs.proposed, std::vector<std::string>{"veldakorrin-12.pgn"});
  // threads records the thread each dialog opened on; entry 0 belongs to the single save above.
  EXPECT_EQ(t.dialogs.threads.at(0), std::this_thread::get_id()) << "the dialog opens on the main thread";
}

// A cancelled dialog still records the proposed name. "../../etc/passwd" keeps its dots because
// only separators go, and "::" leaves nothing, so it gets the fallback.
TEST_F(SaveFile, ProposesTheCleanedName) {
  t.dialogs.answer = {Kind::cancelled, ""};
  (void)save("../../etc/passwd", "x");
  (void)save("::", "x");
  EXPECT_EQ(t.dialogs.proposed, (std::vector<std::string>{"....etcpasswd", "veldaKorrin.txt"}));
}

// The old content is longer than the new, so any leftover tail would show. An empty text must
// still leave the file in place, at size zero.
TEST_F(SaveFile, ReplacesAnExistingFileAndWritesAnEmptyText) {
  const auto path = t.scratch.path / "alt.pgn";
  std::ofstream(path) << "a much longer old content";
  choose(path);
  EXPECT_EQ(save("alt.pgn", "neu").ok, json(true));
  EXPECT_EQ(read_file(path), "neu");
  EXPECT_EQ(save("alt.pgn", "").ok, json(true));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(SaveFile, AFailedWriteKeepsTheOldFile) {
  const auto path = t.scratch.path / "alt.pgn";
  std::ofstream(path) << "1. e4 e5";
  choose(path);
  // A file-size limit stands in for a full disk: the write fails part-way.
  struct rlimit before {};
  // The limit is lowered and SIGXFSZ ignored only around the save, so the write fails with an
  // error instead of the signal ending the test process. Both are restored before any EXPECT runs.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // 64 KiB against a 1 KiB limit makes sure the write stops part-way.
  const auto answer = save("alt.pgn", std::string(64 * 1024, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(answer.error, "write");
  EXPECT_EQ(read_file(path), "1. e4 e5");
  // The folder must hold only the old file, so nothing written beside it during the failed save
  // may remain.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(t.scratch.path)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"alt.pgn"}) << "no temporary file stays behind";
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Sorting makes the comparison independent of the order the directory is iterated in.
  std::ranges::sort(names);
  return names;
}

// The shell's own start-up handling of the file-size limit, in a process of its own: without it the limit's signal
// ends the process in the middle of the write.
TEST(SaveFileSizeLimit, ASaveOverTheLimitAnswersWriteKeepsTheOldFileAndTheProcessLives) {
  // Runs in a forked child, so the lowered limit and the signal setting made by the shell's own
  // routine cannot reach the test runner. The child reports only through its exit code.
  fakes::ScratchDir folder;
  const auto path = folder.path / "alt.pgn";
  std::ofstream(path) << "1. e4 e5";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Nothing but this routine deals with SIGXFSZ in the child. A write past the limit would
    // otherwise end the child by signal, which the parent checks with WIFSIGNALED.
    rahmen::ignore_file_size_signal();
    struct rlimit limited {};
    ::getrlimit(RLIMIT_FSIZE, &limited);
    limited.rlim_cur = 64 * 1024;
    // _exit leaves without running the exit handlers and static destructors inherited from the
    // parent.
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) ::_exit(3);
    // The lambda scopes TestApp, so it is destroyed before _exit, and maps each outcome to its own
    // exit code.
    const int code = [&] {
      fakes::TestApp t;
      if (!fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt)) return 4;
      t.dialogs.answer = {Kind::local_file, path.string()};
      const auto answer =
          send_command(t, "main", "save_file", {{"name", "alt.pgn"}, {"text", std::string(256 * 1024, 'x')}});
      return answer.error == "write" ? 0 : 2;
    }();
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Checked before the exit status, since a process ended by a signal has none.
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the answer was not \"write\"; 3, 4: the child could not set up";
  EXPECT_EQ(read_file(path), "1. e4 e5");
  EXPECT_EQ(names_in(folder.path), std::vector<std::string>{"alt.pgn"}) << "no temporary file stays behind";
}

// echt.pgn is reached through a relative link, and through kette.pgn, a link to that link. The
// save must write the final file and leave both links as links.
TEST_F(SaveFile, ALinkIsFollowedToTheFileItPointsTo) {
  const auto target = t.scratch.path / "partien" / "echt.pgn";
  std::filesystem::create_directory(target.parent_path());
  std::ofstream(target) << "alt";
  const auto link = t.scratch.path / "link.pgn";
  std::filesystem::create_symlink("partien/echt.pgn", link);
  const auto chain = t.scratch.path / "kette.pgn";
  std::filesystem::create_symlink(link, chain);

  choose(link);
  EXPECT_EQ(save("link.pgn", "neu").ok, json(true));
  EXPECT_EQ(read_file(target), "neu");
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
  // No other file may appear in the target's folder.
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"echt.pgn"});

  choose(chain);
  EXPECT_EQ(save("kette.pgn", "noch neuer").ok, json(true));
  EXPECT_EQ(read_file(target), "noch neuer") << "a link to a link";
  EXPECT_TRUE(std::filesystem::is_symlink(chain));
}

// Three links that lead nowhere writable: one to a missing file, one to itself, and one into a
// folder set read-only with mode 0555.
TEST_F(SaveFile, ALinkThatLeadsNowhereWritableAnswersWrite) {
  const auto locked = t.scratch.path / "gesperrt";
  std::filesystem::create_directory(locked);
  std::ofstream(locked / "datei.pgn") << "alt";
  std::filesystem::permissions(locked, std::filesystem::perms(0555));
  std::filesystem::create_symlink(locked / "datei.pgn", t.scratch.path / "gesperrt.pgn");
  std::filesystem::create_symlink(t.scratch.path / "fehlt.pgn", t.scratch.path / "haengt.pgn");
  std::filesystem::create_symlink("schleife.pgn", t.scratch.path / "schleife.pgn");
  // root ignores the folder's mode, so the read-only row would succeed and is skipped below.
  const bool privileged = ::geteuid() == 0;

  const struct {
    const char* link;
    const char* why;
  } rows[] = {
      {"haengt.pgn", "a dangling link"},
      {"schleife.pgn", "a link to itself"},
      {"gesperrt.pgn", "a link into a folder that cannot be written"},
  };
  for (const auto& row : rows) {
    if (privileged && std::string_view(row.link) == "gesperrt.pgn") continue;  // root writes anywhere
    choose(t.scratch.path / row.link);
    EXPECT_EQ(save(row.link, "neu").error, "write") << row.why;
    EXPECT_TRUE(std::filesystem::is_symlink(t.scratch.path / row.link)) << row.why << ": the link stays";
  }
  // Saving through the dangling link must not create the file it points to.
  EXPECT_FALSE(std::filesystem::exists(t.scratch.path / "fehlt.pgn")) << "nothing created where a link dangles";
  EXPECT_EQ(read_file(locked / "datei.pgn"), "alt");
  // Write permission is given back so the scratch folder can be removed afterwards.
  std::filesystem::permissions(locked, std::filesystem::perms(0755));
}

// With umask 022 set only around the first save, the new file must come out 0644. A file that
// already had 0600 keeps 0600 after being replaced.
TEST_F(SaveFile, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirMode) {
  const auto fresh = t.scratch.path / "neu.pgn";
  choose(fresh);
  const mode_t mask = ::umask(022);
  EXPECT_EQ(save("neu.pgn", "x").ok, json(true));
  ::umask(mask);
  EXPECT_EQ(std::filesystem::status(fresh).permissions(), std::filesystem::perms(0644));

  const auto kept = t.scratch.path / "privat.pgn";
  std::ofstream(kept) << "alt";
  std::filesystem::permissions(kept, std::filesystem::perms(0600));
  choose(kept);
  EXPECT_EQ(save("privat.pgn", "neu").ok, json(true));
  EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms(0600));
}

// Cancelling answers ok false, not an error, and the scratch folder stays empty.
TEST_F(SaveFile, CancelAnswersFalseAndWritesNothing) {
  t.dialogs.answer = {Kind::cancelled, ""};
  EXPECT_EQ(save("partie.pgn", "1. e4").ok, json(false));
  EXPECT_TRUE(std::filesystem::is_empty(t.scratch.path));
}

// "path" means the dialog gave no usable local path; "write" means a path was given but could not
// be written as a regular file. /dev/full accepts opens but fails writes.
TEST_F(SaveFile, RefusesPlacesThatAreNoFileAndFilesThatCannotBeWritten) {
  const struct {
    rahmen::SaveChoice choice;
    std::string error;
    const char* why;
  } rows[] = {
      {{Kind::elsewhere, ""}, "path", "a remote place"},
      {{Kind::local_file, ""}, "path", "no path at all"},
      {{Kind::local_file, (t.scratch.path / "fehlt" / "x.pgn").string()}, "write", "a folder that is not there"},
      {{Kind::local_file, t.scratch.path.string()}, "write", "a folder, not a file"},
      {{Kind::local_file, "/dev/full"}, "write", "a device, not a file"},
  };
  for (const auto& row : rows) {
    t.dialogs.answer = row.choice;
    EXPECT_EQ(save("x.pgn", "1. e4 e5").error, row.error) << row.why;
  }
}

// Key errors name the key and the command, and come before any dialog, so nothing is proposed.
TEST_F(SaveFile, ArgumentsAreTakenByKeyBeforeAnyDialog) {
  const auto missing = send_command(t, "main", "save_file", {{"text", "x"}});
  ASSERT_TRUE(missing.error);
  EXPECT_NE(missing.error->find("`name`"), std::string::npos) << *missing.error;
  EXPECT_NE(missing.error->find("save_file"), std::string::npos) << *missing.error;
  const auto mistyped = send_command(t, "main", "save_file", {{"name", "x"}, {"text", 3}});
  ASSERT_TRUE(mistyped.error);
  EXPECT_NE(mistyped.error->find("`text`"), std::string::npos) << *mistyped.error;
  EXPECT_TRUE(t.dialogs.proposed.empty());
}

}  // namespace
}  // namespace vk
