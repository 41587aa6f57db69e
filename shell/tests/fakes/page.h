#pragma once
// Sends commands to the dispatcher the way a page's bridge script does, and waits for the answer envelope.

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fakes/fake_desktop.h"
#include "main/dispatch.h"

namespace vk::fakes {

struct Answer {
  std::optional<nlohmann::json> ok;   // the reply, when the command succeeded
  std::optional<std::string> error;  // the refusal text, when it did not
};

// `secret` and `page` default to the window's own secret and a page of the local origin.
inline Answer send_command(TestApp& t, const std::string& label, const std::string& command,
                           nlohmann::json args = nlohmann::json::object(), std::optional<std::string> secret = {},
                           std::string page = "vkapp://localhost/index.html") {
  struct Box {
    std::mutex lock;
    std::optional<std::string> envelope;
  };
  auto box = std::make_shared<Box>();
  rahmen::CommandMessage message;
  message.label = label;
  message.page_uri = page;
  const auto known = t.app.fenster.bridge_secrets.find(label);
  message.secret = secret ? *secret : (known == t.app.fenster.bridge_secrets.end() ? "" : known->second);
  message.command = command;
  message.args = std::move(args);
  message.reply = rahmen::Reply([box](std::string envelope) {
    std::lock_guard hold(box->lock);
    box->envelope = std::move(envelope);
  });
  main::dispatch_bridge_command(t.app, std::move(message));
  t.main_thread.pump_until([&] {
    std::lock_guard hold(box->lock);
    return box->envelope.has_value();
  });
  std::lock_guard hold(box->lock);
  if (!box->envelope) return {std::nullopt, "no answer"};
  const auto parsed = nlohmann::json::parse(*box->envelope);
  if (parsed.contains("err")) return {std::nullopt, parsed["err"].get<std::string>()};
  return {parsed["ok"], std::nullopt};
}

}  // namespace vk::fakes
