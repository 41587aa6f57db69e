// Sign-in through the system browser or the sign-in window, and the intake of the program's deep links, over the
// fake desktop with short time-outs.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "anmeldung/deep_link_intake.h"
#include "anmeldung/sign_in.h"
#include "fakes/page.h"
#include "fenster/fenster.h"
#include "anmeldung/sign_in_window.h"
#include "sprache/sprache.h"

namespace vk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Outcome = rahmen::Ergebnis<std::optional<std::string>>;

// Set as the app origin in SetUp and passed to the URL checks, which judge every URL against it.
constexpr std::string_view origin = "https://app.example.org";
// The callbacks used below carry state=s, the same state as this URL; a waiting browser sign-in
// takes only callbacks with this state.
const std::string auth_url = "https://app.example.org/oauth/auth?client_id=veldakorrin-desktop&state=s";

// Turns an outcome into one comparable string: "error " plus the message for a failure, the URL
// for a delivered callback, or "null" for an end without one.
std::string show(const Outcome& outcome) {
  if (!outcome) return "error " + outcome.error();
  return outcome.value() ? *outcome.value() : "null";
}

// A task that runs while the test goes on; the test pumps the fake main thread until it ends.
template <typename T>
class Started {
 public:
  // The wrapper coroutine owns a share of State, so the stored result outlives this object if the
  // task ends after it is gone.
  Started(fakes::TestApp& t, rahmen::Task<T> task) : t_(t), state_(std::make_shared<State>()) {
    t.runtime.spawn([](rahmen::Task<T> task, std::shared_ptr<State> state) -> rahmen::Task<void> {
      auto value = co_await std::move(task);
      std::lock_guard hold(state->lock);
      state->value.emplace(std::move(value));
    }(std::move(task), state_));
  }
  // Locks because the runtime may store the value from another thread while the test polls.
  [[nodiscard]] bool done() const {
    std::lock_guard hold(state_->lock);
    return state_->value.has_value();
  }
  // Pumps until the task ends; its result, or a test failure.
  T result(std::chrono::milliseconds limit = 5s) {
    // Waits five seconds unless told otherwise; on expiry the failure is recorded instead of the
    // test hanging.
    if (!t_.main_thread.pump_until([this] { return done(); }, limit)) ADD_FAILURE() << "the task never ended";
    std::lock_guard hold(state_->lock);
    return *state_->value;
  }

 private:
  struct State {
    // Mutable so the const done() can lock it.
    mutable std::mutex lock;
    std::optional<T> value;
  };
  fakes::TestApp& t_;
  std::shared_ptr<State> state_;
};

struct SignIn : ::testing::Test {
  void SetUp() override {
    t.context.app_origin = std::string(origin);
    // As the program routes them: the sign-in window's events go to its handler.
    t.windows.set_event_handler([this](const rahmen::WindowEventInfo& info) {
      if (info.label == fenster::sign_in_label) anmeldung::on_sign_in_window_event(t.app.anmeldung, info);
      return false;
    });
    // The main window is the caller and owner of every sign-in window, and forwards() counts its
    // focus calls.
    ASSERT_TRUE(fenster::build_shell_window(t.app.fenster, "main", "/", "veldaKorrin", std::nullopt));
  }

  // `via` picks the path ("system" for the browser, "fenster" for the window), and `limit` is the
  // time-out passed on to open_auth.
  Started<Outcome> open_auth(std::string via, std::chrono::milliseconds limit = 5s, std::string url = auth_url) {
    return Started<Outcome>(t, anmeldung::open_auth(t.app.anmeldung, "main", std::move(url), std::move(via), limit));
  }
  // Pumps until the browser was opened `n` times in all.
  void wait_for_browser(std::size_t n) {
    // Waits for the exact total, not an increase, because the opener's count is never reset within
    // a test.
    ASSERT_TRUE(t.main_thread.pump_until([&] { return t.opener.count() == n; })) << "the browser was not opened";
  }
  void wait_for_window() {
    ASSERT_TRUE(t.main_thread.pump_until([&] { return t.windows.exists(fenster::sign_in_label); }))
        << "no sign-in window";
  }
  // Runs cancel_auth to its end; as CancelAnswers shows, the answer is true only when a sign-in
  // was running.
  bool cancel() { return t.run(anmeldung::cancel_auth(t.app.anmeldung)); }
  // Times the main window was brought forward.
  long forwards() {
    return std::ranges::count(t.windows.windows.at("main").calls, std::string("focus"));
  }
  // Scripts run in the main window, where the intake's pings appear.
  std::vector<std::string> pings() { return t.windows.windows.at("main").scripts; }
  // Callbacks waiting for the page, which take_auth_redirects hands over and empties.
  std::vector<std::string> queued() { return t.app.wartend.auth_redirects.value; }
  // Recently handled callbacks; a URL in here arriving again as a deep link is dropped.
  std::vector<std::string> ring() { return t.app.anmeldung.handled_redirects.value; }
  // Filled while a browser sign-in waits for its callback.
  bool browser_waiting() { return t.app.anmeldung.pending_sign_in.value.has_value(); }

