#pragma once
// A command's arguments: taken from its one JSON object by the rules of its row, before its handler runs. The first
// rule that fails decides the refusal, which names the key, the command and the reason.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "rahmen/ergebnis.h"

namespace vk::main {

enum class ArgKind {
  text,             // a string; missing or null fails
  optional_text,    // a string, or absent when missing or null
  unsigned_number,  // an unsigned integer; missing or null fails
  any,              // a value of any JSON type, null included; missing fails
};

struct ArgRule {
  std::string_view key;
  ArgKind kind;
};

// The kind's word in the fake shell's command table: "text", "optional text", "unsigned number" or "any".
[[nodiscard]] std::string_view kind_word(ArgKind kind);

// The arguments after every rule held. A getter asks for a key of the rules with that rule's kind; anything else is
// a fault of the handler and throws.
class DecodedArgs {
 public:
  [[nodiscard]] const std::string& text(std::string_view key) const;
  [[nodiscard]] const std::optional<std::string>& optional_text(std::string_view key) const;
  [[nodiscard]] std::uint64_t unsigned_number(std::string_view key) const;
  [[nodiscard]] const nlohmann::json& any(std::string_view key) const;

 private:
  friend rahmen::Ergebnis<DecodedArgs> decode_arguments(const nlohmann::json&, std::string_view,
                                                        std::span<const ArgRule>);
  using Value = std::variant<std::string, std::optional<std::string>, std::uint64_t, nlohmann::json>;
  std::map<std::string, Value, std::less<>> values_;
};

// Every argument of `rules` from `object`, in the rules' order; keys that no rule names are ignored.
[[nodiscard]] rahmen::Ergebnis<DecodedArgs> decode_arguments(const nlohmann::json& object, std::string_view command,
                                                             std::span<const ArgRule> rules);

}  // namespace vk::main
