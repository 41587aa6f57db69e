#include "main/dispatch.h"

#include <sodium.h>

#include "bridge/queues.h"
#include "fenster/fenster.h"
#include "main/probe.h"

namespace vk::main {

namespace {

using nlohmann::json;

// Argument errors name the key, the command and the reason.
struct Args {
  const json& object;
  std::string_view command;
  std::string error;

  std::optional<std::string> string(std::string_view key, bool optional = false) {
    if (!error.empty()) return std::nullopt;
    auto it = object.is_object() ? object.find(key) : object.end();
    if (it == object.end() || it->is_null()) {
      if (!optional) error = "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                             "`: command " + std::string(command) + " missing required key " + std::string(key);
      return std::nullopt;
    }
    if (!it->is_string()) {
      error = "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
              "`: invalid type: " + std::string(it->type_name()) + ", expected a string";
      return std::nullopt;
    }
    return it->get<std::string>();
  }
};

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
  const std::string& name = message.command;
  Args args{message.args, name, {}};

  if (name == "set_title") {
    auto title = args.string("title");
    if (!title) return message.reply.reject(args.error);
    fenster::set_title(app, message.label, *title);
    return message.reply.resolve(nullptr);
  }
  if (name == "testhook_result") {
    auto hook = args.string("name");
    auto value = args.string("json");
    if (!hook || !value) return message.reply.reject(args.error);
    probe("hook " + *hook, *value);
    return message.reply.resolve(nullptr);
  }
  if (name == "open_window") {
    app.runtime.spawn([](App& app, rahmen::CommandMessage message) -> rahmen::Task<void> {
      Args args{message.args, message.command, {}};
      auto path = args.string("path");
      auto key = args.string("key");
      auto title = args.string("title", true);
      if (!path || !key) co_return message.reply.reject(args.error);
      auto opened = co_await fenster::open_window(app, *path, *key, title);
      if (!opened) co_return message.reply.reject(opened.error());
      message.reply.resolve(opened.value());
    }(app, std::move(message)));
    return;
  }
  message.reply.reject("Command " + name + " not found");
}

}  // namespace vk::main