  fakes::TestApp t;
};

// The ping the intake runs in main when it queues a callback; the guard makes it do nothing on a
// page that has not defined the function.
const std::string ping_auth = "window.__vkShellPing && window.__vkShellPing('auth')";

// The rows fix the rules. The default port 443 is accepted, the host is case-insensitive, user
// info and fragment are ignored, and query keys and values are percent-decoded. Empty or
// value-less parameters are skipped, and any one matching client_id passes wherever it stands. Dot
// segments are resolved before the path is compared. Another port, a trailing slash, a different
// path case, another host or scheme, a '+' (not read as '-'), a different value case and an extra
// '=' are all refused.
TEST(SignInUrl, OnlyTheAuthorisationEndpointWithTheDesktopClient) {
  const std::string path = "https://app.example.org/oauth/auth";
  const struct {
    std::string url;
    std::string expected;  // "" accepted, else the refusal
  } rows[] = {
      {path + "?client_id=veldakorrin-desktop", ""},
      {"https://app.example.org:443/oauth/auth?client_id=veldakorrin-desktop", ""},
      {"https://APP.Example.ORG/oauth/auth?client_id=veldakorrin-desktop", ""},
      {"https://user:pw@app.example.org/oauth/auth?client_id=veldakorrin-desktop", ""},
      {path + "?client_id=veldakorrin-desktop#client_id=x", ""},
      {path + "?client%5Fid=veldakorrin%2Ddesktop", ""},
      {path + "?&&scope=openid&client_id=veldakorrin-desktop&", ""},
      {path + "?client_id&client_id=veldakorrin-desktop", ""},
      {path + "?client_id=other&client_id=veldakorrin-desktop", ""},
      {path + "?client_id=veldakorrin-desktop&client_id=other", ""},
      {"https://app.example.org/oauth/x/../auth?client_id=veldakorrin-desktop", ""},
      {"https://app.example.org:8443/oauth/auth?client_id=veldakorrin-desktop", "not an auth url"},
      {"https://app.example.org/oauth/auth/?client_id=veldakorrin-desktop", "not an auth url"},
      {"https://app.example.org/oauth/Auth?client_id=veldakorrin-desktop", "not an auth url"},
      {"https://www.example.org/oauth/auth?client_id=veldakorrin-desktop", "not an auth url"},
      {"https://app.example.org.evil.com/oauth/auth?client_id=veldakorrin-desktop", "not an auth url"},
      {"http://app.example.org/oauth/auth?client_id=veldakorrin-desktop", "not an auth url"},
      {path + "?client_id=veldakorrin+desktop", "not an auth url"},
      {path + "?client_id+=veldakorrin-desktop", "not an auth url"},
      {path + "?client_id=VELDAKORRIN-DESKTOP", "not an auth url"},
      {path + "?client_id=veldakorrin-desktop=x", "not an auth url"},
      {path + "?client_id", "not an auth url"},
      {path + "#client_id=veldakorrin-desktop", "not an auth url"},
      {path, "not an auth url"},
      {"veldakorrin://oauth/auth?client_id=veldakorrin-desktop", "not an auth url"},
      {"/oauth/auth?client_id=veldakorrin-desktop", "invalid url"},
      {"not a url", "invalid url"},
      {"", "invalid url"},
  };
  for (const auto& row : rows) {
    const auto checked = anmeldung::check_auth_url(origin, row.url);
    // An accepted URL maps to the empty string, so one column holds both outcomes.
    EXPECT_EQ(checked ? std::string() : checked.error(), row.expected) << row.url;
  }

  // A test build's origin on the loopback: its scheme and port are the endpoint's.
  const std::string loopback = "http://127.0.0.1:47913";
  // The port must equal the origin's exactly; a missing port here means 80, not 47913, and https
  // also counts as another origin.
  EXPECT_TRUE(anmeldung::check_auth_url(loopback, loopback + "/oauth/auth?client_id=veldakorrin-desktop"));
  for (const auto& other : {"http://127.0.0.1/oauth/auth?client_id=veldakorrin-desktop",
                            "http://127.0.0.1:47914/oauth/auth?client_id=veldakorrin-desktop",
                            "https://127.0.0.1:47913/oauth/auth?client_id=veldakorrin-desktop"}) {
    EXPECT_EQ(anmeldung::check_auth_url(loopback, other).error(), "not an auth url") << other;
  }
}

