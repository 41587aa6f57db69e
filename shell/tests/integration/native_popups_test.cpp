// What the toolkit draws for the page takes the page's theme in the real program: the open list of a select is dark
// on a dark page and light on a light one, whatever the desktop asks for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "integration/program.h"
#include "integration/standin.h"
#include "integration/x11_input.h"
#include "integration/x11_screen.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Stores the theme before the page's first script; once the view is drawn, reports where the header's language
// select lies in the page.
std::string observer(const std::string& theme) {
  return "if (location.protocol === 'vkapp:' && window.top === window) {\n"
         "  localStorage.setItem('vk.theme', JSON.stringify('" + theme + "'));\n"
         "  const shown = setInterval(() => {\n"
         "    const select = document.querySelector('[data-lang-pick]');\n"
         "    if (!document.querySelector('#view [data-view]') || !select) return;\n"
         "    clearInterval(shown);\n"
         "    const box = select.getBoundingClientRect();\n"
         "    const value = {left: box.left, top: box.top, width: box.width, height: box.height};\n"
         "    fetch('" + origin + "/__probe?' + new URLSearchParams({step: 'select', value: JSON.stringify(value)}),\n"
         "      {mode: 'no-cors', cache: 'no-store'});\n"
         "  }, 20);\n"
         "}\n";
}

TEST(NativePopups, ASelectsOpenListTakesThePagesTheme) {
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  struct Row {
    std::string theme;
    std::map<std::string, std::string> desktop;
    bool dark;
  } rows[] = {
      {"dark", {}, true},
      {"light", {{"GTK_THEME", "Adwaita:dark"}}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.theme + " page");
    Sandbox sandbox;
    const auto script = sandbox.root() / "select.js";
    std::ofstream(script) << observer(row.theme);
    auto env = row.desktop;
    env["VK_TEST_INIT_SCRIPT"] = script.string();
    const std::size_t reports = matching(standin.log(), "GET /__probe?").size();
    Program program(sandbox, {}, env);
    const auto report = next_report(standin, program, reports, 90s);
    ASSERT_TRUE(report) << run_state(program) << "\n" << tail(standin.log(), 25);
    ASSERT_TRUE(sandbox.wait_for_line("page-theme " + row.theme, 30s)) << "the shell took the page's theme";
    const auto& box = report->second;
    const auto window = largest_window_origin();
    ASSERT_TRUE(window);
    const int left = box["left"].get<int>(), top = box["top"].get<int>();
    const int width = box["width"].get<int>(), height = box["height"].get<int>();
    // The list opens below the select, as wide as it; six languages fill about 140 pixels. Watched is a strip of
    // it, which shows the page until the list is open.
    const auto strip = [&](const ScreenShot& shot) { return shot.part(left + 4, top + height + 8, width - 8, 100); };
    ScreenGrabber screen;
    const auto page = screen.largest_window();
    ASSERT_TRUE(page);
    const auto closed = strip(*page);
    ASSERT_TRUE(pointer_to({window->x + left + width / 2, window->y + top + height / 2}, 3) && button(true) &&
                button(false));

    std::optional<ScreenShot> list;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s; !list && std::chrono::steady_clock::now() < deadline;) {
      const auto shot = screen.largest_window();
      if (!shot) continue;
      auto now = strip(*shot);
      std::size_t changed = 0;
      for (std::size_t i = 0; i + 2 < now.rgb.size() && i + 2 < closed.rgb.size(); i += 3) {
        if (std::abs(now.rgb[i] - closed.rgb[i]) + std::abs(now.rgb[i + 1] - closed.rgb[i + 1]) +
                std::abs(now.rgb[i + 2] - closed.rgb[i + 2]) > 24) {
          ++changed;
        }
      }
      if (changed * 3 * 5 > now.rgb.size()) list = std::move(now);  // a fifth of the strip: the list is drawn
    }
    ASSERT_TRUE(list) << "the select's list did not open";
    const double other = row.dark ? list->light_share() : list->dark_share();
    EXPECT_LT(other, 0.3) << "the open list is mostly of the other theme";
    program.stop();
  }
}

}  // namespace
}  // namespace vk::testing
