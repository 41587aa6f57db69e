#pragma once
// Taking a command's arguments from its one JSON object, by key. The first failing key decides the refusal, which
// names the key, the command and the reason.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vk::main {

class Arguments {
 public:
  Arguments(const nlohmann::json& object, std::string_view command) : object_(object), command_(command) {}

  // A required string; nothing (and the refusal text set) when it is missing, null or not a string.
  std::optional<std::string> text(std::string_view key);
  // An optional string: a missing key or null is absent; another type fails.
  std::optional<std::string> optional_text(std::string_view key);
  // A required unsigned integer.
  std::optional<std::uint64_t> unsigned_number(std::string_view key);
  // A required value of any JSON type (null included).
  std::optional<nlohmann::json> any(std::string_view key);

  [[nodiscard]] bool failed() const { return !error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  const nlohmann::json* find(std::string_view key) const;
  void missing(std::string_view key);
  void mistyped(std::string_view key, const nlohmann::json& value, std::string_view expected);

  const nlohmann::json& object_;
  std::string command_;
  std::string error_;
};

}  // namespace vk::main
