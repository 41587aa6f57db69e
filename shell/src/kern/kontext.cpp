/*
 * Builds the process's single AppContext from compile-time build settings, the embedded window
 * icon and the packed asset table, and turns the context's policy map into a
 * Content-Security-Policy header. The header walks the std::map in key order, so directives always
 * come out alphabetically, joined by "; ", each followed by its sources separated by spaces;
 * script-src alone also gets the non-empty script hash of every packed asset.
 */
#include "kern/kontext.h"

#include "build_settings.h"

namespace vk::kern {

// The program's icon, embedded from resources/veldakorrin.png when the program is built.
extern const std::span<const unsigned char> window_icon_png_bytes;

namespace {

// 'self' is the local origin (rahmen::local_origin) on which every page of the shell is served.
PolicyDirectives base_policy() {
  // The origins are copied into std::string because the policy stores owned strings, and each
  // origin appears in several directives.
  const std::string app{build_settings::app_origin};
  const std::string website{build_settings::website_origin};
  const std::string captcha{build_settings::captcha_origin};
  return {
      {"base-uri", {"'self'"}},
      {"connect-src", {"'self'", app}},
      {"default-src", {"'self'"}},
      {"font-src", {"'self'", "data:"}},
      {"form-action", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
      {"frame-src", {app, captcha}},
      {"img-src", {"'self'", "data:", "blob:", app, website}},
      {"object-src", {"'none'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
  };
}

// Each source gets a leading space, so "connect-src" with {"'self'", app} becomes "connect-src
// 'self' <app>"; an empty list leaves the bare directive name.
void append_sources(std::string& header, const std::vector<std::string>& sources) {
  for (const std::string& source : sources) {
    header += ' ';
    header += source;
  }
}

}  // namespace

AppContext build_app_context() {
  return AppContext{
      .product_name = std::string(product_name),
      .version = std::string(build_settings::version),
      .app_id = std::string(build_settings::app_id),
      .description = std::string(product_description),
      .app_origin = std::string(build_settings::app_origin),
      .website_origin = std::string(build_settings::website_origin),
      .captcha_origin = std::string(build_settings::captcha_origin),
      .deep_link_schemes = {std::string(deep_link_scheme)},
      .update_public_key = std::string(build_settings::update_public_key),
      .content_security_policy = base_policy(),
      .assets = packed_assets,
      .window_icon_png = window_icon_png_bytes,
  };
}

// Reads the build setting directly, so it needs no context to have been built.
std::string_view compiled_app_id() { return build_settings::app_id; }

std::string content_security_policy(const AppContext& context) {
  std::string header;
  for (const auto& [directive, sources] : context.content_security_policy) {
    // The separator goes only between directives, e.g. "base-uri 'self'; connect-src 'self' …",
    // never before the first one.
    if (!header.empty()) header += "; ";
    header += directive;
    append_sources(header, sources);
    // Scripts of the local origin are allowed by their content too, computed when the program was built.
    if (directive == "script-src") {
      for (const PackedAsset& asset : context.assets) {
        // Assets with an empty hash, such as images or stylesheets, add nothing.
        if (!asset.script_hash.empty()) {
          header += ' ';
          header += asset.script_hash;
        }
      }
    }
  }
  return header;
}

}  // namespace vk::kern
