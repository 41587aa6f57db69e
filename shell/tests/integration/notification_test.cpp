// Notifications through a notification server on the session bus: what the server is sent, and which clicks come
// back (only the server's own, only the click on the notification itself).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "integration/notification_server.h"
#include "integration/program.h"
#include "meldung/notifier.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;

// The notifier hears the server in this thread's main context.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // done is checked first, so a condition that already holds returns true even with a zero limit.
  // Each round drains every pending event of the thread-default context without blocking, then
  // sleeps 1 ms. The result is false only once the deadline passes with done still false.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// done never holds, so this runs the context for the whole span. It lets late signals arrive
// before a test asserts that nothing more came.
void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

// As the checks below show, "veldaKorrin" becomes the app name, "Zug <1>" the summary, text the
// body, and "Öffnen" the default action's label. The two de.veldakorrin.Desktop values come back
// as icon and desktop-entry hint, and target is what a click hands back.
meldung::Meldung meldung_for(std::string text, std::string target) {
  return {"veldaKorrin", "de.veldakorrin.Desktop", "Zug <1>", std::move(text), std::move(target),
          "de.veldakorrin.Desktop", "Öffnen"};
}

TEST(Notifications, WithoutAServerOnTheBusNothingIsShown) {
  const auto notifier = meldung::gdbus_notifier();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(notifier->show(meldung_for("x", "/")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "no server is no wait";
}

TEST(Notifications, AMarkupServerGetsTheTextEscapedAndTheClickComesBackWithItsTarget) {
  NotificationServer server({"body", "body-markup", "actions"});
  const auto notifier = meldung::gdbus_notifier();
  std::vector<std::string> clicks;
  notifier->on_click([&](std::string target) { clicks.push_back(std::move(target)); });

  ASSERT_TRUE(notifier->show(meldung_for("Anna & <b>Bert</b>", "/partien/7")));
  ASSERT_TRUE(notifier->show(meldung_for("Nachricht", "/nachrichten")));
  const auto first = server.wait_for_notify(0, 5s);
  const auto second = server.wait_for_notify(1, 5s);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->app_name, "veldaKorrin");
  EXPECT_EQ(first->summary, "Zug <1>") << "the summary is plain text for every server";
  // The body is escaped because this server lists body-markup; the plain server below gets the
  // same text unchanged.
  EXPECT_EQ(first->body, "Anna &amp; &lt;b&gt;Bert&lt;/b&gt;");
  EXPECT_EQ(first->actions, (std::vector<std::string>{"default", "Öffnen"}));
  EXPECT_EQ(first->icon, "de.veldakorrin.Desktop");
  EXPECT_EQ(first->string_hints.at("desktop-entry"), "de.veldakorrin.Desktop");
  EXPECT_EQ(first->replaces_id, 0u);
  EXPECT_EQ(first->expire_timeout, -1) << "the server's own duration";

  // Another program on the bus cannot click for the server.
  GDBusConnection* other = new_session_connection();
  // This ActionInvoked for the first notification comes from another connection. If the notifier
  // counted it, clicks would start with /partien/7 instead of /nachrichten.
  g_dbus_connection_emit_signal(other, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                "ActionInvoked", g_variant_new("(us)", first->id, "default"), nullptr);
  g_dbus_connection_flush_sync(other, nullptr, nullptr);
  g_object_unref(other);

  // The second notification is clicked before the first, so the order of clicks shows that each
  // click maps to its own target.
  server.click(second->id);
  ASSERT_TRUE(pump_until([&] { return clicks.size() == 1; }, 5s));
  server.click(first->id);
  ASSERT_TRUE(pump_until([&] { return clicks.size() == 2; }, 5s));
  pump_for(300ms);
  EXPECT_EQ(clicks, (std::vector<std::string>{"/nachrichten", "/partien/7"}));

  // A click after the notification closed, and one on a notification of someone else, bring nothing.
  server.close(first->id);
  server.invoke(first->id, "default");
  // The server issued only ids 41 and 42 here, so 4711 belongs to no notification of this
  // notifier.
  server.invoke(4711, "default");
  pump_for(300ms);
  EXPECT_EQ(clicks.size(), 2u);
}

TEST(Notifications, APlainServerGetsTheTextAsItIsAndARefusalShowsNothing) {
  {
    NotificationServer server({"body", "actions"});
    const auto notifier = meldung::gdbus_notifier();
    ASSERT_TRUE(notifier->show(meldung_for("Anna & <b>Bert</b>", "/")));
    const auto shown = server.wait_for_notify(0, 5s);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->body, "Anna & <b>Bert</b>");
  }
  NotificationServer refusing({"body"}, true);
  EXPECT_FALSE(meldung::gdbus_notifier()->show(meldung_for("x", "/")));
}

// The page's road: notify, the member clicks, the main page gets the target.
TEST(Notifications, APageNotifiesAndClicksBringItsTargetsBack) {
  NotificationServer server({"body", "body-markup", "actions"});
  ProbeServer probes;
  Sandbox sandbox;
  // LANGUAGE=fr is what gives the action label "Ouvrir" checked below.
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/notify.html"}, {"LANGUAGE", "fr"}});

  auto steps = next_steps(probes, 3);
  ASSERT_EQ(steps.size(), 3u) << "every step reported once";
  EXPECT_EQ(steps["notify"], true);
  EXPECT_EQ(steps["notify again"], true);
  EXPECT_EQ(steps["foreign target"], true);
  std::vector<NotificationServer::Notify> shown;
  for (std::size_t i = 0; i < 3; ++i) {
    auto notify = server.wait_for_notify(i, 5s);
    ASSERT_TRUE(notify);
    shown.push_back(*notify);
  }
  EXPECT_EQ(shown[0].app_name, "veldaKorrin");
  EXPECT_EQ(shown[0].summary, "veldaKorrin");
  EXPECT_EQ(shown[0].body, "Anna zog &lt;e4&gt;");
  EXPECT_EQ(shown[0].actions, (std::vector<std::string>{"default", "Ouvrir"}))
      << "the click, named in the shell's language";
  EXPECT_EQ(shown[0].icon, shown[0].string_hints["desktop-entry"]);
  EXPECT_FALSE(shown[0].icon.empty());

  // All three notifications are clicked. The page reports their targets in one body, and the third
  // comes back as "/".
  for (const auto& notify : shown) server.click(notify.id);
  const auto clicks = probes.next_body(30s);
  ASSERT_TRUE(clicks) << "the page got no clicks";
  EXPECT_EQ(nlohmann::json::parse(*clicks)["value"], nlohmann::json({"/partien/7", "/partien/7", "/"}));
}

}  // namespace
}  // namespace vk::testing
