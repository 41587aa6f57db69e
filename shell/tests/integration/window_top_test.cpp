// What a frame of another origin in the main window cannot do to the window's top: move the page through the
// window's history without a click, whatever entries frames pushed before (the window keeps no entry of the page to
// step to, and the page goes back its own way), step the top back to an earlier document (refused), or leave the
// top on a document of its own (the start-address guard brings the application back). The frames come from the
// stand-in's test additions.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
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

const std::string frames_standin = std::string(VK_SOURCE_DIR) + "/shell/tests/integration/cross_origin_standin.mjs";

// The probe page's reports in order, each checked for its step; null (and a failure) when another or none came.
class Reports {
 public:
  Reports(Standin& standin, Program& program) : standin_(standin), program_(program) {}
  json next(const std::string& step, std::chrono::milliseconds limit = 60s) {
    const auto got = next_report(standin_, program_, seen_, limit);
    if (!got) {
      ADD_FAILURE() << "no report " << step << "; " << run_state(program_) << "\n" << tail(standin_.log(), 30);
      return nullptr;
    }
    ++seen_;
    if (got->first != step) {
      ADD_FAILURE() << "report " << got->first << " (" << got->second.dump() << ") instead of " << step;
      return nullptr;
    }
    return got->second;
  }

 private:
  Standin& standin_;
  Program& program_;
  std::size_t seen_ = 0;
};

// An init script by which every page of the program that shows a view of the application says so, with its address
// ("GET /__probe?step=application").
std::filesystem::path application_observer(const Sandbox& sandbox) {
  const auto observer = sandbox.root() / "observer.js";
  std::ofstream(observer) << "if (location.protocol === 'vkapp:' && !location.pathname.startsWith('/__test/')) {\n"
                             "  const shown = setInterval(() => {\n"
                             "    if (!document.querySelector('#view [data-view]')) return;\n"
                             "    clearInterval(shown);\n"
                             "    fetch('" + origin + "/__probe?' + new URLSearchParams({step: 'application', value: "
                             "JSON.stringify(location.href)}), {mode: 'no-cors', cache: 'no-store'});\n"
                             "  }, 100);\n"
                             "}\n";
  return observer;
}