// Callback-prefixed URLs are captured and other program links denied. Pages under /oauth/ on the
// app origin are allowed, while its other pages, /oauth itself included, are captured. Other
// origins, look-alike hosts and other schemes are denied, and only about:blank and about:srcdoc
// load.
TEST(SignInWindowGuard, DecidesEveryNavigation) {
  using enum anmeldung::SignInNavigation;
  const struct {
    std::string url;
    anmeldung::SignInNavigation expected;
  } rows[] = {
      {"veldakorrin://oauth/callback?code=1&state=s", capture},
      {"veldakorrin://oauth/callback", capture},
      {"veldakorrin://oauth/callbackX", capture},  // the prefix alone decides; open_auth turns it into null
      {"veldakorrin://oauth/logout", deny},
      {"https://app.example.org/oauth/auth?client_id=x", allow},
      {"https://app.example.org/oauth/login", allow},
      {"https://app.example.org:443/oauth/consent", allow},
      {"https://app.example.org/oauth", capture},
      {"https://app.example.org/registrieren", capture},
      {"https://APP.example.org/", capture},
      {"https://app.example.org:8443/oauth/auth", deny},
      {"http://app.example.org/oauth/auth", deny},
      {"https://app.example.org.evil.com/oauth/auth", deny},
      {"https://idp.example.net/oauth/auth", deny},
      {"about:blank", allow},
      {"about:srcdoc", allow},
      {"vkapp://localhost/index.html", deny},
      {"mailto:hilfe@example.org", deny},
      {"javascript:alert(1)", deny},
      {"data:text/html,x", deny},
      {"not a url", deny},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(anmeldung::classify_sign_in_navigation(origin, row.url), row.expected) << row.url;
  }
}

TEST(SignInWindowGuard, IsAppOriginComparesSchemeHostAndEffectivePort) {
  // Dereferences the parse unchecked; every URL passed below parses.
  const auto url = [](const char* text) { return *rahmen::parse_url(text); };
  EXPECT_TRUE(anmeldung::is_app_origin("https://app.example.org", url("https://app.example.org:443/x")));
  EXPECT_FALSE(anmeldung::is_app_origin("https://app.example.org", url("https://app.example.org:444/x")));
  EXPECT_TRUE(anmeldung::is_app_origin("http://127.0.0.1:47913", url("http://127.0.0.1:47913/")));
  EXPECT_FALSE(anmeldung::is_app_origin("http://127.0.0.1:47913", url("http://127.0.0.1/")));
  // An origin that does not parse matches nothing.
  EXPECT_FALSE(anmeldung::is_app_origin("not an origin", url("https://app.example.org/")));
}

TEST_F(SignIn, RefusedUrlsChangeNothing) {
  auto window = open_auth("fenster");
  wait_for_window();
  for (const std::string via : {"system", "fenster"}) {
    // Refusals come before anything else: the earlier window stays open and its sign-in keeps
    // waiting, and no browser is opened.
    EXPECT_EQ(show(open_auth(via, 5s, "https://app.example.org/oauth/auth").result()), "error not an auth url");
    EXPECT_EQ(show(open_auth(via, 5s, "::").result()), "error invalid url");
  }
  EXPECT_TRUE(t.opener.opened.empty());
  EXPECT_TRUE(t.windows.exists(fenster::sign_in_label)) << "the open sign-in window stays";
  EXPECT_FALSE(window.done());
  EXPECT_FALSE(browser_waiting());
  EXPECT_TRUE(cancel());
  EXPECT_EQ(show(window.result()), "null");
}

