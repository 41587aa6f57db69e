// The game page follows the window in the real program: anna opens a game in the window of 1100 px, where the board
// and the side column stand side by side; dragged narrower to 390 px the side column stands below the board and the
// page does not scroll sideways; dragged wide again the columns stand side by side again. An observer put into the
// program's pages (pages/layout_observer.js) opens the game and reports the columns; the test resizes the window
// through the X server in the steps of a member dragging its edge.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "integration/keyring.h"
#include "integration/program.h"
#include "integration/standin.h"
#include "integration/x11_windows.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Drags the window's edge from one width to another, 20 px at a time at the pace of a hand.
bool drag_width(unsigned long window, int from, int to) {
  const int step = from > to ? -20 : 20;
  for (int width = from + step; step < 0 ? width > to : width < to; width += step) {
    if (!resize_window(window, width, 820)) return false;
    std::this_thread::sleep_for(15ms);
  }
  return resize_window(window, to, 820);
}

TEST(Layout, AGameFollowsItsWindowNarrowedTo390PxAndWidenedAgain) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  ASSERT_EQ(standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})").status, 200);
  Sandbox sandbox;
  Program program(sandbox, {},
                  {{"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()},
                   {"VK_TEST_START_PATH", "/__test/livestart.html?then=/"},
                   {"VK_TEST_INIT_SCRIPT", std::string(VK_SOURCE_DIR) + "/shell/tests/pages/layout_observer.js"}});
  std::size_t reports = 0;
  const auto next = [&](const std::string& step) {
    const auto report = next_report(standin, program, reports++, 90s);
    EXPECT_TRUE(report) << "no report " << step << "; " << run_state(program) << "\n" << tail(standin.log(), 25);
    if (!report) return json();
    EXPECT_EQ(report->first, step) << report->second.dump();
    return report->second;
  };
  const auto stacked = [](const json& c) { return c["side"]["top"].get<int>() >= c["board"]["bottom"].get<int>(); };

  const json wide = next("wide");
  ASSERT_TRUE(wide.is_object());
  EXPECT_FALSE(stacked(wide)) << "side by side at 1100 px: " << wide.dump();
  const auto window = wait_for_window("veldaKorrin", 10s);
  ASSERT_TRUE(window) << "no main window";
  ASSERT_EQ(window->width, wide["width"].get<int>()) << "the page fills the window";

  ASSERT_TRUE(drag_width(window->id, window->width, 390));
  const json narrow = next("narrow");
  ASSERT_TRUE(narrow.is_object());
  EXPECT_EQ(narrow["width"], 390);
  EXPECT_TRUE(stacked(narrow)) << "the side column stands below the board at 390 px: " << narrow.dump();
  EXPECT_LE(narrow["side"]["right"].get<int>(), 390) << narrow.dump();
  EXPECT_EQ(narrow["scrollWidth"], 390) << "the page does not scroll sideways: " << narrow.dump();

  ASSERT_TRUE(drag_width(window->id, 390, 1100));
  const json again = next("wide");
  ASSERT_TRUE(again.is_object());
  EXPECT_FALSE(stacked(again)) << "side by side again at 1100 px: " << again.dump();
  EXPECT_EQ(again["board"], wide["board"]) << "the board has its first size again";
}

}  // namespace
}  // namespace vk::testing
