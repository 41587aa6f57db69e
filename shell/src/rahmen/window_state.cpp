/*
 * Reads and writes the JSON record of window states, keyed by window label. Parsing never throws:
 * bad text gives an empty map, and an entry that fails a check is skipped on its own. Both
 * directions drop labels that keeps_state refuses.
 */
#include "rahmen/window_state.h"

#include <nlohmann/json.hpp>

namespace vk::rahmen {

namespace {
// Windows smaller than this are no state worth restoring (a window that was never shown reports 1×1).
constexpr int smallest = 100;
// Out-of-range values count as missing, so narrowing long long to int never loses digits.
constexpr int largest = 32767;
}  // namespace

bool keeps_state(std::string_view label) { return label != "zahlung" && !label.empty(); }

WindowStates parse_window_states(std::string_view text) {
  WindowStates states;
  // With exceptions off, a parse error yields a discarded value, which is no object.
  const auto root = nlohmann::json::parse(text, nullptr, false);
  if (!root.is_object()) return states;
  for (const auto& [label, entry] : root.items()) {
    if (!keeps_state(label) || !entry.is_object()) continue;
    // Only JSON integers count, so 1.5 or "800" is missing.
    auto number = [&](const char* key) -> std::optional<int> {
      auto it = entry.find(key);
      if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
      const auto value = it->get<long long>();
      if (value < -largest || value > largest) return std::nullopt;
      return static_cast<int>(value);
    };
    // A value that is not a boolean takes the default, e.g. "visible": 0 gives true.
    auto flag = [&](const char* key, bool fallback) {
      auto it = entry.find(key);
      return it != entry.end() && it->is_boolean() ? it->get<bool>() : fallback;
    };
    const auto width = number("width");
    const auto height = number("height");
    if (!width || !height || *width < smallest || *height < smallest) continue;
    WindowState state;
    state.width = *width;
    state.height = *height;
    state.x = number("x");
    state.y = number("y");
    // A position is kept only as a pair; x without y drops both.
    if (!state.x || !state.y) state.x = state.y = std::nullopt;
    state.maximized = flag("maximized", false);
    state.visible = flag("visible", true);
    state.decorated = flag("decorated", true);
    state.fullscreen = flag("fullscreen", false);
    states.emplace(label, state);
  }
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  for (const auto& [label, state] : states) {
    if (!keeps_state(label)) continue;
    nlohmann::ordered_json entry;
    entry["width"] = state.width;
    entry["height"] = state.height;
    // The position is written only when both coordinates are set.
    if (state.x && state.y) {
      entry["x"] = *state.x;
      entry["y"] = *state.y;
    }
    entry["maximized"] = state.maximized;
    entry["visible"] = state.visible;
    entry["decorated"] = state.decorated;
    entry["fullscreen"] = state.fullscreen;
    root[label] = entry;
  }
  // Invalid UTF-8 in a label is replaced instead of throwing.
  return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vk::rahmen