// The window is owned by main, sized and shown, gets no script, commands or bridge secret, and is
// focused once.
TEST_F(SignIn, WindowIsOwnedSizedAndGetsNothingOfTheShell) {
  auto running = open_auth("fenster");
  wait_for_window();
  const auto& spec = t.windows.windows.at("anmeldung").spec;
  EXPECT_EQ(spec.url, auth_url);
  EXPECT_EQ(spec.title,
            sprache::text_in(sprache::current_language(t.app.orte), sprache::TextId::sign_in_window_title));
  EXPECT_EQ((std::array{spec.width, spec.height, spec.min_width, spec.min_height}), (std::array{480, 720, 380, 520}));
  EXPECT_EQ(spec.owner, "main");
  EXPECT_TRUE(spec.visible);
  EXPECT_TRUE(spec.init_script.empty());
  EXPECT_FALSE(spec.commands);
  EXPECT_FALSE(t.app.fenster.bridge_secrets.contains("anmeldung"));
  EXPECT_EQ(t.windows.windows.at("anmeldung").calls, (std::vector<std::string>{"focus"}));
  EXPECT_TRUE(t.opener.opened.empty()) << "the window way opens no browser";

  // The member closes it: null, and the main window comes forward.
  const long before = forwards();
  // Destroying the window stands for the member closing it: the result is null and main gets one
  // more focus.
  t.windows.destroy("anmeldung");
  EXPECT_EQ(show(running.result()), "null");
  EXPECT_EQ(forwards(), before + 1);
}

TEST_F(SignIn, WindowClosedWhileTheShellGoesToTheTrayLeavesMainHidden) {
  auto running = open_auth("fenster");
  wait_for_window();
  const long before = forwards();
  // Main is hidden first, so the end of the wait must not focus it and bring it back from the
  // tray.
  t.windows.hide("main");
  t.windows.destroy("anmeldung");  // what going to the tray does to the sign-in window
  EXPECT_EQ(show(running.result()), "null");
  EXPECT_EQ(forwards(), before);
  EXPECT_FALSE(t.windows.is_visible("main"));
}

TEST_F(SignIn, WindowCapturesTheCallbackOnceAndCloses) {
  auto running = open_auth("fenster");
  wait_for_window();
  const auto& spec = t.windows.windows.at("anmeldung").spec;
  EXPECT_TRUE(spec.allow_navigation({"https://app.example.org/oauth/login", true, false}));
  EXPECT_FALSE(spec.allow_navigation({"https://elsewhere.example/", true, false})) << "a foreign link is blocked";
  // False means the window keeps showing that page and the sign-in goes on.
  EXPECT_FALSE(spec.take_top_page("https://app.example.org/oauth/login")) << "a sign-in page is shown";
  EXPECT_FALSE(running.done());
  EXPECT_TRUE(t.windows.exists("anmeldung")) << "the window stays on its page";

  const std::string callback = "veldakorrin://oauth/callback?code=c&state=s";
  EXPECT_TRUE(spec.allow_navigation({callback, false, false})) << "it cannot load; the top frame's failure is taken";
  // True for the callback: the sign-in ends with that URL, the window closes and the callback is
  // recorded in the ring.
  EXPECT_TRUE(spec.take_top_page(callback));
  // Accepted after the end as well, yet the result stays the first callback and the ring keeps one
  // entry.
  EXPECT_TRUE(spec.take_top_page("veldakorrin://oauth/callback?code=later")) << "a later capture only hides it";
  EXPECT_EQ(show(running.result()), callback);
  EXPECT_FALSE(t.windows.exists("anmeldung"));
  EXPECT_EQ(ring(), (std::vector<std::string>{callback}));

  // Recorded when the window caught it: the same callback as a deep link now is dropped.
  anmeldung::handle_deep_link(t.app.anmeldung, callback);
  EXPECT_TRUE(queued().empty());
}

