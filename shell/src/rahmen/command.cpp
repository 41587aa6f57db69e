#include "rahmen/command.h"

namespace vk::rahmen {

Reply::Reply(Send send) : send_(std::move(send)) {}

Reply::~Reply() {
  if (send_) answer(rejected_envelope("dropped"));
}

void Reply::resolve(const nlohmann::json& value) { answer(resolved_envelope(value)); }

void Reply::reject(std::string_view text) { answer(rejected_envelope(text)); }

void Reply::answer(std::string envelope) {
  if (!send_) return;
  auto send = std::move(send_);
  send_ = nullptr;
  send(std::move(envelope));
}

std::string Reply::resolved_envelope(const nlohmann::json& value) {
  return nlohmann::json{{"ok", value}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Reply::rejected_envelope(std::string_view text) {
  return nlohmann::json{{"err", std::string(text)}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vk::rahmen
