#include "einstellungen/url_scheme.h"

#include "kern/kontext.h"

namespace vk::einstellungen {

namespace {

// Desktop entry values are UTF-8 strings.
bool is_utf8(std::string_view text) {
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
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string url_scheme_mime_type() { return "x-scheme-handler/" + std::string(kern::deep_link_scheme); }

std::string quote_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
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
  quoted += '"';
  return quoted;
}

std::optional<std::string> scheme_exec(std::string_view executable) {
  if (executable.empty() || !is_utf8(executable)) return std::nullopt;
  return quote_exec_argument(executable) + " %u";
}

SchemeRegistration register_url_scheme(SchemeRegistry& registry, const std::optional<std::string>& executable) {
  if (!executable) return SchemeRegistration::untouched;
  const auto expected = scheme_exec(*executable);
  if (!expected) return SchemeRegistration::untouched;

  const SchemeEntry entry = registry.entry();
  if (!entry.readable) return SchemeRegistration::untouched;

  bool wrote = false;
  if (entry.exec != *expected) {
    if (!registry.write_entry(*expected)) return SchemeRegistration::failed;
    wrote = true;
  }
  if (registry.default_handler() != registry.desktop_id()) {
    if (!registry.make_default()) return SchemeRegistration::failed;
    wrote = true;
  }
  return wrote ? SchemeRegistration::written : SchemeRegistration::untouched;
}

void register_url_scheme() {
  auto registry = desktop_scheme_registry(user_scheme_dirs(), std::string(kern::compiled_app_id()));
  (void)register_url_scheme(*registry, running_executable());
}

}  // namespace vk::einstellungen