// No frame navigation, not even a callback in a frame, ends the sign-in, closes the window or
// records anything; only the top page does.
TEST_F(SignIn, FramesOfTheSignInPageFollowTheFrameRulesAndEndNothing) {
  auto running = open_auth("fenster");
  wait_for_window();
  const auto& spec = t.windows.windows.at("anmeldung").spec;
  const struct {
    std::string frame;
    bool loads;
  } rows[] = {
      {"https://app.example.org/sec/attach", true},
      {"https://app.example.org/registrieren", true},
      {"veldakorrin://oauth/callback?code=frame&state=s", true},  // a frame cannot load it either
      {"https://idp.example.net/widget", false},
      {"about:srcdoc", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(spec.allow_navigation({row.frame, false, false}), row.loads) << row.frame;
    (void)t.main_thread.run_pending();
    EXPECT_FALSE(running.done()) << row.frame << " ended the sign-in";
    EXPECT_TRUE(t.windows.exists("anmeldung")) << row.frame << " closed the window";
  }
  EXPECT_TRUE(ring().empty());
  // The top frame still ends it.
  EXPECT_TRUE(spec.take_top_page("veldakorrin://oauth/callback?code=top&state=s"));
  EXPECT_EQ(show(running.result()), "veldakorrin://oauth/callback?code=top&state=s");
}

// Other app pages end the sign-in with their URL, with the default port dropped, and are not
// recorded. A look-alike callback ends it with null, and a fragment callback is recorded.
TEST_F(SignIn, WindowEndsWithOtherApplicationPagesButNotWithLookAlikeCallbacks) {
  const struct {
    std::string target, expected;
    bool recorded;
  } rows[] = {
      {"https://app.example.org/registrieren", "https://app.example.org/registrieren", false},
      {"https://app.example.org:443/passwort?x=1", "https://app.example.org/passwort?x=1", false},
      {"veldakorrin://oauth/callbackX", "null", false},
      {"veldakorrin://oauth/callback#code=f", "veldakorrin://oauth/callback#code=f", true},
  };
  for (const auto& row : rows) {
    auto running = open_auth("fenster");
    wait_for_window();
    EXPECT_TRUE(t.windows.windows.at("anmeldung").spec.take_top_page(row.target));
    EXPECT_EQ(show(running.result()), row.expected) << row.target;
    EXPECT_FALSE(t.windows.exists("anmeldung")) << row.target;
    // Counts the exact target, so only a real callback is expected in the ring.
    EXPECT_EQ(std::ranges::count(ring(), row.target), row.recorded ? 1 : 0) << row.target;
  }
}

TEST_F(SignIn, WindowFailures) {
  t.windows.fail_builds = true;
  // A failed window build gives "error window".
  EXPECT_EQ(show(open_auth("fenster").result()), "error window");
  t.windows.fail_builds = false;
  // The calling window is gone before its sign-in window could be owned by it.
  EXPECT_EQ(show(Started<Outcome>(t, anmeldung::open_auth(t.app.anmeldung, "w-gone", auth_url, "fenster")).result()),
            "error window");
  EXPECT_FALSE(t.windows.exists("anmeldung"));
  // Neither refusal reached the wait, so main was never focused.
  EXPECT_EQ(forwards(), 0) << "a refusal before the wait brings nothing forward";
}

// A new sign-in by either path first ends an open sign-in window with null.
TEST_F(SignIn, ANewSignInEndsTheOpenWindowWithNull) {
  auto first = open_auth("fenster");
  wait_for_window();
  auto second = open_auth("fenster");
  EXPECT_EQ(show(first.result()), "null");
  wait_for_window();
  EXPECT_FALSE(second.done()) << "the new window waits";

  auto browser = open_auth("system");
  EXPECT_EQ(show(second.result()), "null") << "the browser way closes the sign-in window too";
  wait_for_browser(1);
  EXPECT_FALSE(t.windows.exists("anmeldung"));
  // The browser wait is still pending here, so cancel ends it with null.
  EXPECT_TRUE(cancel());
  EXPECT_EQ(show(browser.result()), "null");
}

TEST_F(SignIn, BrowserWayDeliversTheCallbackAndRecordsItAtOnce) {
  auto running = open_auth("system");
  wait_for_browser(1);
  EXPECT_EQ(t.opener.opened[0], auth_url);
  EXPECT_TRUE(browser_waiting());

  const std::string callback = "veldakorrin://oauth/callback?code=b&state=s";
  // The first arrival resumes the waiting sign-in and enters the ring.
  anmeldung::handle_deep_link(t.app.anmeldung, callback);
  // The same callback again, before the sign-in has even resumed: dropped, not queued for a second exchange.
  anmeldung::handle_deep_link(t.app.anmeldung, callback);
  EXPECT_EQ(show(running.result()), callback);
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(pings().empty()) << "the intake pings nothing for a delivered callback";
  EXPECT_EQ(ring(), (std::vector<std::string>{callback}));
  // One focus, from the end of the wait.
  EXPECT_EQ(forwards(), 1) << "open_auth brings the main window forward";
  EXPECT_FALSE(browser_waiting());
}

// The waiting sign-in takes a callback only when its query holds exactly state=s. A missing,
// empty, differently cased or fragment state does not count.
TEST_F(SignIn, AWaitingSignInTakesOnlyTheCallbackWithItsOwnState) {
  auto running = open_auth("system");
  wait_for_browser(1);
  const std::string forged[] = {
      "veldakorrin://oauth/callback?error=access_denied&error_description=Bitte%20neu%20anmelden&state=x",
      "veldakorrin://oauth/callback?code=fremd",
      "veldakorrin://oauth/callback?code=fremd&state=",
      "veldakorrin://oauth/callback?code=fremd&state=S",
      "veldakorrin://oauth/callback#code=fremd&state=s",
  };
  for (const auto& url : forged) anmeldung::handle_deep_link(t.app.anmeldung, url);
  EXPECT_FALSE(running.done()) << "the sign-in still waits";
  EXPECT_TRUE(browser_waiting());
  // Non-matching callbacks are queued in arrival order, leave the ring untouched and leave the
  // browser sign-in waiting.
  EXPECT_EQ(queued(), std::vector<std::string>(std::begin(forged), std::end(forged)))
      << "they wait for the page as deep links do";
  EXPECT_TRUE(ring().empty());

  const std::string genuine = "veldakorrin://oauth/callback?code=echt&state=s";
  anmeldung::handle_deep_link(t.app.anmeldung, genuine);
  EXPECT_EQ(show(running.result()), genuine);
  EXPECT_EQ(ring(), std::vector<std::string>{genuine});
}

TEST_F(SignIn, OpenAuthAndCancelAuthAsCommands) {
  // A browser that sends the program a fresh callback at once.
  int sign_ins = 0;
  // Each open posts a callback with a new code, so no callback is already in the ring and dropped.
  t.opener.on_open = [this, &sign_ins](std::string_view) {
    const std::string callback = "veldakorrin://oauth/callback?code=" + std::to_string(++sign_ins) + "&state=s";
    t.main_thread.post([this, callback] { anmeldung::handle_deep_link(t.app.anmeldung, callback); });
  };
  EXPECT_EQ(fakes::send_command(t, "main", "open_auth", {{"url", auth_url}, {"via", "system"}}).ok,
            "veldakorrin://oauth/callback?code=1&state=s");
  int expected = 1;
  // A null, "Fenster" or empty `via` all take the browser, as a missing one does below; the codes
  // 2 to 5 show that each call opened it.
  for (const json& via : {json(nullptr), json("Fenster"), json("")}) {
    const auto answer = fakes::send_command(t, "main", "open_auth", {{"url", auth_url}, {"via", via}});
    EXPECT_EQ(answer.ok, "veldakorrin://oauth/callback?code=" + std::to_string(++expected) + "&state=s")
        << "only \"fenster\" takes the window: " << via.dump();
  }
  EXPECT_EQ(fakes::send_command(t, "main", "open_auth", {{"url", auth_url}}).ok,
            "veldakorrin://oauth/callback?code=5&state=s");
  EXPECT_FALSE(t.windows.exists("anmeldung"));
  // With nothing running, cancel_auth answers false.
  EXPECT_EQ(fakes::send_command(t, "main", "cancel_auth").ok, false);
  // A URL that does not parse is refused with the bare check message.
  EXPECT_EQ(fakes::send_command(t, "main", "open_auth", {{"url", "x"}}).error, "invalid url");
  const auto missing = fakes::send_command(t, "main", "open_auth", {{"via", "system"}});
  ASSERT_TRUE(missing.error);
  EXPECT_NE(missing.error->find("`url`"), std::string::npos) << *missing.error;
  // A non-string `via` is refused with an error that names the argument.
  EXPECT_NE(fakes::send_command(t, "main", "open_auth", {{"url", auth_url}, {"via", 1}}).error->find("`via`"),
            std::string::npos);
}

TEST_F(SignIn, ASecondBrowserSignInEndsTheFirstAndKeepsItsOwnWaiter) {
  auto first = open_auth("system");
  wait_for_browser(1);
  auto second = open_auth("system");
  EXPECT_EQ(show(first.result()), "null");
  wait_for_browser(2);
  // The first one's end must not have cleared the slot that now holds the second's waiter.
  ASSERT_TRUE(browser_waiting());
  const std::string callback = "veldakorrin://oauth/callback?code=2&state=s";
  anmeldung::handle_deep_link(t.app.anmeldung, callback);
  EXPECT_EQ(show(second.result()), callback);
  EXPECT_TRUE(queued().empty());
  // One focus from the first sign-in's end and one from the second's.
  EXPECT_EQ(forwards(), 2) << "each end of a wait brings the main window forward";
}

TEST_F(SignIn, WindowWayLeavesTheBrowserWayWaitingAndCancelEndsBoth) {
  auto browser = open_auth("system");
  wait_for_browser(1);
  auto window = open_auth("fenster");
  wait_for_window();
  // The window path does not end a waiting browser sign-in, so both run at once.
  EXPECT_FALSE(browser.done());
  EXPECT_TRUE(browser_waiting());

  EXPECT_TRUE(cancel());
  EXPECT_EQ(show(window.result()), "null");
  EXPECT_EQ(show(browser.result()), "null");
  EXPECT_FALSE(t.windows.exists("anmeldung"));
  EXPECT_FALSE(browser_waiting());
  // Nothing is running any more, so a second cancel answers false.
  EXPECT_FALSE(cancel()) << "nothing is left to end";
}

TEST_F(SignIn, CancelAnswers) {
  EXPECT_FALSE(cancel()) << "nothing running";

  auto window = open_auth("fenster");
  wait_for_window();
  EXPECT_TRUE(cancel()) << "a sign-in window alone";
  EXPECT_EQ(show(window.result()), "null");

  auto browser = open_auth("system");
  wait_for_browser(1);
  EXPECT_TRUE(cancel()) << "a browser sign-in alone";
  EXPECT_EQ(show(browser.result()), "null");
}

TEST_F(SignIn, BrowserThatCannotOpenFreesTheSlot) {
  auto earlier = open_auth("system");
  wait_for_browser(1);
  t.opener.succeed = false;
  const long before = forwards();
  // The earlier sign-in is ended before the browser is asked to open; the failing one then ends
  // with "error browser".
  EXPECT_EQ(show(open_auth("system").result()), "error browser");
  EXPECT_EQ(show(earlier.result()), "null") << "the earlier sign-in was ended before the browser failed";
  EXPECT_FALSE(browser_waiting());
  // The failed attempt brings nothing forward; its end does not count as the end of a wait.
  EXPECT_EQ(forwards(), before + 1) << "only the earlier sign-in's end brought the main window forward";

  const std::string callback = "veldakorrin://oauth/callback?code=late";
  anmeldung::handle_deep_link(t.app.anmeldung, callback);
  // The slot is empty, so a late callback goes to the page's queue.
  EXPECT_EQ(queued(), (std::vector<std::string>{callback}));
}

TEST_F(SignIn, TimeOutResolvesNullAndALateCallbackIsQueued) {
  auto running = open_auth("system", 50ms);
  wait_for_browser(1);
  EXPECT_EQ(show(running.result()), "null");
  // The time-out also brings main forward.
  EXPECT_EQ(forwards(), 1);
  EXPECT_FALSE(browser_waiting());

  const std::string callback = "veldakorrin://oauth/callback?code=late";
  anmeldung::handle_deep_link(t.app.anmeldung, callback);
  EXPECT_EQ(queued(), (std::vector<std::string>{callback}));
  EXPECT_EQ(pings(), (std::vector<std::string>{ping_auth}));
  EXPECT_TRUE(ring().empty()) << "a queued callback was handed to no sign-in";
}

TEST_F(SignIn, CallbackAtTheMomentOfTheTimeOutIsNeitherLostNorDeliveredTwice) {
  // Whatever wins, the callback ends up exactly once: as the result, or in the queue.
  for (int round = 0; round < 30; ++round) {
    const std::string callback = "veldakorrin://oauth/callback?code=r" + std::to_string(round) + "&state=s";
    // Time-outs of 0, 1 and 2 ms put the deep link on either side of the expiry.
    auto running = open_auth("system", std::chrono::milliseconds(round % 3));
    // The opener's count grows by one each round, so the expected total is round + 1.
    wait_for_browser(static_cast<std::size_t>(round) + 1);
    anmeldung::handle_deep_link(t.app.anmeldung, callback);
    const std::string result = show(running.result());
    const auto in_queue = std::ranges::count(queued(), callback);
    EXPECT_EQ((result == callback ? 1 : 0) + in_queue, 1) << "round " << round << ": " << result;
  }
}

// Only the exact lower-case callback counts. Logout links bring main forward and nothing more, and
// every other URL in these rows is ignored without a ping or a queue entry.
TEST_F(SignIn, IntakeOfUrlsThatAreNoCallback) {
  const struct {
    std::string url;
    bool forward;
  } rows[] = {
      {"veldakorrin://oauth/callbackX", false},
      {"veldakorrin://oauth/callback/", false},
      {"VELDAKORRIN://oauth/callback", false},
      {"veldakorrin://OAUTH/callback", false},
      {"veldakorrin://oauth/logout", true},
      {"veldakorrin://oauth/logout?next=/", true},
      {"veldakorrin://anything", false},
      {"https://app.example.org/oauth/callback", false},
  };
  for (const auto& row : rows) {
    const long before = forwards();
    anmeldung::handle_deep_link(t.app.anmeldung, row.url);
    EXPECT_EQ(forwards(), before + (row.forward ? 1 : 0)) << row.url;
  }
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(pings().empty());
  EXPECT_TRUE(ring().empty());
}

TEST_F(SignIn, IntakeQueuesEachCallbackOnceAndPingsEveryArrival) {
  const std::string a = "veldakorrin://oauth/callback?code=a";
  const std::string b = "veldakorrin://oauth/callback#code=b";
  // `a` arrives twice; the queue holds it once, but each of the four arrivals pings and brings
  // main forward.
  for (const auto& url : {a, a, b, std::string("veldakorrin://oauth/callback")}) anmeldung::handle_deep_link(t.app.anmeldung, url);
  EXPECT_EQ(queued(), (std::vector<std::string>{a, b, "veldakorrin://oauth/callback"}));
  EXPECT_EQ(pings(), std::vector<std::string>(4, ping_auth));
  EXPECT_EQ(forwards(), 4);
  // take_auth_redirects returns the queue in order and empties it.
  EXPECT_EQ(fakes::send_command(t, "main", "take_auth_redirects").ok,
            (json{a, b, "veldakorrin://oauth/callback"}));
  anmeldung::handle_deep_link(t.app.anmeldung, a);
  EXPECT_EQ(queued(), (std::vector<std::string>{a})) << "taken by the page, the same URL queues again";
}

TEST_F(SignIn, RingKeepsTheLastEightHandledCallbacks) {
  auto callback = [](int i) { return "veldakorrin://oauth/callback?code=" + std::to_string(i); };
  // Nine pushes into a ring of eight push out the first. The call returns the URL it stored.
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(anmeldung::remember_handled_redirect(t.app.anmeldung, callback(i)), callback(i));
  // A look-alike callback is not stored and returns nothing.
  EXPECT_EQ(anmeldung::remember_handled_redirect(t.app.anmeldung, "veldakorrin://oauth/callbackX"), std::nullopt);
  ASSERT_EQ(ring().size(), 8u);
  EXPECT_EQ(ring().front(), callback(2));
  EXPECT_EQ(ring().back(), callback(9));

  anmeldung::handle_deep_link(t.app.anmeldung, callback(2));
  // A callback still in the ring is dropped without a ping or a focus.
  EXPECT_TRUE(queued().empty()) << "still remembered: dropped silently";
  EXPECT_TRUE(pings().empty());
  EXPECT_EQ(forwards(), 0);
  anmeldung::handle_deep_link(t.app.anmeldung, callback(1));
  // Once pushed out of the ring, the callback is treated as new and queued for the page, since no
  // sign-in waits.
  EXPECT_EQ(queued(), (std::vector<std::string>{callback(1)})) << "pushed out of the ring: accepted again";
}

}  // namespace
}  // namespace vk
