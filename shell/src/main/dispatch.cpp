/*
 * Routes each command a page sends to the shell. A message first has to pass the sender check. Its
 * name is then looked up in a fixed table, its arguments are decoded against that row's rules, and
 * the row's handler runs. At-once handlers answer the reply on the calling thread. Task handlers
 * are wrapped in a coroutine spawned on the runtime, which answers the reply when the task
 * completes. Handlers return Ergebnis values or plain values; to_answer turns them into JSON or a
 * refusal text, and send resolves or rejects the reply from that. The same table feeds
 * bridge_commands, so the names and rules a page is told are the ones the dispatcher checks.
 */
#include "main/dispatch.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <variant>

#include "aktualisierung/aktualisierung.h"
#include "anmeldung/sign_in.h"
#include "bridge/queues.h"
#include "bridge/save_file.h"
#include "bridge/secure_store.h"
#include "einstellungen/settings.h"
#include "fenster/fenster.h"
#include "infobereich/close_request.h"
#include "infobereich/infobereich.h"
#include "kern/probe.h"
#include "meldung/meldung.h"
#include "sprache/set_language.h"

namespace vk::main {

namespace {

using nlohmann::json;
using Answer = rahmen::Ergebnis<json>;

// What every handler gets: the window whose page sent the command, and the arguments its rules took.
struct Call {
  // The label of the sending window; set_title acts on it and open_auth is handed it.
  std::string label;
  DecodedArgs args;
};

// At-once commands run to their end on the main thread; task commands run on the runtime and may wait there.
using AtOnce = Answer (*)(Shell&, const Call&);
using AsTask = rahmen::Task<Answer> (*)(Shell&, Call);

// One row per command: its name, the rules of its arguments, its handler.
struct Command {
  std::string_view name;
  std::vector<ArgRule> args;
  // The alternative held here decides the path in dispatch_bridge_command: an AtOnce answers
  // inline, an AsTask is spawned on the runtime.
  std::variant<AtOnce, AsTask> run;
};

// The reply's JSON: nothing and an empty optional as null.
json reply_value(rahmen::Nichts) { return nullptr; }
// Overload resolution prefers these exact non-template matches, so Nichts becomes null and a json
// passes through unchanged; any other type goes through json's constructor, e.g. a bool true
// becomes JSON true.
json reply_value(json value) { return value; }
template <typename T>
json reply_value(std::optional<T> value) {
  return value ? json(std::move(*value)) : json(nullptr);
}
template <typename T>
json reply_value(T value) {
  return json(std::move(value));
}

// The page's answer to a handler's result: the refusal's text, or the value.
template <typename T>
Answer to_answer(rahmen::Ergebnis<T> result) {
  // A failed result keeps its error text as a Fehler, so the page's promise is rejected with that
  // text; only a success reaches reply_value.
  if (!result) return rahmen::Fehler{result.error()};
  return reply_value(std::move(result.value()));
}
template <typename T>
Answer to_answer(T value) {
  return reply_value(std::move(value));
}

// Short names for the argument kinds keep each table row on one line.
constexpr auto text = ArgKind::text;
constexpr auto optional_text = ArgKind::optional_text;
constexpr auto unsigned_number = ArgKind::unsigned_number;
constexpr auto any = ArgKind::any;

// Hands over what the waiting queue of that kind holds; the three take_ commands differ only in
// the kind.
Answer take(Shell& shell, bridge::PingKind kind) { return to_answer(bridge::take_queue(shell.wartend, kind)); }

Answer notify(Shell& shell, const Call& call) {
  const auto& target = call.args.optional_text("target");
  // Turns the decoded optional string into an optional view over it; the view points into call,
  // which outlives the notify call.
  const auto given = target ? std::optional<std::string_view>(*target) : std::nullopt;
  return to_answer(meldung::notify(shell.desktop.notifier, shell.context, shell.orte, call.args.text("title"),
                                   call.args.text("text"), given));
}

Answer open_in_main(Shell& shell, const Call& call) {
  const std::string& path = call.args.text("path");
  // A path the fenster rules refuse answers false instead of rejecting; an accepted one is queued
  // as a navigation ping, which the main page collects with take_navigation.
  if (!fenster::is_app_path(path)) return to_answer(false);
  bridge::deliver(shell.wartend, bridge::PingKind::nav, path);
  return to_answer(true);
}

Answer open_external(Shell& shell, const Call& call) {
  const auto url = rahmen::parse_url(call.args.text("url"));
  if (!url) return rahmen::Fehler{"invalid url"};
  const bool web = (url->scheme == "http" || url->scheme == "https") && !url->host.empty();
  if (!web && url->scheme != "mailto") return rahmen::Fehler{"scheme"};
  // Web links open as parsed; mailto links go through mail_link_without_attachments, and its empty
  // answer is refused as an invalid url.
  const auto target = web ? std::optional<std::string>(url->href) : fenster::mail_link_without_attachments(*url);
  if (!target) return rahmen::Fehler{"invalid url"};
  // A failure of the desktop's opener is reported as "browser".
  if (!shell.desktop.opener.open_uri(*target)) return rahmen::Fehler{"browser"};
  return to_answer(true);
}

Answer tray_available(Shell& shell, const Call&) { return to_answer(infobereich::tray_available(shell.infobereich)); }

Answer set_title(Shell& shell, const Call& call) {
  // The title goes to the window that sent the command, found by its label.
  fenster::set_title(shell.fenster, call.label, call.args.text("title"));
  return to_answer(rahmen::Nichts{});
}

// This build has no payment window and no sign-in with that provider: the commands take their arguments and refuse.
Answer off(Shell&, const Call&) { return rahmen::Fehler{"off"}; }

// The test hooks take their arguments and change nothing; a test build lets the integration tests see them.
Answer test_hook(Shell&, const Call&) { return to_answer(rahmen::Nichts{}); }

Answer testhook_result(Shell&, const Call& call) {
  // Writes the hook's name and JSON text as a probe line; e.g. name "x" gives the tag "hook x".
  kern::probe("hook " + call.args.text("name"), call.args.text("json"));
  return to_answer(rahmen::Nichts{});
}

// Task handlers take the Call by value, so it lives in the coroutine frame across each co_await; a
// reference would point into the dispatcher's stack, which is gone by then.
rahmen::Task<Answer> open_window(Shell& shell, Call call) {
  co_return to_answer(co_await fenster::open_window(shell.fenster, call.args.text("path"), call.args.text("key"),
                                                    call.args.optional_text("title")));
}

rahmen::Task<Answer> open_auth(Shell& shell, Call call) {
  co_return to_answer(co_await anmeldung::open_auth(shell.anmeldung, std::move(call.label), call.args.text("url"),
                                                 call.args.optional_text("via")));
}

rahmen::Task<Answer> cancel_auth(Shell& shell, Call) { co_return to_answer(co_await anmeldung::cancel_auth(shell.anmeldung)); }

rahmen::Task<Answer> get_shell_setting(Shell& shell, Call call) {
  co_return to_answer(einstellungen::get_shell_setting(shell.orte, call.args.text("key")));
}

rahmen::Task<Answer> set_shell_setting(Shell& shell, Call call) {
  co_return to_answer(einstellungen::set_shell_setting(shell.orte, call.args.text("key"), call.args.any("value")));
}

rahmen::Task<Answer> set_language(Shell& shell, Call call) {
  // The tray menu and the titles of the sign-in and payment windows follow a change of the language.
  auto follow = [&shell] {
    // Handed to sprache::set_language together with the main thread, which decides when it runs.
    infobereich::rebuild_tray_menu(shell.infobereich);
    fenster::retitle_windows(shell.desktop.windows, shell.orte);
  };
  co_return to_answer(
      co_await sprache::set_language(shell.orte, shell.desktop.main_thread, call.args.text("lang"), std::move(follow)));
}

// The secure store's calls block on the desktop's secret store; they run on the runtime's blocking lane.
rahmen::Task<Answer> secure_get(Shell& shell, Call call) {
  // The lambda captures call by reference; the task's frame, which owns call, stays suspended
  // until the blocking lane returns, so the reference stays valid.
  co_return to_answer(co_await rahmen::on_blocking_lane(
      shell.desktop.runtime, [&] { return bridge::secure_get(shell.desktop.credentials, call.args.text("key")); }));
}

rahmen::Task<Answer> secure_set(Shell& shell, Call call) {
  co_return to_answer(co_await rahmen::on_blocking_lane(shell.desktop.runtime, [&] {
    return bridge::secure_set(shell.desktop.credentials, call.args.text("key"), call.args.text("value"));
  }));
}

rahmen::Task<Answer> secure_remove(Shell& shell, Call call) {
  co_return to_answer(co_await rahmen::on_blocking_lane(
      shell.desktop.runtime, [&] { return bridge::secure_remove(shell.desktop.credentials, call.args.text("key")); }));
}

// The save dialog waits for the member on the main thread; the task suspends meanwhile.
rahmen::Task<Answer> save_file(Shell& shell, Call call) {
  co_return to_answer(co_await bridge::save_file(shell.desktop.main_thread, shell.desktop.dialogs,
                                                 call.args.text("name"), call.args.text("text")));
}

rahmen::Task<Answer> check_for_updates(Shell& shell, Call) {
  co_return to_answer(co_await aktualisierung::check_for_updates(shell.aktualisierung));
}

rahmen::Task<Answer> close_request_shown(Shell& shell, Call) {
  co_return to_answer(infobereich::close_request_shown(shell.infobereich));
}

rahmen::Task<Answer> close_request_answer(Shell& shell, Call call) {
  // The id is decoded as an unsigned number and passed on with the answer text.
  co_return to_answer(co_await infobereich::close_request_answer(shell.infobereich, call.args.unsigned_number("id"),
                                                                   call.args.text("answer")));
}

// Every command, once. The fake shell's table (tools/fakeshell/commands.json) and the page's bridge are pinned to
// this one by the test bridge_commands_test.cpp.
const auto commands = std::to_array<Command>({
    {"notify", {{"title", text}, {"text", text}, {"target", optional_text}}, notify},
    {"take_auth_redirects", {}, [](Shell& shell, const Call&) { return take(shell, bridge::PingKind::auth); }},
    {"take_notification_clicks", {}, [](Shell& shell, const Call&) { return take(shell, bridge::PingKind::click); }},
    {"take_navigation", {}, [](Shell& shell, const Call&) { return take(shell, bridge::PingKind::nav); }},
    {"open_in_main", {{"path", text}}, open_in_main},
    {"open_external", {{"url", text}}, open_external},
    {"set_title", {{"title", text}}, set_title},
    {"open_payment", {{"url", text}, {"returnPrefix", text}}, off},
    {"testhook_close", {{"label", text}}, test_hook},
    {"testhook_result", {{"name", text}, {"json", text}}, testhook_result},
    {"testhook_update", {}, test_hook},
    {"open_window", {{"path", text}, {"key", text}, {"title", optional_text}}, open_window},
    {"get_shell_setting", {{"key", text}}, get_shell_setting},
    {"set_shell_setting", {{"key", text}, {"value", any}}, set_shell_setting},
    {"set_language", {{"lang", text}}, set_language},
    {"secure_get", {{"key", text}}, secure_get},
    {"secure_set", {{"key", text}, {"value", text}}, secure_set},
    {"secure_remove", {{"key", text}}, secure_remove},
    {"save_file", {{"name", text}, {"text", text}}, save_file},
    {"open_auth", {{"url", text}, {"via", optional_text}}, open_auth},
    {"cancel_auth", {}, cancel_auth},
    {"check_for_updates", {}, check_for_updates},
    {"close_request_shown", {}, close_request_shown},
    {"close_request_answer", {{"id", unsigned_number}, {"answer", text}}, close_request_answer},
    {"tray_available", {}, tray_available},
    {"apple_sign_in", {{"nonce", text}}, off},
});

void send(rahmen::Reply& reply, const Answer& answer) {
  // A success resolves the page's promise with the JSON value; a refusal rejects it with its text.
  if (answer) {
    reply.resolve(answer.value());
  } else {
    reply.reject(answer.error());
  }
}

}  // namespace

bool is_trusted_sender(const Shell& shell, const rahmen::CommandMessage& message) {
  // An unknown label, a secret of another length, or unequal bytes all refuse. The length is
  // checked first because sodium_memcmp compares a fixed count of bytes, and its time does not
  // depend on which byte differs.
  auto secret = shell.fenster.bridge_secrets.find(message.label);
  if (secret == shell.fenster.bridge_secrets.end() || message.secret.size() != secret->second.size() ||
      sodium_memcmp(message.secret.data(), secret->second.data(), secret->second.size()) != 0) {
    return false;
  }
  const auto page = rahmen::parse_url(message.page_uri);
  // Even with the right secret, only a page whose URL parses with the local scheme and host may
  // send commands.
  return page && page->scheme == rahmen::local_scheme && page->host == rahmen::local_host;
}

void dispatch_bridge_command(Shell& shell, rahmen::CommandMessage message) {
  // Each check rejects and returns, so every message is answered once, whichever step stops it.
  if (!is_trusted_sender(shell, message)) {
    message.reply.reject("refused");
    return;
  }
  // Linear search of the table by name; an unknown name is rejected with the name in the text.
  const auto command = std::ranges::find(commands, message.command, &Command::name);
  if (command == commands.end()) {
    message.reply.reject("Command " + message.command + " not found");
    return;
  }
  // A failed decode passes its error text to the page unchanged.
  auto args = decode_arguments(message.args, command->name, command->args);
  if (!args) {
    message.reply.reject(args.error());
    return;
  }
  // The label and arguments move into the Call; from here on, message keeps only its reply.
  Call call{std::move(message.label), std::move(args.value())};
  if (const auto* at_once = std::get_if<AtOnce>(&command->run)) {
    // At-once handlers run and answer here, on the main thread.
    send(message.reply, (*at_once)(shell, call));
    return;
  }
  // The lambda is a coroutine taking its parameters by value, so the shell reference, the handler,
  // the Call and the Reply are all held in its frame. The reply moves in and is answered when the
  // awaited task finishes.
  shell.desktop.runtime.spawn([](Shell& shell, AsTask task, Call call, rahmen::Reply reply) -> rahmen::Task<void> {
    send(reply, co_await task(shell, std::move(call)));
  }(shell, std::get<AsTask>(command->run), std::move(call), std::move(message.reply)));
}

std::vector<CommandShape> bridge_commands() {
  std::vector<CommandShape> shapes;
  // The shapes point into the static table, so their names and rule spans stay valid for the life
  // of the process.
  for (const auto& command : commands) shapes.push_back({command.name, command.args});
  return shapes;
}

}  // namespace vk::main
