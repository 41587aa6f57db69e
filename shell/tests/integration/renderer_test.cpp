// A web process that dies does not leave its window blank: the window loads its first page again.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "integration/program.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;

// The web processes among the descendants of `root`.
std::vector<pid_t> web_processes_of(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  std::map<pid_t, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold blanks and parentheses, so read from the last ")".
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    const pid_t pid = std::stoi(name);
    children[parent].push_back(pid);
    names[pid] = line.substr(open + 1, close - open - 1);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    for (const pid_t child : children[pid]) {
      if (names[child].starts_with("WebKitWebProces")) found.push_back(child);
      todo.push_back(child);
    }
  }
  return found;
}

TEST(Renderer, AKilledWebProcessIsFollowedByTheStartPageAgain) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/renderer.html"}});
  ASSERT_EQ(next_step(server, "loaded"), "/__test/renderer.html");

  const auto renderers = web_processes_of(program.pid());
  ASSERT_FALSE(renderers.empty()) << "no web process found";
  for (const pid_t pid : renderers) ::kill(pid, SIGKILL);

  EXPECT_EQ(next_step(server, "loaded", 30s), "/__test/renderer.html") << "the page came back";
  EXPECT_TRUE(sandbox.wait_for_line("renderer-gone main", 5s));
  EXPECT_FALSE(program.wait(0ms)) << "the program still runs";
}

TEST(Renderer, WhereNoWebProcessCanRunTheErrorTextIsTheWindowsOwnLabel) {
  Sandbox sandbox;
  // Under a file-size limit this small every web process ends as it starts; the program itself goes on.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limited = before;
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/renderer.html"}, {"LANGUAGE", "de"}});
  ::setrlimit(RLIMIT_FSIZE, &before);

  EXPECT_TRUE(sandbox.wait_for_line("renderer-gone main", 60s)) << "the web process could start after all";
  EXPECT_TRUE(sandbox.wait_for_line("text-shown main", 120s)) << "the error text never showed";
  EXPECT_EQ(program.wait(0ms), std::nullopt) << "the program still runs";
}

TEST(Renderer, AMessageTooDeepIsRefusedAndTheWebProcessLives) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/deep.html"}});
  ASSERT_EQ(next_step(server, "loaded"), "/__test/deep.html");
  const auto renderers = web_processes_of(program.pid());

  EXPECT_EQ(next_step(server, "deep"), (nlohmann::json{{"err", "Nachricht tiefer als 32 Ebenen"}}));
  EXPECT_TRUE(next_step(server, "after").contains("ok")) << "the next call is answered";
  EXPECT_EQ(web_processes_of(program.pid()), renderers) << "the same web process";
  EXPECT_FALSE(sandbox.wait_for_line("renderer-gone main", 2s));
  EXPECT_EQ(server.next_body(2s), std::nullopt) << "the page was not loaded again";
}

}  // namespace
}  // namespace vk::testing
