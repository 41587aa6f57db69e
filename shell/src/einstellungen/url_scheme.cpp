/*
 * Builds the Exec values that let a desktop entry start this executable for the program's URL
 * scheme, and keeps the per-user registration in step with them. A path is checked as UTF-8 and
 * quoted by the Desktop Entry rules. A path holding "%" is started through env, and scheme_exec
 * adds the URL field code. register_url_scheme compares the entry, the default handler and the
 * installed icon with what is expected, and writes only what differs, in that order, stopping at
 * the first write that fails. The one-argument overload supplies the real registry, folders and
 * executable.
 */
#include "einstellungen/url_scheme.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "kern/kontext.h"

namespace vk::einstellungen {

namespace {

// Starts the program named by its argument; found by GIO through its path, which holds no "%".
constexpr std::string_view env_program = "/usr/bin/env";

// Desktop entry values are UTF-8 strings.
bool is_utf8(std::string_view text) {
  // Each pass reads one encoded character: the lead byte decides how many continuation bytes
  // follow and gives the top bits of the code point.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // All `extra` continuation bytes must lie inside the text; a lead byte 0xE2 as the
    // second-to-last byte fails here.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Rejects overlong forms such as 0xC0 0x80 (two bytes for code point 0, below 0x80), values
    // past 0x10FFFF, and surrogates.
    static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string url_scheme_mime_type() { return "x-scheme-handler/" + std::string(kern::deep_link_scheme); }

namespace {

// With `always` false, quotes are added only when needed; "/opt/a b" becomes "\"/opt/a b\"". Every
// character that gets a backslash is also reserved, so bare text never carries a backslash escape,
// while '%' is doubled either way: "/opt/50%" becomes "/opt/50%%".
std::string quote_exec_argument(std::string_view argument, bool always) {
  // The reserved characters of the Desktop Entry rules, and control characters, which no launcher reads alike bare.
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool needs_quotes = always || argument.empty() || std::ranges::any_of(argument, [&](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || reserved.find(c) != std::string_view::npos;
  });
  std::string quoted = needs_quotes ? "\"" : "";
  for (char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
      case '\\':
        quoted += '\\';
        quoted += c;
        break;
      case '%':
        quoted += "%%";
        break;
      default:
        quoted += c;
    }
  }
  if (needs_quotes) quoted += '"';
  return quoted;
}

// For "/opt/a%b" this gives "/usr/bin/env /opt/a%%b"; the '=' check applies only on that env path.
std::optional<std::string> exec_program(std::string_view executable, bool always_quoted) {
  if (executable.empty() || !is_utf8(executable)) return std::nullopt;
  const auto program = quote_exec_argument(executable, always_quoted);
  if (executable.find('%') == std::string_view::npos) return program;
  if (executable.find('=') != std::string_view::npos) return std::nullopt;
  return std::string(env_program) + " " + program;
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) { return quote_exec_argument(argument, false); }

std::optional<std::string> exec_program(std::string_view executable) { return exec_program(executable, false); }

// Always quoted, so "/usr/bin/x" gives "\"/usr/bin/x\"", matching what earlier versions wrote.
std::optional<std::string> earlier_exec_program(std::string_view executable) { return exec_program(executable, true); }

std::optional<std::string> scheme_exec(std::string_view executable) {
  const auto program = exec_program(executable);
  if (!program) return std::nullopt;
  // "%u" is the Desktop Entry field code for one URL.
  return *program + " %u";
}

std::optional<std::string> icon_size_folder(std::string_view png) {
  // The signature, then the IHDR chunk: length, type, width and height as 32-bit big-endian numbers.
  constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
  if (png.size() < 24 || !png.starts_with(signature) || png.substr(12, 4) != "IHDR") return std::nullopt;
  const auto number = [png](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  const std::uint32_t width = number(16);
  // A width of zero or a height that differs gives nothing; a 256 by 256 image gives "256x256".
  if (width == 0 || width != number(20)) return std::nullopt;
  return std::to_string(width) + "x" + std::to_string(width);
}

SchemeRegistration register_url_scheme(SchemeRegistry& registry, const std::optional<std::string>& executable,
                                       std::string_view icon_png) {
  // With no known path there is nothing to register, so nothing is written.
  if (!executable || executable->empty()) return SchemeRegistration::untouched;
  const auto expected = scheme_exec(*executable);
  if (!expected) return SchemeRegistration::unusable;

  const SchemeEntry entry = registry.entry();
  // An unreadable entry also skips the handler and icon steps for this start.
  if (!entry.readable) return SchemeRegistration::untouched;

  bool wrote = false;
  // A missing Exec or Icon never equals the expected value, so the entry is written again.
  if (entry.exec != *expected || entry.icon != registry.icon_name()) {
    if (!registry.write_entry(*expected)) return SchemeRegistration::failed;
    wrote = true;
  }
  if (registry.default_handler() != registry.desktop_id()) {
    if (!registry.make_default()) return SchemeRegistration::failed;
    wrote = true;
  }
  // An empty or non-square icon gives no size, and the install step is skipped.
  if (const auto size = icon_size_folder(icon_png); size && registry.installed_icon(*size) != icon_png) {
    if (!registry.install_icon(*size, icon_png)) return SchemeRegistration::failed;
    wrote = true;
  }
  return wrote ? SchemeRegistration::written : SchemeRegistration::untouched;
}

void register_url_scheme(std::string_view icon_png) {
  auto registry = desktop_scheme_registry(user_scheme_dirs(), std::string(kern::compiled_app_id()));
  const auto executable = running_executable();
  // `executable` holds a value here, because `unusable` is returned only after it was checked.
  if (register_url_scheme(*registry, executable, icon_png) == SchemeRegistration::unusable) {
    std::fprintf(stderr,
                 "veldaKorrin: %s:-Links bleiben ohne Programm: kein Desktop-Eintrag kann den Pfad \"%s\" starten\n",
                 std::string(kern::deep_link_scheme).c_str(), executable->c_str());
  }
}

}  // namespace vk::einstellungen
