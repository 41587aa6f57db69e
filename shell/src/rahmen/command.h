#pragma once
// A command that a page sent to the shell, and the one-time answer to it.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vk::rahmen {

// Answers a page's command exactly once, from any thread. The answer travels to the page as an envelope:
// {"ok": value} or {"err": text}. A reply that is dropped unanswered refuses with "dropped", so that no page waits
// for ever on a command the shell lost.
class Reply {
 public:
  using Send = std::function<void(std::string envelope)>;

  Reply() = default;
  explicit Reply(Send send);
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  ~Reply();

  void resolve(const nlohmann::json& value);
  void reject(std::string_view text);
  [[nodiscard]] bool answered() const { return !send_; }

  [[nodiscard]] static std::string resolved_envelope(const nlohmann::json& value);
  [[nodiscard]] static std::string rejected_envelope(std::string_view text);

 private:
  void answer(std::string envelope);
  Send send_;
};

struct CommandMessage {
  std::string label;     // the window whose page sent it
  std::string page_uri;  // that web view's address when the message arrived
  std::string secret;    // the page's proof that the bridge script of the top frame sent it
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  Reply reply;
};

using CommandHandler = std::function<void(CommandMessage)>;

// A command travels as text: {"k": secret, "c": command, "a": args}, the message itself being level 1.
inline constexpr int max_command_depth = 32;

// The secret, command and arguments of a command's text into `message`; parts missing or of another type stay as
// they are. False, and nothing taken, when the text is no JSON object or is nested deeper than
// `max_command_depth` levels.
bool read_command_text(std::string_view text, CommandMessage& message);

}  // namespace vk::rahmen
