#pragma once
// The compiled configuration: one immutable application context, built once per process. Nothing in it is read from
// a file or the environment; a change of any value needs a new build.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kern/asset_table.h"

namespace vk::kern {

inline constexpr std::string_view product_name = "veldaKorrin";
inline constexpr std::string_view product_description = "veldaKorrin für Mac und Windows";
// The program's own URL scheme for deep links (sign-in callbacks).
inline constexpr std::string_view deep_link_scheme = "veldakorrin";

// Directive name -> its sources, in the order they are sent. The order of the directives is not significant.
using PolicyDirectives = std::map<std::string, std::vector<std::string>, std::less<>>;

struct AppContext {
  // Identity.
  std::string product_name;
  std::string version;  // semantic version, "0.8.4"
  std::string app_id;   // reverse-domain application identifier
  std::string description;

  // Origins of the service: scheme, host and port, no path.
  std::string app_origin;      // the web application and its API
  std::string website_origin;  // the public web site
  std::string captcha_origin;  // the captcha provider's frames

  // Component configuration.
  std::vector<std::string> deep_link_schemes;
  std::string update_public_key;  // base64 of the two lines of the release signer's minisign public-key file

  // The policy of every HTML page of the local origin, before the script hashes are added.
  PolicyDirectives content_security_policy;

  // The web application, sorted by path.
  std::span<const PackedAsset> assets;
  // PNG bytes of the default window icon (also the tray icon); empty when there is none.
  std::span<const unsigned char> window_icon_png;
};

[[nodiscard]] AppContext build_app_context();

// The application identifier of this build, for code that runs before or without the context (the secret store's
// names, the notifications' sender, the URL scheme's desktop entry).
[[nodiscard]] std::string_view compiled_app_id();

// The Content-Security-Policy header of an HTML response: the context's policy with every script hash of the
// packed web application added to script-src. style-src is always sent exactly as configured.
[[nodiscard]] std::string content_security_policy(const AppContext& context);

}  // namespace vk::kern
