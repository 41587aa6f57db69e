// Which commit id the build hands the packer: the setting, else the checkout's commit, else none (the packer then
// names a digest of the files). The build's own script is run here against small repositories made for each test.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vk::main {
namespace {

namespace fs = std::filesystem;

const std::string script = std::string(VK_SOURCE_DIR) + "/shell/cmake/webapp_commit.cmake";

struct Outcome {
  bool ok = false;
  std::string out;
  std::string err;
};

class WebappCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/webapp-commit-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    temp = pattern;
    out = temp / "build" / "webapp_commit.txt";
    // Git without the machine's or the user's configuration, so that a signing or hook setting changes nothing.
    env = g_get_environ();
    env = g_environ_setenv(env, "HOME", temp.c_str(), TRUE);
    env = g_environ_setenv(env, "GIT_CONFIG_NOSYSTEM", "1", TRUE);
    env = g_environ_setenv(env, "GIT_CONFIG_GLOBAL", "/dev/null", TRUE);
    env = g_environ_unsetenv(env, "GIT_DIR");
    env = g_environ_unsetenv(env, "GIT_WORK_TREE");
  }
  void TearDown() override {
    g_strfreev(env);
    fs::remove_all(temp);
  }

  Outcome spawn(std::vector<std::string> words, const fs::path& dir) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    gchar* stdout_text = nullptr;
    gchar* stderr_text = nullptr;
    gint status = 0;
    Outcome run;
    run.ok = g_spawn_sync(dir.c_str(), argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &stdout_text, &stderr_text,
                          &status, nullptr) &&
             g_spawn_check_wait_status(status, nullptr);
    run.out = stdout_text != nullptr ? stdout_text : "";
    run.err = stderr_text != nullptr ? stderr_text : "";
    g_free(stdout_text);
    g_free(stderr_text);
    return run;
  }

  // A git command in `dir` that must succeed; its output without the line feed.
  std::string git(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {VK_GIT, "-c", "user.name=Test", "-c", "user.email=test@example.org"});
    const Outcome run = spawn(args, dir);
    EXPECT_TRUE(run.ok) << run.err;
    std::string text = run.out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // A repository at `dir` with one commit; returns its id.
  std::string repository(const fs::path& dir) {
    fs::create_directories(dir / "webapp");
    std::ofstream(dir / "webapp" / "index.html") << "<p>x</p>\n";
    git(dir, {"init", "-q"});
    return commit(dir);
  }

  std::string commit(const fs::path& dir) {
    git(dir, {"add", "-A"});
    git(dir, {"commit", "-q", "--allow-empty", "-m", "step"});
    return git(dir, {"rev-parse", "HEAD"});
  }

  // What the build's step writes for the project at `root` with the setting `given`.
  std::string choose(const fs::path& root, const std::string& given = "") {
    last = spawn({VK_CMAKE, "-DROOT=" + root.string(), "-DGIVEN=" + given, "-DGIT=" + std::string(VK_GIT),
                  "-DOUT=" + out.string(), "-P", script},
                 temp);
    EXPECT_TRUE(last.ok) << last.err;
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  bool have_git() const { return std::string(VK_GIT).size() > 0; }

  fs::path temp;
  fs::path out;
  gchar** env = nullptr;
  Outcome last;
};

TEST_F(WebappCommit, ACheckoutNamesItsCommitAndEveryNewOneWithoutAFreshConfigure) {
  if (!have_git()) GTEST_SKIP() << "no git on this machine";
  const fs::path root = temp / "projekt";
  const std::string first = repository(root);
  ASSERT_EQ(first.size(), 40u);
  EXPECT_EQ(choose(root), first + "\n");

  // Unchanged: the file is left alone, so nothing that depends on it is packed again.
  fs::last_write_time(out, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const auto old_time = fs::last_write_time(out);
  EXPECT_EQ(choose(root), first + "\n");
  EXPECT_EQ(fs::last_write_time(out), old_time) << "an unchanged id must not touch the file";

  // Uncommitted changes keep the commit the work rests on.
  std::ofstream(root / "webapp" / "index.html") << "<p>changed</p>\n";
  EXPECT_EQ(choose(root), first + "\n");

  const std::string second = commit(root);
  ASSERT_NE(second, first);
  EXPECT_EQ(choose(root), second + "\n") << "the next build names the new commit";
  EXPECT_NE(fs::last_write_time(out), old_time);
}

TEST_F(WebappCommit, AWorktreeNamesItsOwnCommit) {
  if (!have_git()) GTEST_SKIP() << "no git on this machine";
  const fs::path checkout = temp / "haupt";
  const std::string base = repository(checkout);
  const fs::path tree = temp / "zweig";
  git(checkout, {"worktree", "add", "-q", "-b", "zweig", tree.string()});
  ASSERT_TRUE(fs::is_regular_file(tree / ".git")) << "a worktree's .git is a file";
  std::ofstream(tree / "webapp" / "neu.js") << "export {};\n";
  const std::string own = commit(tree);
  EXPECT_EQ(choose(tree), own + "\n");
  EXPECT_EQ(choose(checkout), base + "\n");
}

TEST_F(WebappCommit, TheSettingWinsAndWithoutAnOwnCheckoutNoIdIsGiven) {
  const std::string setting = "0123456789abcdef0123456789abcdef01234567";
  const fs::path bare = temp / "quellen";  // unpacked from a tarball: no .git
  fs::create_directories(bare / "webapp");
  EXPECT_EQ(choose(bare), "\n");
  EXPECT_EQ(choose(bare, setting), setting + "\n");
  if (!have_git()) GTEST_SKIP() << "no git on this machine";

  const fs::path root = temp / "projekt";
  repository(root);
  EXPECT_EQ(choose(root, setting), setting + "\n") << "the setting wins over the checkout";

  // Sources unpacked inside some other repository do not take that repository's commit.
  const fs::path inner = root / "quellen";
  fs::create_directories(inner / "webapp");
  EXPECT_EQ(choose(inner), "\n");
}

TEST_F(WebappCommit, ARepositoryWithoutACommitGivesNoIdAndSaysSo) {
  if (!have_git()) GTEST_SKIP() << "no git on this machine";
  const fs::path root = temp / "leer";
  fs::create_directories(root / "webapp");
  git(root, {"init", "-q"});
  EXPECT_EQ(choose(root), "\n");
  EXPECT_NE(last.err.find("digest"), std::string::npos) << last.err;
}

}  // namespace
}  // namespace vk::main
