#include "main/arguments.h"

namespace vk::main {

const nlohmann::json* Arguments::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

void Arguments::missing(std::string_view key) {
  if (failed()) return;
  error_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: command " + command_ +
           " missing required key " + std::string(key);
}

void Arguments::mistyped(std::string_view key, const nlohmann::json& value, std::string_view expected) {
  if (failed()) return;
  error_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: invalid type: " +
           std::string(value.type_name()) + ", expected " + std::string(expected);
}

std::optional<std::string> Arguments::text(std::string_view key) {
  if (failed()) return std::nullopt;
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null()) {
    missing(key);
    return std::nullopt;
  }
  if (!value->is_string()) {
    mistyped(key, *value, "a string");
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::string> Arguments::optional_text(std::string_view key) {
  if (failed()) return std::nullopt;
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) {
    mistyped(key, *value, "a string");
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::uint64_t> Arguments::unsigned_number(std::string_view key) {
  if (failed()) return std::nullopt;
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null()) {
    missing(key);
    return std::nullopt;
  }
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  mistyped(key, *value, "u64");
  return std::nullopt;
}

std::optional<nlohmann::json> Arguments::any(std::string_view key) {
  if (failed()) return std::nullopt;
  const nlohmann::json* value = find(key);
  if (value == nullptr) {
    missing(key);
    return std::nullopt;
  }
  return *value;
}

}  // namespace vk::main
