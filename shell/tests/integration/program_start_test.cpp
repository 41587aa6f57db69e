// The real program under Xvfb and a private D-Bus session.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "integration/program.h"
#include "kern/asset_table.h"
#include "rahmen/rendering.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;

std::size_t count_lines(const Sandbox& sandbox, const std::string& line) {
  const auto lines = sandbox.probe_lines();
  return static_cast<std::size_t>(std::ranges::count(lines, line));
}

TEST(Startup, FirstModuleSeesFrozenEnvironmentThatFramesDoNotGet) {
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/env.html"}});

  const auto body = server.next_body(60s);
  ASSERT_TRUE(body) << "the probe page reported nothing";
  const auto report = nlohmann::json::parse(*body);

  const std::string origin = VK_TEST_APP_ORIGIN;
  const std::string commit(kern::packed_webapp_commit.substr(0, 7));
  const std::string golden =
      R"({"apiBase":")" + origin + R"(","clientId":"veldakorrin-desktop","redirectUri":"veldakorrin://oauth/callback",)"
      R"("website":")" + std::string(VK_TEST_WEBSITE_ORIGIN) + R"(","appUrl":")" + origin +
      R"(","appVersion":")" + ("linux-0.8.4-" + commit).substr(0, 16) + R"(","webappCommit":")" + commit +
      R"(","env":"live","zahlung":false,"authBrowser":null,"apple":false,"windowRole":"main","windowKey":null,)"
      R"("shellName":"veldaKorrin","shellVersion":"0.8.4","shellSettings":["closeAction","autostart"],)"
      R"("closeRequest":true})";
  EXPECT_EQ(report["environment"], golden);
  EXPECT_EQ(report["writable"], false);
  EXPECT_EQ(report["configurable"], false);
  EXPECT_EQ(report["frozen"], true);
  EXPECT_EQ(report["bridge"], "object");
  EXPECT_EQ(report["framesWithEnvironment"], 0) << "frames must not get the environment";
  EXPECT_EQ(report["framesWithBridge"], 0) << "frames must not get the bridge";
  EXPECT_EQ(report["inlineScriptRan"], false) << "the policy must refuse inline scripts";
}

// Where no GPU can draw, the program's own process loads no software rasteriser, once the page runs: the web
// process draws, and only it has them.
TEST(Startup, NoSoftwareRasteriserInTheProgramWhereNoGpuDraws) {
  if (!rahmen::draws_in_software(rahmen::graphics_facts())) GTEST_SKIP() << "a GPU draws on this machine";
  ProbeServer server;
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/env.html"}});
  ASSERT_TRUE(server.next_body(60s)) << "the probe page reported nothing";

  std::ifstream maps("/proc/" + std::to_string(program.pid()) + "/maps");
  ASSERT_TRUE(maps) << "no memory map of the program";
  std::set<std::string> loaded;
  for (std::string line; std::getline(maps, line);) {
    for (const char* library : {"swrast_dri", "libLLVM", "libEGL_mesa", "libgallium", "libGLX_mesa"}) {
      if (line.find(library) != std::string::npos) loaded.insert(library);
    }
  }
  EXPECT_EQ(loaded, std::set<std::string>{});
}

TEST(Startup, StartUrlReachesTheIntakeOnceDuringSetup) {
  Sandbox sandbox;
  const std::string url = "veldakorrin://oauth/callback?code=start&state=s";
  Program program(sandbox, {url});
  ASSERT_TRUE(sandbox.wait_for_line("ready", 60s));
  const auto lines = sandbox.probe_lines();
  const auto intake = std::ranges::find(lines, "intake " + url);
  ASSERT_NE(intake, lines.end());
  EXPECT_LT(intake, std::ranges::find(lines, "ready")) << "the start URL is handled during setup";
  EXPECT_EQ(count_lines(sandbox, "intake " + url), 1u);
}

TEST(Startup, SecondStartHandsItsUrlToTheFirstAndExits) {
  Sandbox sandbox;
  Program first(sandbox, {});
  ASSERT_TRUE(sandbox.wait_for_line("ready", 60s));

  const std::string url = "veldakorrin://oauth/callback?code=x";
  Program second(sandbox, {url});
  EXPECT_EQ(second.wait(20s), 0);
  ASSERT_TRUE(sandbox.wait_for_line("intake " + url, 10s));
  EXPECT_TRUE(sandbox.wait_for_line("main-forward", 10s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(count_lines(sandbox, "intake " + url), 1u) << "handed over exactly once";
  EXPECT_EQ(first.wait(0ms), std::nullopt) << "the first process keeps running";
}

TEST(Startup, SecondStartWithUrlAndAutostartHandsNothingOn) {
  Sandbox sandbox;
  Program first(sandbox, {});
  ASSERT_TRUE(sandbox.wait_for_line("ready", 60s));

  Program second(sandbox, {"veldakorrin://oauth/callback?code=x", "--autostart"});
  EXPECT_EQ(second.wait(20s), 0);
  ASSERT_TRUE(sandbox.wait_for_line("main-forward", 10s)) << "every second start brings the main window forward";
  EXPECT_FALSE(sandbox.wait_for_line("intake ", 500ms, /*prefix=*/true));
}

}  // namespace
}  // namespace vk::testing
