// A member plays in the real program with a real pointer and keyboard (the X test extension): anna signs in through
// the sign-in window, drags a piece on the game that answers at once and confirms, then types a move and confirms;
// the stand-in records each move once. With the service unreachable the third move waits on the device, and once the
// service answers again the page's reachability probe brings it out exactly once, without further input.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "integration/keyring.h"
#include "integration/program.h"
#include "integration/standin.h"
#include "integration/x11_input.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr int GAME = 4791;

// anna's move requests for the game as the stand-in recorded them: [halfmoveNumber, move, accepted].
json moves_of(Standin& standin) {
  const auto all = json::parse(standin.request("GET", "/__standin/moves").body, nullptr, false);
  json out = json::array();
  if (!all.is_object()) return out;
  for (const auto& m : all["moves"]) {
    if (m["gameId"] == GAME) out.push_back(json::array({m["halfmoveNumber"], m["move"], m["accepted"]}));
  }
  return out;
}

class Reports {
 public:
  explicit Reports(Standin& standin) : standin_(standin) {}
  // The next report of the probe page, which must be `step`; null (and a failure) when another or none came.
  json next(const std::string& step, std::chrono::milliseconds limit = 30s) {
    const auto line = standin_.wait_for_log("GET /__probe?", seen_, limit);
    if (!line) {
      ADD_FAILURE() << "no report " << step << " within the time\n" << tail(standin_.log(), 30);
      return nullptr;
    }
    ++seen_;
    auto [name, value] = parse_report(*line);
    if (name != step) {
      ADD_FAILURE() << "report " << name << " (" << value.dump() << ") instead of " << step;
      return nullptr;
    }
    return value;
  }

 private:
  Standin& standin_;
  std::size_t seen_ = 0;
};

TEST(GamePlay, MovesByRealPointerAndKeyboardReachTheServiceOnceAlsoAfterAnOutage) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  ASSERT_EQ(standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})").status, 200);

  Sandbox sandbox;
  Program program(sandbox, {},
                  {{"VK_TEST_START_PATH", "/__test/gameplay.html"}, {"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}});
  Reports reports(standin);

  const json board = reports.next("board", 60s);
  ASSERT_TRUE(board.is_object());
  ASSERT_EQ(board["orientation"], "white");
  EXPECT_EQ(board["label"], "Weiß") << "the board describes itself: white at the bottom, no cursor yet";
  const auto window = largest_window_origin();
  ASSERT_TRUE(window) << "no window of the program on the screen";

  // The page's origin on the screen, from the screen and page coordinates of the pointer the test puts over the board.
  const double dpr = board.value("dpr", 1.0);
  const double size = board["width"].get<double>() / 8;
  const ScreenPoint aim{window->x + static_cast<int>((board["x"].get<double>() + size) * dpr),
                        window->y + static_cast<int>((board["y"].get<double>() + size) * dpr)};
  ASSERT_TRUE(pointer_to(aim, 4));
  const json seen = reports.next("pointer");
  ASSERT_TRUE(seen.is_object());
  const double page_x = (seen["screenX"].get<double>() - seen["x"].get<double>()) * dpr;
  const double page_y = (seen["screenY"].get<double>() - seen["y"].get<double>()) * dpr;
  const auto on_screen = [&](double x, double y) {
    return ScreenPoint{static_cast<int>(std::lround(page_x + x * dpr)), static_cast<int>(std::lround(page_y + y * dpr))};
  };
  const auto square = [&](const std::string& sq) {
    const int file = sq[0] - 'a';
    const int rank = sq[1] - '1';
    return on_screen(board["x"].get<double>() + (file + 0.5) * size, board["y"].get<double>() + (7 - rank + 0.5) * size);
  };

  // 1. e2-e4 by drag, confirmed with Return on the focused send button.
  ASSERT_TRUE(pointer_to(square("e2"), 3));
  ASSERT_TRUE(button(true));
  ASSERT_TRUE(pointer_to(square("e4"), 8));
  ASSERT_TRUE(button(false));
  ASSERT_EQ(reports.next("confirm"), 1);
  ASSERT_TRUE(press_return());

  // 2. After the reply, d2d4 typed into the move field.
  json field = reports.next("field");
  ASSERT_TRUE(field.is_object());
  EXPECT_EQ(moves_of(standin), json::parse(R"([[1, "14340", true]])")) << "the dragged move arrived once";
  const auto click_field = [&](const json& f) {
    pointer_to(on_screen(f["x"].get<double>() + 20, f["y"].get<double>() + f["height"].get<double>() / 2), 3);
    button(true);
    button(false);
  };
  click_field(field);
  ASSERT_EQ(reports.next("focused"), true);
  ASSERT_TRUE(type_text("d2d4", true));
  ASSERT_EQ(reports.next("confirm"), 2);
  ASSERT_TRUE(press_return());
  field = reports.next("field");
  ASSERT_TRUE(field.is_object());
  EXPECT_EQ(moves_of(standin), json::parse(R"([[1, "14340", true], [3, "13330", true]])")) << "the typed move arrived once";

  // 3. The service unreachable: the move waits on the device and nothing arrives.
  ASSERT_EQ(standin.request("POST", "/__standin/faults", R"({"path": "/api/*", "drop": true})").status, 201);
  ASSERT_EQ(standin.request("POST", "/__standin/faults", R"({"path": "/health", "drop": true})").status, 201);
  click_field(field);
  ASSERT_EQ(reports.next("focused"), true);
  ASSERT_TRUE(type_text("g1f3", true));
  ASSERT_EQ(reports.next("confirm"), 3);
  ASSERT_TRUE(press_return());
  ASSERT_TRUE(reports.next("waiting").is_null());
  EXPECT_EQ(moves_of(standin).size(), 2u) << "nothing reached the service while it was unreachable";

  // Back: within the reachability probe's interval the move goes out once, with no further input.
  ASSERT_EQ(standin.request("DELETE", "/__standin/faults").status, 200);
  const json sent = reports.next("sent", 45s);
  ASSERT_TRUE(sent.is_object());
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(moves_of(standin), json::parse(R"([[1, "14340", true], [3, "13330", true], [5, "06250", true]])"))
      << "the waiting move arrived exactly once";
}

}  // namespace
}  // namespace vk::testing
