// URL parsing on GLib's GUri. GUri follows RFC 3986; a WHATWG parser (what the web view and the page use) is more
// lenient and normalises differently. So the text is first rewritten into the RFC 3986 form that a WHATWG parser
// would have produced (slashes, credentials, hosts, escapes), GUri then splits it, checks the port, drops default
// ports and removes dot segments, and the result is serialised the WHATWG way.

#include "rahmen/url.h"

#include <arpa/inet.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vk::rahmen {
namespace {

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// GUri with G_URI_FLAGS_SCHEME_NORMALIZE reports these ports also when none was given.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// --- Percent-encoding -----------------------------------------------------------------------------------------------

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool must_encode(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c >= 0x7F) return true;
  auto in = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return in(" \"<>`");
    case EncodeSet::query: return in(" \"#<>");
    case EncodeSet::special_query: return in(" \"#<>'");
    case EncodeSet::path: return in(" \"#<>?`{}");
    case EncodeSet::userinfo: return in(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

// Existing escapes are kept as written, as a WHATWG parser does.
std::string encode(std::string_view text, EncodeSet set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (must_encode(c, set)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// GUri decodes escapes of unreserved characters and upper-cases the others; WHATWG keeps them as written. Escaping
// every "%" hides them from GUri; `reveal_escapes` undoes it on what GUri gives back.
std::string hide_escapes(std::string text) {
  replace_all(text, "%", "%25");
  return text;
}

std::string reveal_escapes(const char* text) {
  std::string out = text != nullptr ? text : "";
  replace_all(out, "%25", "%");
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return g_ascii_tolower(c); });
  return out;
}

// WHATWG also takes "%2e" for a dot in a dot segment; GUri only removes literal ones.
std::string spell_out_dot_segments(std::string_view path) {
  std::string out;
  for (std::size_t start = 0;;) {
    auto end = path.find('/', start);
    auto segment = path.substr(start, end == std::string_view::npos ? end : end - start);
    auto lower = ascii_lower(segment);
    if (lower == "%2e") {
      out += '.';
    } else if (lower == ".%2e" || lower == "%2e." || lower == "%2e%2e") {
      out += "..";
    } else {
      out += segment;
    }
    if (end == std::string_view::npos) return out;
    out += '/';
    start = end + 1;
  }
}

// --- Hosts ----------------------------------------------------------------------------------------------------------

bool forbidden_host_char(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

bool forbidden_domain_char(unsigned char c) {
  return forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7F;
}

std::optional<std::string> ipv6_host(std::string_view bracketed) {
  if (bracketed.size() < 2 || bracketed.back() != ']') return std::nullopt;
  std::string inner(bracketed.substr(1, bracketed.size() - 2));
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return std::nullopt;
  std::array<unsigned, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i) pieces[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];

  // The first longest run of two or more zero pieces is written "::".
  std::size_t best = 8, best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best) {
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    char piece[8];
    g_snprintf(piece, sizeof piece, "%x", pieces[i]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// One part of a WHATWG IPv4 address: decimal, octal with a leading "0", hexadecimal with "0x". Values past 2^32 are
// clamped; they fail the range check anyway.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = g_ascii_xdigit_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 33);
  }
  return value;
}

// The labels of a host; the empty label after a trailing dot only when asked for.
std::vector<std::string_view> host_labels(std::string_view host, bool with_root = false) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (auto dot = host.find('.'); dot != std::string_view::npos; dot = host.find('.', start)) {
    parts.push_back(host.substr(start, dot - start));
    start = dot + 1;
  }
  parts.push_back(host.substr(start));
  if (!with_root && parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// A host whose last label is a number is an IPv4 address in WHATWG ("127.1", "0x7f.1"), or invalid.
bool ends_in_number(std::string_view host) {
  auto parts = host_labels(host);
  auto last = parts.back();
  if (last.empty()) return false;
  if (std::all_of(last.begin(), last.end(), [](char c) { return g_ascii_isdigit(c); })) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> ipv4_host(std::string_view host) {
  auto parts = host_labels(host);
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  std::uint64_t address = numbers.back();
  if (address >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 255) + '.' +
         std::to_string((address >> 8) & 255) + '.' + std::to_string(address & 255);
}

// One label in ASCII: internationalised ones converted by GLib, ACE labels ("xn--…") checked to decode.
std::optional<std::string> domain_label(std::string_view label) {
  std::string text(label);
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    g_autofree gchar* converted = g_hostname_to_ascii(text.c_str());
    if (!converted) return std::nullopt;
    text = converted;
  }
  text = ascii_lower(text);
  if (text.starts_with("xn--")) {
    g_autofree gchar* unicode = g_hostname_to_unicode(text.c_str());
    g_autofree gchar* again = unicode ? g_hostname_to_ascii(unicode) : nullptr;
    if (!again || ascii_lower(again) != text) return std::nullopt;
  }
  return text;
}

// Hosts of special schemes: percent-decoded, internationalised names converted by GLib, lower-cased, checked for
// characters no domain may hold, numeric hosts read as IPv4.
std::optional<std::string> domain_host(std::string_view raw) {
  if (!raw.empty() && raw.front() == '[') return ipv6_host(raw);
  std::string text(raw);
  g_autoptr(GBytes) bytes = g_uri_unescape_bytes(text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string decoded(data != nullptr ? data : "", size);

  bool ascii = true;
  for (char c : decoded) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) ascii = false;
    if (u < 0x80 && forbidden_domain_char(u)) return std::nullopt;
  }
  if (!ascii && !g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr)) return std::nullopt;

  // Label by label, so that empty labels and a final dot stay as WHATWG keeps them (GLib drops the final one).
  for (std::string_view dot : {"\u3002", "\uFF0E", "\uFF61"}) replace_all(decoded, dot, ".");
  std::string host;
  bool first = true;
  for (auto label : host_labels(decoded, /*with_root=*/true)) {
    auto ascii_label = domain_label(label);
    if (!ascii_label) return std::nullopt;
    host += (first ? "" : ".") + *ascii_label;
    first = false;
  }
  if (host.empty() && !decoded.empty()) return std::nullopt;  // it held only characters that map to nothing
  for (char c : host) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || forbidden_domain_char(u)) return std::nullopt;
  }
  if (ends_in_number(host)) return ipv4_host(host);
  return host;
}