TEST(WindowTop, AFramesHistoryStepWithoutAClickLeavesTheMainWindowOnItsPage) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin({}, frames_standin);
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  ASSERT_EQ(standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})").status, 200);

  Sandbox sandbox;
  Program program(sandbox, {},
                  {{"VK_TEST_START_PATH", "/__test/historysteps.html"}, {"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}});
  Reports reports(standin, program);

  const json road = reports.next("road", 90s);
  ASSERT_TRUE(road.is_object());
  EXPECT_EQ(road["state"]["path"], "/");
  EXPECT_EQ(road["entries"], 1) << "the help page, the TV question and home replaced the window's one entry";

  for (const int delta : {-1, -2}) {
    const json step = reports.next("frame step");
    ASSERT_TRUE(step.is_object());
    EXPECT_EQ(step["delta"], delta);
    EXPECT_EQ(step["state"]["path"], "/") << "the window stays on its page: " << step.dump();
    EXPECT_EQ(step["state"]["view"], "home") << step.dump();
    EXPECT_EQ(step["entries"], 1) << step.dump();
    if (step["state"]["path"] != "/") break;
  }

  const json own = reports.next("own back");
  ASSERT_TRUE(own.is_object()) << "the page's own back button goes back";
  EXPECT_EQ(own["state"]["step"], "preview");
  EXPECT_NE(own["state"]["focus"], "connect") << "a question reached through the history waits unfocused";
  EXPECT_EQ(own["entries"], 1);
  EXPECT_TRUE(matching(sandbox.probe_lines(), "sent-back").empty());
}

TEST(WindowTop, AFrameThatSendsTheTopToSrcdocLeavesTheApplicationInTheWindowAlsoAfterASecondStart) {
  Standin standin({}, frames_standin);
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";

  Sandbox sandbox;
  const auto observer = application_observer(sandbox);
  Program program(sandbox, {},
                  {{"VK_TEST_START_PATH", "/__test/srcdoctop.html"}, {"VK_TEST_INIT_SCRIPT", observer.string()}});
  Reports reports(standin, program);
  ASSERT_EQ(reports.next("framed"), "/__test/srcdoctop.html");

  // The member clicks into the frame, which fills the page.
  ASSERT_TRUE(click_into_window()) << "no window of the program on the screen";
  EXPECT_EQ(reports.next("clicked"), true);
  EXPECT_EQ(reports.next("sent"), true) << "WebKit lets the frame send the top away three seconds after the click";

  EXPECT_TRUE(sandbox.wait_for_line("sent-back main", 20s)) << tail(sandbox.probe_lines(), 20);
  EXPECT_EQ(reports.next("application"), "vkapp://localhost/") << "the start page with the application";

  Program second(sandbox, {});
  EXPECT_EQ(second.wait(20s), 0);
  ASSERT_TRUE(sandbox.wait_for_line("main-forward", 10s));
  const auto addresses = matching(sandbox.probe_lines(), "address main ");
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(addresses.back(), "address main vkapp://localhost/") << "the application, not an empty page";
  EXPECT_TRUE(matching(standin.log(), "GET /__probe?step=application").size() == 1u) << "shown once, and still";
}

// A road of the probe page "historyroads": the member's steps, a frame's pushes and, last, a frame's step back
// without a click; the window stays where the member took it.
struct Road {
  const char* name;
  bool member;  // anna signs in first
  const char* path;
  const char* view;
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

class FramesSteps : public ::testing::TestWithParam<Road> {};

TEST_P(FramesSteps, LeaveTheMainWindowWhereTheMemberTookIt) {
  const Road& road = GetParam();
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin({"--stepping-captcha"}, frames_standin);
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  if (road.member) {
    ASSERT_EQ(standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})").status, 200);
  }

  Sandbox sandbox;
  Program program(sandbox, {},
                  {{"VK_TEST_START_PATH", std::string("/__test/historyroads.html?road=") + road.name},
                   {"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}});
  Reports reports(standin, program);

  const json result = reports.next("result", 120s);
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["path"], road.path) << result.dump();
  EXPECT_EQ(result["view"], road.view) << result.dump();
  EXPECT_NE(result["step"], "preview") << "no TV question: " << result.dump();
  EXPECT_TRUE(matching(sandbox.probe_lines(), "sent-back").empty());
}

INSTANTIATE_TEST_SUITE_P(
    WindowTop, FramesSteps,
    ::testing::Values(
        // The TV question, home; the frame pushes once; help; the frame steps back three.
        Road{"push_once", true, "/hilfe", "help"},
        // The same with two links after the push and a step back of four.
        Road{"two_links", true, "/menue", "menu"},
        // A frame that pushes after each of the member's steps.
        Road{"push_each", true, "/hilfe", "help"},
        // A guest: help, the sign-up (whose captcha pushes once), the forgotten password, whose captcha steps back.
        Road{"captcha", false, "/passwort/vergessen", "password"}),
    [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

TEST(WindowTop, AFramesFragmentsDoNotSwallowThePagesBackArrow) {
  Standin standin({"--stepping-captcha"}, frames_standin);
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/historyroads.html?road=fragments"}});
  Reports reports(standin, program);

  // "/", help, the sign-up, whose captcha changes its fragment ten times; the back arrow twice.
  const json first = reports.next("back", 90s);
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first["path"], "/hilfe") << first.dump();
  EXPECT_EQ(first["view"], "help") << first.dump();
  const json second = reports.next("back");
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(second["path"], "/") << second.dump();
  EXPECT_EQ(second["view"], "home") << second.dump();
}

// The tab's storage is open to every script of the origin: a way back written there with addresses that WebKit reads
// as another host must neither stop the back arrow nor throw.
TEST(WindowTop, AStoredWayBackToAnotherHostIsSkippedByTheBackArrow) {
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  // The first document of help stores the way and reloads; the reloaded one presses the back arrow and says where
  // the window stands then, and what went wrong on the way.
  const auto observer = sandbox.root() / "observer.js";
  std::ofstream(observer)
      << "if (location.protocol === 'vkapp:' && !location.pathname.startsWith('/__test/')) {\n"
         "  const errors = [];\n"
         "  addEventListener('error', (e) => errors.push(String(e.message)));\n"
         "  addEventListener('unhandledrejection', (e) => errors.push(String(e.reason?.name ?? e.reason)));\n"
         "  const drawn = (path) => location.pathname === path && document.querySelector('#view [data-view]')\n"
         "    && !document.getElementById('view').hasAttribute('aria-busy');\n"
         "  const when = (holds, then, tries = 300) => {\n"
         "    const timer = setInterval(() => {\n"
         "      if (!holds() && --tries > 0) return;\n"
         "      clearInterval(timer);\n"
         "      then();\n"
         "    }, 50);\n"
         "  };\n"
         "  addEventListener('load', () => {\n"
         "    if (performance.getEntriesByType('navigation')[0]?.type !== 'reload') {\n"
         "      when(() => drawn('/hilfe'), () => {\n"
         "        sessionStorage.setItem('vk.wayBack', JSON.stringify(['/spieler', '/\\\\/127.0.0.1:1/evil.html',\n"
         "          '/\\t/127.0.0.1:1/evil.html', '/\\\\127.0.0.1:1/evil.html']));\n"
         "        location.reload();\n"
         "      });\n"
         "      return;\n"
         "    }\n"
         "    when(() => drawn('/hilfe'), () => {\n"
         "      document.querySelector('#header [data-back]').click();\n"
         "      when(() => drawn('/spieler'), () => fetch('" + origin + "/__probe?' + new URLSearchParams({step: 'back',\n"
         "        value: JSON.stringify({path: location.pathname, errors})}), {mode: 'no-cors', cache: 'no-store'}));\n"
         "    });\n"
         "  });\n"
         "}\n";
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/hilfe"}, {"VK_TEST_INIT_SCRIPT", observer.string()}});
  Reports reports(standin, program);
  const json back = reports.next("back", 90s);
  ASSERT_TRUE(back.is_object());
  EXPECT_EQ(back["path"], "/spieler") << back.dump();
  EXPECT_EQ(back["errors"], json::array()) << back.dump();
}

TEST(WindowTop, AFramesStepBackToAnEarlierDocumentOfTheTopIsRefused) {
  KeyringSession keyring(KeyringSession::Keyring::unlocked);
  Standin standin({}, frames_standin);
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  ASSERT_EQ(standin.request("POST", "/__standin/oauth", R"({"autoLogin": "anna"})").status, 200);

  Sandbox sandbox;
  // Every document of the application in the main window says how it was loaded; the first one the start-address
  // guard brings back mounts a frame that steps the window back to its first entry, a document before it.
  const auto observer = sandbox.root() / "observer.js";
  std::ofstream(observer)
      << "if (location.protocol === 'vkapp:' && !location.pathname.startsWith('/__test/') && !window.__vkObserved) {\n"
         "  window.__vkObserved = true;\n"
         "  const report = (step, value) => fetch('" + origin + "/__probe?' + new URLSearchParams({step, value: "
         "JSON.stringify(value)}), {mode: 'no-cors', cache: 'no-store'});\n"
         "  addEventListener('load', () => {\n"
         "    const type = performance.getEntriesByType('navigation')[0]?.type ?? null;\n"
         "    report('document', {href: location.href, type, entries: history.length});\n"
         "    if (type !== 'navigate') return;\n"
         "    const frame = document.createElement('iframe');\n"
         "    frame.setAttribute('sandbox', 'allow-scripts allow-same-origin');\n"
         "    frame.src = '" + origin + "/__frame/steps.html';\n"
         "    addEventListener('message', (e) => {\n"
         "      if (e.source !== frame.contentWindow) return;\n"
         "      if (e.data === 'ready') frame.contentWindow.postMessage({first: true}, '*');\n"
         "      else if (e.data === 'stepped') report('stepped', history.length);\n"
         "    });\n"
         "    document.body.append(frame);\n"
         "  });\n"
         "}\n";
  Program program(sandbox, {},
                  {{"VK_TEST_START_PATH", "/__test/historyroads.html?road=document"},
                   {"VK_TEST_INIT_SCRIPT", observer.string()},
                   {"DBUS_SESSION_BUS_ADDRESS", keyring.bus_address()}});
  Reports reports(standin, program);
  const json framed = reports.next("framed", 120s);
  ASSERT_TRUE(framed.is_object());
  EXPECT_EQ(framed["path"], "/");

  // The member clicks into the frame, which then sends the top away; the guard loads the start page anew.
  const auto window = largest_window_origin();
  ASSERT_TRUE(window) << "no window of the program on the screen";
  ASSERT_TRUE(pointer_to({window->x + 300, window->y + 300}, 3));
  ASSERT_TRUE(button(true));
  ASSERT_TRUE(button(false));
  EXPECT_EQ(reports.next("clicked"), true);
  EXPECT_EQ(reports.next("sent"), true);
  ASSERT_TRUE(sandbox.wait_for_line("sent-back main", 20s)) << tail(sandbox.probe_lines(), 20);
  const json fresh = reports.next("document");
  ASSERT_TRUE(fresh.is_object());
  EXPECT_EQ(fresh["href"], "vkapp://localhost/");
  EXPECT_EQ(fresh["type"], "navigate");
  EXPECT_EQ(reports.next("stepped").is_number(), true);

  // The step back is refused: no document of the window loads again, and the start page stays.
  const auto refused = [&] { return !matching(sandbox.probe_lines(), "navigation-refused main vkapp:").empty(); };
  const auto documents = [&] { return matching(standin.log(), "GET /__probe?step=document"); };
  for (const auto deadline = Clock::now() + 20s; !refused() && documents().size() < 2 && Clock::now() < deadline;) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(documents().size(), 1u) << "a document loaded by the frame's step:\n" << tail(documents(), 3);
  EXPECT_TRUE(refused()) << tail(sandbox.probe_lines(), 20);
  const auto addresses = matching(sandbox.probe_lines(), "address main ");
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(addresses.back(), "address main vkapp://localhost/");
}

// In the program a link's middle button and the mouse's back button start no new document: the application keeps
// what it holds, and a plain click still follows the link through the router, in the same document.
TEST(WindowTop, TheMiddleAndTheBackButtonOnALinkLoadNoNewDocument) {
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/linkbuttons.html"}});
  Reports reports(standin, program);
  const json ready = reports.next("ready", 90s);
  ASSERT_TRUE(ready.is_object());

  // The link covers the window.
  const auto window = largest_window_origin();
  ASSERT_TRUE(window) << "no window of the program on the screen";
  ASSERT_TRUE(pointer_to({window->x + 300, window->y + 300}, 3));
  for (const unsigned int which : {2u, 8u}) {
    ASSERT_TRUE(button(true, which));
    ASSERT_TRUE(button(false, which));
    const json released = reports.next("released");
    ASSERT_TRUE(released.is_object()) << "button " << which;
    EXPECT_EQ(released["path"], ready["path"]) << "button " << which;
    EXPECT_TRUE(sandbox.wait_for_line("navigation-refused main vkapp://localhost/hilfe", 20s))
        << "button " << which << ": " << tail(sandbox.probe_lines(), 20);
  }

  ASSERT_TRUE(button(true));
  ASSERT_TRUE(button(false));
  const json released = reports.next("released");
  ASSERT_TRUE(released.is_object());
  EXPECT_EQ(released["button"], 0);
  const json followed = reports.next("followed");
  ASSERT_TRUE(followed.is_object()) << "the plain click is the router's";
  EXPECT_EQ(followed["path"], "/hilfe");
  EXPECT_EQ(followed["state"], true) << "the router's own entry";
}

// A frame without a sandbox that the member clicked sends the top to an address of the program's origin, at once
// (setting top.location) or 900 ms later (top.location.replace), both while the click still counts: a packed file,
// or a page of the program such as the TV question. Like a link there, it is refused: no new document, the window
// keeps its page, and a second start finds it there.
struct TopMove {
  const char* name;
  const char* to;
  const char* later;  // milliseconds, or null for at once
};

void PrintTo(const TopMove& move, std::ostream* out) { *out << move.name; }

class WindowTopMove : public ::testing::TestWithParam<TopMove> {};

TEST_P(WindowTopMove, AFramesScriptAfterAClickCannotSendTheTopToTheProgramsOrigin) {
  const TopMove& move = GetParam();
  Standin standin({}, frames_standin);
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";

  Sandbox sandbox;
  const auto observer = application_observer(sandbox);
  const std::string probe = "/__test/packedtop.html?to=" + query_escaped(move.to) + (move.later ? "&later=" : "") +
                            (move.later ? move.later : "");
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", probe}, {"VK_TEST_INIT_SCRIPT", observer.string()}});
  Reports reports(standin, program);
  ASSERT_EQ(reports.next("framed"), "/__test/packedtop.html");

  ASSERT_TRUE(click_into_window()) << "no window of the program on the screen";
  const std::string address = std::string("vkapp://localhost") + move.to;
  EXPECT_TRUE(sandbox.wait_for_line("navigation-refused main " + address, 20s)) << tail(sandbox.probe_lines(), 20);
  EXPECT_TRUE(matching(sandbox.probe_lines(), "address main " + address).empty()) << "the top never went there";
  EXPECT_TRUE(matching(sandbox.probe_lines(), "sent-back").empty());

  Program second(sandbox, {});
  EXPECT_EQ(second.wait(20s), 0);
  ASSERT_TRUE(sandbox.wait_for_line("main-forward", 10s));
  const auto addresses = matching(sandbox.probe_lines(), "address main ");
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(addresses.back(), "address main vkapp://localhost" + probe) << "the page stays";
  EXPECT_TRUE(matching(standin.log(), "GET /__probe?step=application").empty()) << "no application started anew";
  EXPECT_EQ(matching(standin.log(), "GET /__probe?step=framed").size(), 1u) << "the page was loaded once";
}

INSTANTIATE_TEST_SUITE_P(Addresses, WindowTopMove,
                         ::testing::Values(TopMove{"Script", "/app/config.js", nullptr},
                                           TopMove{"Json", "/version.json", nullptr},
                                           TopMove{"TvQuestion", "/tv?user_code=BCDF-GHJK", nullptr},
                                           TopMove{"TvQuestionReplacedLater", "/tv?user_code=BCDF-GHJK", "900"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The page's own loads still load: its reload button, clicked by the member, and the reload after a view module of
// an older build, without a click, each load the page again; a link to a fragment of the page moves within it.
struct OwnLoad {
  const char* by;
  bool click;
};

void PrintTo(const OwnLoad& load, std::ostream* out) { *out << load.by; }

class WindowOwnLoads : public ::testing::TestWithParam<OwnLoad> {};

TEST_P(WindowOwnLoads, ThePagesOwnLoadsGoAhead) {
  const OwnLoad& load = GetParam();
  Standin standin;
  ASSERT_EQ(standin.address(), origin) << "the stand-in must listen on the API origin of this build";
  Sandbox sandbox;
  // Every document of the program in the window says how it was loaded.
  const auto observer = sandbox.root() / "observer.js";
  std::ofstream(observer) << "if (location.protocol === 'vkapp:') addEventListener('load', () => fetch('" + origin +
                                 "/__probe?' + new URLSearchParams({step: 'document', value: JSON.stringify({href: "
                                 "location.href, type: performance.getEntriesByType('navigation')[0]?.type})}), "
                                 "{mode: 'no-cors', cache: 'no-store'}));\n";
  Program program(sandbox, {},
                  {{"VK_TEST_START_PATH", std::string("/__test/ownloads.html?by=") + load.by},
                   {"VK_TEST_INIT_SCRIPT", observer.string()}});
  const auto diagnosis = [&] {
    return run_state(program) + "\n" + tail(matching(standin.log(), "GET /__probe?"), 10) +
           tail(sandbox.probe_lines(), 10);
  };
  ASSERT_TRUE(standin.wait_for_log("GET /__probe?step=ready", 0, 90s)) << diagnosis();
  if (load.click) {
    ASSERT_TRUE(click_into_window()) << "no window of the program on the screen";
  }
  if (std::string(load.by) == "fragment") {
    const auto moved = standin.wait_for_log("GET /__probe?step=moved", 0, 30s);
    ASSERT_TRUE(moved) << diagnosis();
    const json within = parse_report(*moved).second;
    EXPECT_TRUE(within["href"].get<std::string>().ends_with("#unten")) << within.dump();
    EXPECT_EQ(within["type"], "navigate") << within.dump();
    EXPECT_EQ(matching(standin.log(), "GET /__probe?step=document").size(), 1u) << "the same document";
  } else {
    const auto again = standin.wait_for_log("GET /__probe?step=document", 1, 30s);
    ASSERT_TRUE(again) << "the page did not load again: " << diagnosis();
    EXPECT_EQ(parse_report(*again).second["type"], "reload") << *again;
  }
  EXPECT_TRUE(matching(sandbox.probe_lines(), "navigation-refused").empty()) << diagnosis();
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowOwnLoads,
                         ::testing::Values(OwnLoad{"button", true}, OwnLoad{"stale", false},
                                           OwnLoad{"fragment", true}),
                         [](const auto& info) { return std::string(info.param.by); });

}  // namespace
}  // namespace vk::testing
