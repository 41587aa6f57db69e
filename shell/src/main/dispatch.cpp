#include "main/dispatch.h"

#include <sodium.h>

#include <array>
#include <functional>

#include "aktualisierung/aktualisierung.h"
#include "bridge/queues.h"
#include "bridge/save_file.h"
#include "einstellungen/close_request.h"
#include "einstellungen/settings.h"
#include "bridge/secure_store.h"
#include "bridge/sign_in.h"
#include "fenster/fenster.h"
#include "main/arguments.h"
#include "main/probe.h"
#include "meldung/meldung.h"
#include "sprache/set_language.h"

namespace vk::main {

namespace {

using nlohmann::json;
using Answer = rahmen::Ergebnis<json>;

// At-once commands run to their end on the main thread; task commands run on the runtime and may wait there.
struct Command {
  std::string_view name;
  std::function<Answer(App&, const std::string& label, Arguments&)> at_once;
  std::function<rahmen::Task<Answer>(App&, std::string label, json args)> task;
};

Answer refuse_arguments(const Arguments& args) { return rahmen::Fehler{args.error()}; }

Answer take(App& app, fenster::PingKind kind) { return json(bridge::take_queue(app, kind)); }

Answer notify(App& app, const std::string&, Arguments& args) {
  auto title = args.text("title");
  auto text = args.text("text");
  auto target = args.optional_text("target");
  if (args.failed()) return refuse_arguments(args);
  const auto given = target ? std::optional<std::string_view>(*target) : std::nullopt;
  return json(meldung::notify(app, *title, *text, given));
}

Answer open_in_main(App& app, const std::string&, Arguments& args) {
  auto path = args.text("path");
  if (!path) return refuse_arguments(args);
  if (!fenster::is_app_path(*path)) return json(false);
  bridge::deliver(app, fenster::PingKind::nav, *path);
  return json(true);
}

Answer open_external(App& app, const std::string&, Arguments& args) {
  auto text = args.text("url");
  if (!text) return refuse_arguments(args);
  const auto url = rahmen::parse_url(*text);
  if (!url) return rahmen::Fehler{"invalid url"};
  const bool web = (url->scheme == "http" || url->scheme == "https") && !url->host.empty();
  if (!web && url->scheme != "mailto") return rahmen::Fehler{"scheme"};
  const std::string target = web ? url->href : fenster::mail_link_without_attachments(*url);
  if (!app.opener.open_uri(target)) return rahmen::Fehler{"browser"};
  return json(true);
}

Answer set_title(App& app, const std::string& label, Arguments& args) {
  auto title = args.text("title");
  if (!title) return refuse_arguments(args);
  fenster::set_title(app, label, *title);
  return json(nullptr);
}

Answer open_payment(App&, const std::string&, Arguments& args) {
  auto url = args.text("url");
  auto return_prefix = args.text("returnPrefix");
  if (!url || !return_prefix) return refuse_arguments(args);
  return rahmen::Fehler{"off"};  // this build has no payment window
}

// The test hooks take their arguments and change nothing; a test build lets the integration tests see them.
Answer testhook_close(App&, const std::string&, Arguments& args) {
  if (!args.text("label")) return refuse_arguments(args);
  return json(nullptr);
}

Answer testhook_result(App&, const std::string&, Arguments& args) {
  auto name = args.text("name");
  auto value = args.text("json");
  if (!name || !value) return refuse_arguments(args);
  probe("hook " + *name, *value);
  return json(nullptr);
}

rahmen::Task<Answer> open_window(App& app, std::string, json object) {
  Arguments args(object, "open_window");
  auto path = args.text("path");
  auto key = args.text("key");
  auto title = args.optional_text("title");
  if (args.failed()) co_return refuse_arguments(args);
  auto opened = co_await fenster::open_window(app, *path, *key, title);
  if (!opened) co_return rahmen::Fehler{opened.error()};
  co_return json(opened.value());
}

rahmen::Task<Answer> open_auth(App& app, std::string label, json object) {
  Arguments args(object, "open_auth");
  auto url = args.text("url");
  auto via = args.optional_text("via");
  if (args.failed()) co_return refuse_arguments(args);
  auto result = co_await bridge::open_auth(app, std::move(label), std::move(*url), std::move(via));
  if (!result) co_return rahmen::Fehler{result.error()};
  co_return result.value() ? json(*result.value()) : json(nullptr);
}

rahmen::Task<Answer> cancel_auth(App& app, std::string, json) { co_return json(co_await bridge::cancel_auth(app)); }

rahmen::Task<Answer> get_shell_setting(App& app, std::string, json object) {
  Arguments args(object, "get_shell_setting");
  auto key = args.text("key");
  if (!key) co_return refuse_arguments(args);
  co_return einstellungen::get_shell_setting(app.orte, *key);
}

rahmen::Task<Answer> set_shell_setting(App& app, std::string, json object) {
  Arguments args(object, "set_shell_setting");
  auto key = args.text("key");
  auto value = args.any("value");
  if (args.failed()) co_return refuse_arguments(args);
  co_return einstellungen::set_shell_setting(app.orte, *key, *value);
}

// The secure store's calls block on the desktop's secret store; they run on the runtime's blocking lane.
rahmen::Task<Answer> secure_get(App& app, std::string, json object) {
  Arguments args(object, "secure_get");
  auto key = args.text("key");
  if (!key) co_return refuse_arguments(args);
  auto value = co_await rahmen::on_blocking_lane(app.runtime, [&] { return bridge::secure_get(app.credentials, *key); });
  if (!value) co_return rahmen::Fehler{value.error()};
  co_return value.value() ? json(*value.value()) : json(nullptr);
}

rahmen::Task<Answer> secure_set(App& app, std::string, json object) {
  Arguments args(object, "secure_set");
  auto key = args.text("key");
  auto value = args.text("value");
  if (args.failed()) co_return refuse_arguments(args);
  auto done = co_await rahmen::on_blocking_lane(
      app.runtime, [&] { return bridge::secure_set(app.credentials, *key, *value); });
  if (!done) co_return rahmen::Fehler{done.error()};
  co_return json(nullptr);
}

rahmen::Task<Answer> secure_remove(App& app, std::string, json object) {
  Arguments args(object, "secure_remove");
  auto key = args.text("key");
  if (!key) co_return refuse_arguments(args);
  auto done = co_await rahmen::on_blocking_lane(app.runtime, [&] { return bridge::secure_remove(app.credentials, *key); });
  if (!done) co_return rahmen::Fehler{done.error()};
  co_return json(nullptr);
}

// The save dialog waits for the member on the main thread; the task suspends meanwhile.
rahmen::Task<Answer> save_file(App& app, std::string, json object) {
  Arguments args(object, "save_file");
  auto name = args.text("name");
  auto text = args.text("text");
  if (args.failed()) co_return refuse_arguments(args);
  auto saved = co_await bridge::save_file(app, std::move(*name), std::move(*text));
  if (!saved) co_return rahmen::Fehler{saved.error()};
  co_return json(saved.value());
}

rahmen::Task<Answer> close_request_shown(App& app, std::string, json) {
  auto shown = einstellungen::close_request_shown(app);
  if (!shown) co_return rahmen::Fehler{shown.error()};
  co_return json(nullptr);
}

rahmen::Task<Answer> close_request_answer(App& app, std::string, json object) {
  Arguments args(object, "close_request_answer");
  auto id = args.unsigned_number("id");
  auto reply = args.text("answer");
  if (args.failed()) co_return refuse_arguments(args);
  auto done = co_await einstellungen::close_request_answer(app, *id, std::move(*reply));
  if (!done) co_return rahmen::Fehler{done.error()};
  co_return json(nullptr);
}

// Sized by its rows, so adding a command is one line.
const auto commands = std::to_array<Command>({
    {"notify", notify, {}},
    {"take_auth_redirects", [](App& app, auto&, auto&) { return take(app, fenster::PingKind::auth); }, {}},
    {"take_notification_clicks", [](App& app, auto&, auto&) { return take(app, fenster::PingKind::click); }, {}},
    {"take_navigation", [](App& app, auto&, auto&) { return take(app, fenster::PingKind::nav); }, {}},
    {"open_in_main", open_in_main, {}},
    {"open_external", open_external, {}},
    {"set_title", set_title, {}},
    {"open_payment", open_payment, {}},
    {"testhook_close", testhook_close, {}},
    {"testhook_result", testhook_result, {}},
    {"testhook_update", [](App&, auto&, auto&) { return Answer(json(nullptr)); }, {}},
    {"open_window", {}, open_window},
    {"get_shell_setting", {}, get_shell_setting},
    {"set_shell_setting", {}, set_shell_setting},
    {"set_language", {},
     [](App& app, std::string, json object) -> rahmen::Task<Answer> {
       Arguments args(object, "set_language");
       auto lang = args.text("lang");
       if (!lang) co_return refuse_arguments(args);
       co_return json(co_await sprache::set_language(app, std::move(*lang)));
     }},
    {"secure_get", {}, secure_get},
    {"secure_set", {}, secure_set},
    {"secure_remove", {}, secure_remove},
    {"save_file", {}, save_file},
    {"open_auth", {}, open_auth},
    {"cancel_auth", {}, cancel_auth},
    {"check_for_updates", {},
     [](App& app, std::string, json) -> rahmen::Task<Answer> {
       co_return json(co_await aktualisierung::check_for_updates(app));
     }},
    {"close_request_shown", {}, close_request_shown},
    {"close_request_answer", {}, close_request_answer},
    {"apple_sign_in", {},
     [](App&, std::string, json object) -> rahmen::Task<Answer> {
       Arguments args(object, "apple_sign_in");
       if (!args.text("nonce")) co_return refuse_arguments(args);
       co_return rahmen::Fehler{"off"};  // no sign-in with that provider in this build
     }},
});

void answer(rahmen::Reply& reply, const Answer& result) {
  if (result) {
    reply.resolve(result.value());
  } else {
    reply.reject(result.error());
  }
}

}  // namespace

bool is_trusted_sender(const App& app, const rahmen::CommandMessage& message) {
  auto secret = app.bridge_secrets.find(message.label);
  if (secret == app.bridge_secrets.end() || message.secret.size() != secret->second.size() ||
      sodium_memcmp(message.secret.data(), secret->second.data(), secret->second.size()) != 0) {
    return false;
  }
  const auto page = rahmen::parse_url(message.page_uri);
  return page && page->scheme == rahmen::local_scheme && page->host == rahmen::local_host;
}

void dispatch_bridge_command(App& app, rahmen::CommandMessage message) {
  if (!is_trusted_sender(app, message)) {
    message.reply.reject("refused");
    return;
  }
  const auto command = std::ranges::find(commands, message.command, &Command::name);
  if (command == commands.end()) {
    message.reply.reject("Command " + message.command + " not found");
    return;
  }
  if (command->at_once) {
    Arguments args(message.args, command->name);
    answer(message.reply, command->at_once(app, message.label, args));
    return;
  }
  app.runtime.spawn([](App& app, const Command& command, rahmen::CommandMessage message) -> rahmen::Task<void> {
    answer(message.reply, co_await command.task(app, message.label, std::move(message.args)));
  }(app, *command, std::move(message)));
}

}  // namespace vk::main