// Hosts of other schemes are opaque: kept as written, only controls and non-ASCII escaped.
std::optional<std::string> opaque_host(std::string_view raw) {
  if (!raw.empty() && raw.front() == '[') return ipv6_host(raw);
  for (char c : raw) {
    if (forbidden_host_char(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return encode(raw, EncodeSet::c0_control);
}

// --- Parsing --------------------------------------------------------------------------------------------------------

// Leading and trailing C0 controls and spaces go, tabs and newlines anywhere.
std::string strip(std::string_view text) {
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// Invalid UTF-8 becomes U+FFFD, one for each maximal invalid run, as the Encoding standard's decoder does (which
// URLSearchParams uses); GLib's g_utf8_make_valid counts differently and also replaces NUL.
std::string utf8_or_replacement(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t start = 0;
  int needed = 0, seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      start = i;
      if (b <= 0x7F) {
        out += static_cast<char>(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        needed = 2;
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        needed = 3;
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
      } else {
        out += replacement;
      }
      continue;
    }
    if (b < lower || b > upper) {
      out += replacement;
      needed = seen = 0;
      lower = 0x80, upper = 0xBF;
      --i;  // the byte starts afresh
      continue;
    }
    lower = 0x80, upper = 0xBF;
    if (++seen == needed) {
      out += bytes.substr(start, i + 1 - start);
      needed = seen = 0;
    }
  }
  if (needed != 0) out += replacement;
  return out;
}

std::string serialise(const Url& url, bool has_authority, const std::string& userinfo) {
  std::string href = url.scheme + ':';
  if (has_authority) {
    href += "//" + userinfo + url.host;
    if (url.port) href += ':' + std::to_string(*url.port);
  } else if (url.path.starts_with("//")) {
    href += "/.";  // keeps the path from reading as an authority
  }
  href += url.path;
  if (url.query) href += '?' + *url.query;
  if (url.fragment) href += '#' + *url.fragment;
  return href;
}

// What follows the scheme: cut at the first "#", then at the first "?"; query and fragment are escaped as WHATWG
// escapes them, and special schemes read "\" as "/".
struct Pieces {
  std::string hier;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

Pieces split_off_query_and_fragment(std::string_view rest, bool special) {
  Pieces pieces;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    pieces.fragment = encode(rest.substr(hash + 1), EncodeSet::fragment);
    rest = rest.substr(0, hash);
  }
  if (auto mark = rest.find('?'); mark != std::string_view::npos) {
    pieces.query = encode(rest.substr(mark + 1), special ? EncodeSet::special_query : EncodeSet::query);
    rest = rest.substr(0, mark);
  }
  pieces.hier = rest;
  if (special) std::replace(pieces.hier.begin(), pieces.hier.end(), '\\', '/');
  return pieces;
}

// The authority, when there is one, and the path after it. Special schemes take any number of slashes, file: a
// missing host.
struct Hierarchy {
  std::optional<std::string> authority;
  std::string path;
};

Hierarchy split_off_authority(const std::string& hier, std::string_view scheme, bool special) {
  Hierarchy out;
  auto take_authority = [&](std::size_t from) {
    auto slash = hier.find('/', from);
    out.authority = hier.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    out.path = slash == std::string::npos ? "" : hier.substr(slash);
  };
  if (scheme == "file") {
    if (hier.starts_with("//")) {
      take_authority(2);
    } else {
      out.authority = "";
      out.path = hier.starts_with('/') ? hier : '/' + hier;
    }
  } else if (special) {
    take_authority(hier.find_first_not_of('/') == std::string::npos ? hier.size() : hier.find_first_not_of('/'));
  } else if (hier.starts_with("//")) {
    take_authority(2);
  } else {
    out.path = hier;
  }
  return out;
}

// An authority read as WHATWG reads it: the credentials as serialised ("user:password@", or nothing), the host in
// its normal form, and the port as written (with its ":"), which GUri checks.
struct Authority {
  std::string userinfo;
  std::string host;
  std::string port;
};

std::optional<Authority> parse_authority(std::string hostport, std::string_view scheme, bool special) {
  Authority out;
  if (scheme != "file") {
    if (auto at = hostport.rfind('@'); at != std::string::npos) {
      std::string_view credentials = std::string_view(hostport).substr(0, at);
      auto colon = credentials.find(':');
      std::string user = encode(credentials.substr(0, colon), EncodeSet::userinfo);
      std::string password =
          colon == std::string_view::npos ? "" : encode(credentials.substr(colon + 1), EncodeSet::userinfo);
      if (!password.empty()) {
        out.userinfo = user + ':' + password + '@';
      } else if (!user.empty()) {
        out.userinfo = user + '@';
      }
      hostport = hostport.substr(at + 1);
      if (hostport.empty()) return std::nullopt;
    }
    // The port starts at the first ":" outside brackets.
    auto close = hostport.starts_with('[') ? hostport.find(']') : 0;
    if (auto colon = hostport.find(':', close == std::string::npos ? 0 : close); colon != std::string::npos) {
      out.port = hostport.substr(colon);
      hostport.resize(colon);
      if (hostport.empty()) return std::nullopt;
    }
  }
  auto host = special ? domain_host(hostport) : opaque_host(hostport);
  if (!host) return std::nullopt;
  if (scheme == "file" && *host == "localhost") host->clear();
  if (host->empty() && special && scheme != "file") return std::nullopt;
  out.host = std::move(*host);
  return out;
}

// Everything WHATWG-specific is settled; GUri parses the RFC 3986 form, checks the port, drops a default one and
// removes dot segments. Fills in the port, path, query and fragment of `url`; false when GUri refuses it.
bool settle_with_guri(Url& url, const std::optional<Authority>& authority, const std::string& path,
                      const Pieces& pieces) {
  const bool special = is_special(url.scheme);
  std::string rfc = url.scheme + ':';
  if (authority) rfc += "//" + hide_escapes(authority->host) + authority->port;
  rfc += hide_escapes(encode(spell_out_dot_segments(path), EncodeSet::path));
  if (pieces.query) rfc += '?' + hide_escapes(*pieces.query);
  if (pieces.fragment) rfc += '#' + hide_escapes(*pieces.fragment);

  auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED |
                                      (special ? G_URI_FLAGS_SCHEME_NORMALIZE : G_URI_FLAGS_NON_DNS));
  g_autoptr(GUri) parsed = g_uri_parse(rfc.c_str(), flags, nullptr);
  if (!parsed) return false;

  int parsed_port = g_uri_get_port(parsed);
  if (parsed_port >= 0 && parsed_port != default_port(url.scheme)) url.port = parsed_port;
  url.path = reveal_escapes(g_uri_get_path(parsed));
  if (const char* q = g_uri_get_query(parsed)) url.query = reveal_escapes(q);
  if (const char* f = g_uri_get_fragment(parsed)) url.fragment = reveal_escapes(f);
  return true;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  const std::string input = strip(text);
  const char* scheme = g_uri_peek_scheme(input.c_str());  // lower-cased and interned
  if (scheme == nullptr) return std::nullopt;

  Url url;
  url.scheme = scheme;
  const bool special = is_special(url.scheme);
  Pieces pieces = split_off_query_and_fragment(std::string_view(input).substr(url.scheme.size() + 1), special);

  // An opaque path ("mailto:a@b.c", "about:blank") is taken as it stands.
  if (!special && !pieces.hier.starts_with('/')) {
    url.path = encode(pieces.hier, EncodeSet::c0_control);
    url.query = std::move(pieces.query);
    url.fragment = std::move(pieces.fragment);
    url.href = serialise(url, false, "");
    return url;
  }

  auto [written_authority, path] = split_off_authority(pieces.hier, url.scheme, special);
  std::optional<Authority> authority;
  if (written_authority) {
    authority = parse_authority(*written_authority, url.scheme, special);
    if (!authority) return std::nullopt;
    url.host = authority->host;
  }
  if (special && path.empty()) path = "/";

  if (!settle_with_guri(url, authority, path, pieces)) return std::nullopt;
  url.href = serialise(url, authority.has_value(), authority ? authority->userinfo : "");
  return url;
}

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
  // "+" becomes a blank before the escapes are decoded, so that "%2B" stays a "+".
  auto decode = [](std::string_view text) {
    std::string blanks(text);
    std::ranges::replace(blanks, '+', ' ');
    return utf8_or_replacement(percent_decoded(blanks));
  };

  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view piece = query.substr(start, end - start);
    if (!piece.empty()) {
      auto eq = piece.find('=');
      pairs.emplace_back(decode(piece.substr(0, eq)),
                         eq == std::string_view::npos ? std::string() : decode(piece.substr(eq + 1)));
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace vk::rahmen
