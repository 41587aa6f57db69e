// The keyboard's focus in the real program, with real keys (the X test extension): the arrow keys walk the settings'
// language radios although each choice draws the page anew, and the window menu that the Menu key opens on a game
// row gives the focus back to that row when Escape closes it, so that Tab goes on to the next row.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "integration/program.h"
#include "integration/standin.h"
#include "integration/x11_input.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs in the program's page: each stage is checked every 50 ms until it answers a value, which goes to the
// stand-in's log as a report of the stage's name; then the next stage. The test presses the keys between them.
const std::string stages_script = R"js(
if (location.protocol === 'vkapp:' && !location.pathname.startsWith('/__test/') && !window.__vkStages) {
  window.__vkStages = true;
  localStorage.setItem('vk.lang', JSON.stringify('de'));
  const report = (step, value) => fetch(ORIGIN + '/__probe?' + new URLSearchParams({step, value: JSON.stringify(value)}),
    {mode: 'no-cors', cache: 'no-store'});
  const view = () => document.getElementById('view');
  const settled = () => !!view()?.querySelector('[data-view]') && !view().hasAttribute('aria-busy');
  const focused = () => {
    const a = document.activeElement;
    return a?.getAttribute('href') || a?.id || a?.tagName || null;
  };
  let clicked = false;
  addEventListener('click', () => (clicked = true), {capture: true, once: true});
  let row = null;
  const stages = [
    ['ready', () => (settled() && document.getElementById('pref-lang-de') ? true : undefined)],
    ['focused', () => (clicked ? (document.getElementById('pref-lang-de').focus(), focused()) : undefined)],
    ...['en', 'fr', 'es', 'it', 'ru'].map((lang) => ['chosen', () =>
      (document.documentElement.lang === lang && settled() ? {lang, focus: focused()} : undefined)]),
    ['row', () => {
      if (location.pathname !== '/partien') {
        if (!row) document.querySelector('#tabbar a[href="/partien"]').click();
        row = true;
        return undefined;
      }
      row = settled() && document.querySelector('#view a.game-row + a.game-row')?.previousElementSibling;
      if (!row) return undefined;
      row.focus();
      return row.getAttribute('href');
    }],
    ['menu', () => (document.activeElement?.closest('.ctx-menu') ? true : undefined)],
    ['closed', () => (document.querySelector('.ctx-menu') ? undefined : focused())],
    ['tab', () => (document.activeElement === row ? undefined
      : {focus: focused(), after: document.activeElement?.previousElementSibling?.getAttribute('href') ?? null})],
  ];
  const timer = setInterval(() => {
    const [step, check] = stages[0];
    const value = check();
    if (value === undefined) return;
    stages.shift();
    if (!stages.length) clearInterval(timer);
    report(step, value);
  }, 50);
}
)js";

TEST(KeyboardFocus, StaysOnTheChosenLanguageAndComesBackToTheRowFromItsMenu) {
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  const auto script = sandbox.root() / "stages.js";
  std::string text = stages_script;
  text.replace(text.find("ORIGIN"), 6, "'" + origin + "'");
  std::ofstream(script) << text;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/menue/einstellungen"}, {"VK_TEST_INIT_SCRIPT", script.string()}});

  std::size_t seen = 0;
  const auto next = [&](const std::string& step, std::chrono::milliseconds limit = 20s) -> json {
    const auto got = next_report(standin, program, seen, limit);
    if (!got) {
      ADD_FAILURE() << "no report " << step << "; " << run_state(program) << "\n" << tail(standin.log(), 20);
      return nullptr;
    }
    ++seen;
    EXPECT_EQ(got->first, step) << got->second.dump();
    return got->second;
  };

  ASSERT_EQ(next("ready", 60s), true);
  // A click on the header's title gives the window the keyboard and changes nothing on the page.
  const auto window = largest_window_origin();
  ASSERT_TRUE(window) << "no window of the program on the screen";
  ASSERT_TRUE(pointer_to({window->x + 200, window->y + 30}, 3));
  ASSERT_TRUE(button(true));
  ASSERT_TRUE(button(false));
  ASSERT_EQ(next("focused"), "pref-lang-de");

  for (const std::string lang : {"en", "fr", "es", "it", "ru"}) {
    ASSERT_TRUE(press_key("Down"));
    const json chosen = next("chosen");
    ASSERT_TRUE(chosen.is_object()) << "Down did not choose " << lang;
    EXPECT_EQ(chosen["focus"], "pref-lang-" + lang) << "the focus after the page was drawn in " << lang;
  }

  const json row = next("row", 30s);
  ASSERT_TRUE(row.is_string());
  ASSERT_TRUE(press_key("Menu"));
  ASSERT_EQ(next("menu"), true);
  ASSERT_TRUE(press_key("Escape"));
  EXPECT_EQ(next("closed"), row) << "Escape gives the focus back to the row";
  ASSERT_TRUE(press_key("Tab"));
  const json tab = next("tab");
  ASSERT_TRUE(tab.is_object());
  EXPECT_EQ(tab["after"], row) << "Tab goes on to the next row: " << tab.dump();
}

}  // namespace
}  // namespace vk::testing
