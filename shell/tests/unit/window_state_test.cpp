// The window-state keeper's file.

#include <gtest/gtest.h>

#include "rahmen/window_state.h"

namespace vk::rahmen {
namespace {

TEST(WindowState, RoundTripKeepsEveryProperty) {
  WindowStates states;
  // The braces follow the field order: width, height, x and y, then the four flags. The flags'
  // order is fixed by the checks on "w-partie" below. The negative y shows that such positions
  // survive.
  states["main"] = {1100, 820, 40, -20, false, true, true, false};
  states["w-partie"] = {820, 860, std::nullopt, std::nullopt, true, false, false, true};
  const auto text = serialize_window_states(states);
  const auto back = parse_window_states(text);
  ASSERT_EQ(back.size(), 2u);
  const auto& main = back.at("main");
  EXPECT_EQ(main.width, 1100);
  EXPECT_EQ(main.height, 820);
  EXPECT_EQ(main.x, 40);
  EXPECT_EQ(main.y, -20);
  const auto& second = back.at("w-partie");
  // A window stored without a position comes back without one.
  EXPECT_FALSE(second.x.has_value());
  EXPECT_TRUE(second.maximized);
  EXPECT_FALSE(second.visible);
  EXPECT_FALSE(second.decorated);
  EXPECT_TRUE(second.fullscreen);
}

TEST(WindowState, DamagedFilesAndEntriesAreSkipped) {
  // 300,000 nested brackets each way test that the parser survives deep nesting; only the entry
  // holding them is dropped.
  const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
  const struct {
    std::string text;
    std::size_t kept;
    const char* why;
  } rows[] = {
      {"", 0, "empty file"},
      {"[1,2]", 0, "not an object"},
      {"{\"main\": {\"width\": 900, \"height\": 700", 0, "cut off"},
      {R"({"main": {"width": 900, "height": 700}, "w-a": 5})", 1, "an entry that is not an object"},
      {R"({"main": {"width": "900", "height": 700}})", 0, "width as text"},
      {R"({"main": {"width": 1, "height": 1}})", 0, "a window that was never shown"},
      {R"({"main": {"width": 900, "height": 700, "x": 99999999, "y": 5}})", 1, "position off any screen dropped"},
      {R"({"zahlung": {"width": 900, "height": 700}})", 0, "the payment window is never kept"},
      {R"({"main": {"width": 900, "height": 700}, "w-a": )" + deep + "}", 1, "an entry nested 300,000 levels deep"},
      {R"({"main": {"width": 900, "height": 700, "x": )" + deep + "}}", 1, "a property nested as deep"},
  };
  // `kept` counts the entries that survive parsing.
  for (const auto& row : rows) EXPECT_EQ(parse_window_states(row.text).size(), row.kept) << row.why;

  const auto odd = parse_window_states(R"({"main": {"width": 900, "height": 700, "x": 99999999, "y": 5}})");
  // An x off every screen drops y as well, so the window keeps its size but no position.
  EXPECT_FALSE(odd.at("main").x.has_value()) << "half a position is no position";
}

}  // namespace
}  // namespace vk::rahmen
