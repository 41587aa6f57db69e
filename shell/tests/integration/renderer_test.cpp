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

// The error text asks for a new start of the program; a second start while it shows loads the page afresh.
TEST(Renderer, ASecondStartAfterTheErrorTextShowsThePageAgain) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/renderer.html"}, {"LANGUAGE", "de"}});
  ASSERT_EQ(next_step(server, "loaded"), "/__test/renderer.html");

  // Within a minute the page is loaded again three times; the fourth end gives up.
  for (int end = 1; end <= 4; ++end) {
    const auto renderers = web_processes_of(program.pid());
    ASSERT_FALSE(renderers.empty()) << "no web process found before end " << end;
    for (const pid_t pid : renderers) ::kill(pid, SIGKILL);
    if (end < 4) {
      ASSERT_EQ(next_step(server, "loaded", 30s), "/__test/renderer.html") << "after end " << end;
    }
  }
  ASSERT_TRUE(sandbox.wait_for_line("text-shown main", 30s)) << "the error text never showed";
  EXPECT_EQ(server.next_body(500ms), std::nullopt) << "the page came back without a new start";

  Program second(sandbox, {});
  EXPECT_EQ(second.wait(20s), 0);
  EXPECT_EQ(next_step(server, "loaded", 30s), "/__test/renderer.html") << "the page did not come back";
  EXPECT_TRUE(sandbox.wait_for_line("page-restarted main", 5s));
  EXPECT_TRUE(sandbox.wait_for_line("main-forward", 5s));
  EXPECT_EQ(program.wait(0ms), std::nullopt) << "the program still runs";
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
