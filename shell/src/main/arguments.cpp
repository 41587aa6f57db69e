/*
 * Decodes one command's JSON argument object against its list of key/kind rules into a DecodedArgs
 * map. It stops at the first rule that fails and returns a refusal naming the key, the command and
 * the reason. Refusal formats those messages, and find only looks inside JSON objects. get backs
 * the typed getters: it throws logic_error for a key no rule decoded, while std::get throws
 * bad_variant_access when a getter asks for a different kind than the one stored.
 */
#include "main/arguments.h"

#include <stdexcept>

namespace vk::main {

namespace {

class Refusal {
 public:
  explicit Refusal(std::string_view command) : command_(command) {}

  // For key "id" and command "open", this gives "invalid args `id` for command `open`: command
  // open missing required key id".
  rahmen::Fehler missing(std::string_view key) const {
    return {"invalid args `" + std::string(key) + "` for command `" + command_ + "`: command " + command_ +
            " missing required key " + std::string(key)};
  }
  // type_name is nlohmann's name for the value's type. For example, true where text is expected
  // gives "…: invalid type: boolean, expected a string".
  rahmen::Fehler mistyped(std::string_view key, const nlohmann::json& value, std::string_view expected) const {
    return {"invalid args `" + std::string(key) + "` for command `" + command_ + "`: invalid type: " +
            std::string(value.type_name()) + ", expected " + std::string(expected)};
  }

 private:
  std::string command_;
};

// A non-object argument (an array, a string or null) makes every key absent. Text and number rules
// then fail as missing, and optional_text yields nullopt.
const nlohmann::json* find(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

template <typename T>
const T& get(const std::map<std::string, T, std::less<>>& values, std::string_view key) {
  auto it = values.find(key);
  if (it == values.end()) throw std::logic_error("no argument rule for " + std::string(key));
  return it->second;
}

}  // namespace

std::string_view kind_word(ArgKind kind) {
  switch (kind) {
    case ArgKind::text: return "text";
    case ArgKind::optional_text: return "optional text";
    case ArgKind::unsigned_number: return "unsigned number";
    case ArgKind::any: return "any";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

const std::string& DecodedArgs::text(std::string_view key) const { return std::get<std::string>(get(values_, key)); }

const std::optional<std::string>& DecodedArgs::optional_text(std::string_view key) const {
  return std::get<std::optional<std::string>>(get(values_, key));
}

std::uint64_t DecodedArgs::unsigned_number(std::string_view key) const {
  return std::get<std::uint64_t>(get(values_, key));
}

const nlohmann::json& DecodedArgs::any(std::string_view key) const {
  return std::get<nlohmann::json>(get(values_, key));
}

rahmen::Ergebnis<DecodedArgs> decode_arguments(const nlohmann::json& object, std::string_view command,
                                               std::span<const ArgRule> rules) {
  const Refusal refusal(command);
  DecodedArgs decoded;
  for (const auto& [key, kind] : rules) {
    const nlohmann::json* value = find(object, key);
    // Null counts as absent for text, optional_text and unsigned_number. The any rule checks only
    // for a missing key, so an explicit null is accepted there.
    const bool absent = value == nullptr || value->is_null();
    DecodedArgs::Value taken;
    switch (kind) {
      case ArgKind::text:
        if (absent) return refusal.missing(key);
        if (!value->is_string()) return refusal.mistyped(key, *value, "a string");
        taken.emplace<std::string>(value->get<std::string>());
        break;
      case ArgKind::optional_text:
        if (!absent && !value->is_string()) return refusal.mistyped(key, *value, "a string");
        taken.emplace<std::optional<std::string>>(absent ? std::nullopt
                                                         : std::optional<std::string>(value->get<std::string>()));
        break;
      case ArgKind::unsigned_number:
        if (absent) return refusal.missing(key);
        // A non-negative integer may be stored as either unsigned or signed JSON. Negative
        // integers and floats, even 1.0, fall to the u64 refusal.
        if (value->is_number_unsigned()) {
          taken.emplace<std::uint64_t>(value->get<std::uint64_t>());
        } else if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
          taken.emplace<std::uint64_t>(static_cast<std::uint64_t>(value->get<std::int64_t>()));
        } else {
          return refusal.mistyped(key, *value, "u64");
        }
        break;
      case ArgKind::any:
        if (value == nullptr) return refusal.missing(key);
        taken.emplace<nlohmann::json>(*value);
        break;
    }
    // If two rules name the same key, the later rule's value is the one kept.
    decoded.values_.insert_or_assign(std::string(key), std::move(taken));
  }
  // Reached only when every rule held, since each failure returns at once.
  return decoded;
}

}  // namespace vk::main
