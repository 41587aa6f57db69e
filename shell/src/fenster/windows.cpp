/*
 * Builds and manages the shell's web windows. `build_shell_window` turns an app path into a
 * local-origin URL and makes a fresh random secret, which it places in the bridge script after the
 * environment JSON as the init script. It also wires the navigation, load, theme and edit-label
 * callbacks, and stores the secret in `bridge_secrets` only when the host built the window.
 * `open_window` checks path and key first, then on the main thread either brings an existing
 * secondary window forward or builds one. Titles pass through `sanitize_title`, with the product
 * name when nothing remains.
 */
#include <sodium.h>

#include <array>
#ifdef VK_TEST_HOOKS
#include <cstdlib>
#include <fstream>
#include <iterator>
#endif
#include <nlohmann/json.hpp>

#include "kern/bridge_script.h"
#include "einstellungen/einstellungen.h"
#include "einstellungen/settings.h"
#include "fenster/fenster.h"
#include "kern/fatal.h"
#include "kern/probe.h"
#include "sprache/sprache.h"
#include "umgebung/default_browser.h"
#include "umgebung/umgebung.h"

namespace vk::fenster {

namespace {


// 16 random bytes become 32 lowercase hex characters; `sodium_bin2hex` also writes a terminating
// NUL, hence 33, which is left out.
std::string new_secret() {
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 33> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return std::string(hex.data(), 32);
}

std::string init_script(const std::string& environment_json, const std::string& secret) {
  std::string bridge(kern::bridge_script_text);
  // Only the first placeholder is replaced; a bridge text without one ends the program.
  const auto at = bridge.find(kern::secret_placeholder);
  if (at == std::string::npos) kern::fatal("bridge script without its secret");
  bridge.replace(at, kern::secret_placeholder.size(), secret);
  // The environment JSON follows the opening of the defineProperty call directly, and the bridge
  // text follows with no separator.
  std::string script = "Object.defineProperty(window, '__VK_SHELL__', { value: Object.freeze(" + environment_json + bridge;
#ifdef VK_TEST_HOOKS
  // Test builds: the benchmark adds its observer of the page after the bridge.
  if (const char* file = std::getenv("VK_TEST_INIT_SCRIPT"); file && *file) {
    // In test builds a file that cannot be read adds only the newline.
    std::ifstream in(file, std::ios::binary);
    script.append("\n").append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
#endif
  return script;
}

std::string environment_json(Fenster& fenster, std::optional<std::string_view> key) {
  umgebung::EnvironmentInputs inputs{
      .app_origin = fenster.context.app_origin,
      .website_origin = fenster.context.website_origin,
      .product_name = fenster.context.product_name,
      .shell_version = fenster.context.version,
      .webapp_commit = kern::packed_webapp_commit,
      .auth_browser = umgebung::detect_default_browser(),
      .shell_settings = einstellungen::known_setting_keys(),
  };
  // A JSON failure is fatal, so callers never receive an empty environment.
  try {
    return umgebung::to_json(umgebung::make_environment(inputs, key));
  } catch (const nlohmann::json::exception&) {
    kern::fatal("Konfiguration als JSON");
  }
}

// Restores, then shows, then focuses, so a minimised or hidden window ends up visible and in
// front.
void bring_forward(rahmen::WindowHost& windows, std::string_view label) {
  windows.unminimise(label);
  windows.show(label);
  windows.focus(label);
}

}  // namespace

rahmen::Status build_shell_window(Fenster& fenster, std::string_view label, std::string_view path,
                                  std::string_view title, std::optional<std::string_view> key) {
  std::string page(path);
  // For example, "///a.html" becomes "a.html", and "/" becomes empty and then "index.html".
  page.erase(0, page.find_first_not_of('/'));  // all slashes: npos erases everything
  if (page.empty()) page = "index.html";

  // Each build gets a new secret, including a rebuild under the same label.
  const std::string secret = new_secret();
  rahmen::WindowSpec spec;
  spec.label = std::string(label);
  spec.url = std::string(rahmen::local_origin) + "/" + page;
  spec.title = std::string(title);
  // A window with a key opens at 820×860, one without at 1100×820.
  spec.width = key ? 820 : 1100;
  spec.height = key ? 860 : 820;
  spec.min_width = 380;
  spec.min_height = 560;
  // Only the main window can start hidden, and only when autostart launched the program.
  spec.visible = label != main_label || !einstellungen::started_by_autostart(fenster.args);
  spec.init_script = init_script(environment_json(fenster, key), secret);
  // A secondary window opens in the main window's web process: no process to start first, and no second copy of
  // the engine's memory.
  if (label != main_label) spec.process_of = std::string(main_label);
  spec.commands = true;
  spec.command_relay = std::string(kern::relay_script_text);
  // The label is copied into each callback because the `label` view may not outlive the window,
  // while `fenster` is captured by reference. A URL that does not parse is refused, an internal
  // URL needs `may_load_internal`, and everything else goes to `allow_navigation` with the
  // user-gesture flag.
  spec.allow_navigation = [&fenster, label = spec.label](const rahmen::Navigation& navigation) {
    const auto url = rahmen::parse_url(navigation.url);
    if (!url) return false;
    if (is_internal_url(*url) && !may_load_internal(navigation)) {
      kern::probe("navigation-refused " + label, navigation.url);
      return false;
    }
    return allow_navigation(fenster, *url, navigation.user_gesture);
  };
  spec.on_load = [&fenster, label = spec.label](std::string_view url, rahmen::LoadEvent event) {
    guard_start_address(fenster.windows, fenster.context.assets, label, url, event);
  };
  // Until the page draws, the window shows the theme the pages showed last, learnt from them and kept.
  spec.colours = first_colours(fenster);
  spec.look_watch = std::string(page_theme_watch);
  spec.on_look = [&fenster, label = spec.label](std::string_view answer) { take_page_theme(fenster, label, answer); };
  // The toolkit names them in the process's locale, which need not be the language the page shows.
  spec.edit_label = [&fenster](rahmen::EditAction action) { return edit_label(fenster.orte, action); };

  // When the build fails the secret is discarded, and no `bridge_secrets` entry is written.
  rahmen::Status built = fenster.windows.build(spec);
  if (built) {
    fenster.bridge_secrets[spec.label] = secret;
    kern::probe("window-built", spec.label);
  }
  return built;
}

// Does nothing when there is no main window.
void show_main_window(rahmen::WindowHost& windows) {
  if (!windows.exists(main_label)) return;
  kern::probe("main-forward");
  bring_forward(windows, main_label);
}

// Only these two windows take a fixed localised title; the others keep theirs.
void retitle_windows(rahmen::WindowHost& windows, const einstellungen::Orte& orte) {
  if (windows.exists(sign_in_label)) {
    windows.set_title(sign_in_label, sprache::ui_text(orte, sprache::TextId::sign_in_window_title));
  }
  if (windows.exists(payment_label)) {
    windows.set_title(payment_label, sprache::ui_text(orte, sprache::TextId::payment_window_title));
  }
}

rahmen::Task<rahmen::Ergebnis<bool>> open_window(Fenster& fenster, std::string path, std::string key,
                                                 std::optional<std::string> title) {
  // Bad input gives false, not an error, and never reaches the main thread.
  if (!is_app_path(path) || !is_window_key(key)) co_return false;
  // The existence check and the build run together on the main thread while this coroutine waits.
  co_return co_await rahmen::on_main(fenster.main_thread, [&]() -> rahmen::Ergebnis<bool> {
    // A second call with the same key brings the existing window forward and ignores its own path
    // and title.
    const std::string label = std::string(secondary_prefix) + key;
    if (fenster.windows.exists(label)) {
      bring_forward(fenster.windows, label);
      return true;
    }
    std::string cleaned = title ? sanitize_title(*title) : std::string();
    if (cleaned.empty()) cleaned = fenster.context.product_name;
    // A failed build is reported as the error "window", unlike the plain false for bad input.
    if (!build_shell_window(fenster, label, path, cleaned, key)) return rahmen::Fehler{"window"};
    return true;
  });
}

// A title such as " \n" cleans to empty and falls back to the product name.
void set_title(Fenster& fenster, std::string_view label, std::string_view title) {
  std::string cleaned = sanitize_title(title);
  if (cleaned.empty()) cleaned = fenster.context.product_name;
  fenster.windows.set_title(label, cleaned);
}

}  // namespace vk::fenster
