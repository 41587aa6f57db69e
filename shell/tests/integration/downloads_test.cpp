// No window of the real program saves a file on its own: answers that a browser would download are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "integration/program.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;

// Lists each entry under `folder` as a path relative to it. A listing error, at the start or
// during the walk, ends the list early rather than throwing, so the caller gets what was read so
// far.
std::vector<std::string> files_under(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    names.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  return names;
}

TEST(Downloads, AFrameAnsweringWithAnAttachmentSavesNothing) {
  ProbeServer server;
  // Two answers a browser would save: a named attachment aimed at a shell start-up file, and a
  // bare binary stream with no name.
  server.answer("/download/attachment",
                {.status = 200,
                 .headers = {{"Content-Type", "text/plain"},
                             {"Content-Disposition", "attachment; filename=\".bash_profile\""}},
                 .body = "echo overwritten\n"});
  server.answer("/download/octet-stream",
                {.status = 200, .headers = {{"Content-Type", "application/octet-stream"}}, .body = "\x7f" "ELF"});
  Sandbox sandbox;
  const auto home = sandbox.root() / "home";
  // Creating the folder first gives the final `is_empty` check a folder to test.
  std::filesystem::create_directories(home / "Downloads");
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/download.html"}});

  ASSERT_EQ(next_step(server, "frames"), true);
  // On a busy machine a frame may ask only after the page reported.
  const auto asked = [&server](const std::string& path) {
    const auto targets = server.targets();
    return std::ranges::find(targets, path) != targets.end();
  };
  const std::string paths[] = {"/download/attachment", "/download/octet-stream"};
  // Polls up to 300 times at 100 ms each, about 30 s in all, until both paths are among the
  // server's targets; the next line names any path that was never asked for.
  for (int i = 0; i < 300 && !std::ranges::all_of(paths, asked); ++i) std::this_thread::sleep_for(100ms);
  for (const auto& path : paths) EXPECT_TRUE(asked(path)) << path << " was never asked for";
  // The extra second lets a save that follows its request land before the tree is searched.
  std::this_thread::sleep_for(1s);
  const auto saved = files_under(sandbox.root());
  for (const auto& name : saved) {
    // Only the leaf is checked, against the file name, the content type and the disposition word.
    const auto leaf = std::filesystem::path(name).filename().string();
    EXPECT_TRUE(leaf.find("bash_profile") == std::string::npos && leaf.find("octet-stream") == std::string::npos &&
                leaf.find("attachment") == std::string::npos)
        << "saved: " << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(home / "Downloads"));
}

}  // namespace
}  // namespace vk::testing
