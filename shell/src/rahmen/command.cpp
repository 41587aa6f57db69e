/*
 * Builds the JSON envelopes that answer a page's command and reads a command's text into a
 * message. A Reply sends through its stored function at most once, because answering empties that
 * function, so later answers and destruction then do nothing.
 */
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
  // The function is taken out before it runs, so an answer given from inside send finds nothing
  // left to send.
  auto send = std::move(send_);
  send_ = nullptr;
  send(std::move(envelope));
}

std::string Reply::resolved_envelope(const nlohmann::json& value) {
  // The replace handler writes invalid UTF-8 in strings as U+FFFD instead of throwing.
  return nlohmann::json{{"ok", value}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Reply::rejected_envelope(std::string_view text) {
  return nlohmann::json{{"err", std::string(text)}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool read_command_text(std::string_view text, CommandMessage& message) {
  // The parser keeps its own stack, so a deep text costs no recursion; the parsed value is what must stay shallow.
  bool too_deep = false;
  const auto bounded = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
        depth >= max_command_depth) {
      // The flag, not the parse result, records that the text was refused for depth.
      too_deep = true;
      return false;
    }
    return true;
  };
  auto parsed = nlohmann::json::parse(text, bounded, false);
  // With exceptions off, a syntax error yields a discarded value, which is no object.
  if (too_deep || !parsed.is_object()) return false;
  if (auto k = parsed.find("k"); k != parsed.end() && k->is_string()) message.secret = k->get<std::string>();
  if (auto c = parsed.find("c"); c != parsed.end() && c->is_string()) message.command = c->get<std::string>();
  if (auto a = parsed.find("a"); a != parsed.end()) message.args = std::move(*a);
  return true;
}

}  // namespace vk::rahmen
