// The save command: the proposed name, the member's answer in the dialog, and what ends up on disk.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bridge/save_file.h"
#include "fakes/page.h"
#include "fenster/fenster.h"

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

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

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
  void SetUp() override { ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt)); }

  fakes::Answer save(const std::string& name, const std::string& text) {
    return send_command(t, "main", "save_file", {{"name", name}, {"text", text}});
  }
  void choose(const std::filesystem::path& path) { t.dialogs.answer = {Kind::local_file, path.string()}; }

  fakes::TestApp t;
};

TEST_F(SaveFile, WritesTheTextWholeWhereTheMemberChose) {
  const auto path = t.scratch.path / "veldakorrin-12.pgn";
  const std::string pgn = "[Event \"Fernschach\"]\r\n\r\n1. e4 e5 \xE2\x80\x93 \xC3\xA4\n";
  choose(path);
  EXPECT_EQ(save("veldakorrin-12.pgn", pgn).ok, json(true));
  EXPECT_EQ(read_file(path), pgn) << "UTF-8 bytes as given: no byte-order mark, line ends unchanged";
  ASSERT_EQ(t.dialogs.proposed, std::vector<std::string>{"veldakorrin-12.pgn"});
  EXPECT_EQ(t.dialogs.threads.at(0), std::this_thread::get_id()) << "the dialog opens on the main thread";
}

TEST_F(SaveFile, ProposesTheCleanedName) {
  t.dialogs.answer = {Kind::cancelled, ""};
  (void)save("../../etc/passwd", "x");
  (void)save("::", "x");
  EXPECT_EQ(t.dialogs.proposed, (std::vector<std::string>{"....etcpasswd", "veldaKorrin.txt"}));
}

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
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto answer = save("alt.pgn", std::string(64 * 1024, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(answer.error, "write");
  EXPECT_EQ(read_file(path), "1. e4 e5");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(t.scratch.path)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"alt.pgn"}) << "no temporary file stays behind";
}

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

TEST_F(SaveFile, CancelAnswersFalseAndWritesNothing) {
  t.dialogs.answer = {Kind::cancelled, ""};
  EXPECT_EQ(save("partie.pgn", "1. e4").ok, json(false));
  EXPECT_TRUE(std::filesystem::is_empty(t.scratch.path));
}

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
