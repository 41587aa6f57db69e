#pragma once
// A value or the text of a failure. Errors cross module boundaries as values, never as exceptions.

#include <string>
#include <utility>
#include <variant>

namespace vk::rahmen {

struct Fehler {
  std::string text;
};

template <typename T>
class [[nodiscard]] Ergebnis {
 public:
  Ergebnis(T value) : inhalt_(std::move(value)) {}
  Ergebnis(Fehler fehler) : inhalt_(std::move(fehler)) {}

  [[nodiscard]] bool ok() const { return std::holds_alternative<T>(inhalt_); }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] T& value() { return std::get<T>(inhalt_); }
  [[nodiscard]] const T& value() const { return std::get<T>(inhalt_); }
  [[nodiscard]] const std::string& error() const { return std::get<Fehler>(inhalt_).text; }

 private:
  std::variant<T, Fehler> inhalt_;
};

struct Nichts {};
using Status = Ergebnis<Nichts>;
inline Status erfolg() { return Nichts{}; }

}  // namespace vk::rahmen
