#include "main/setup.h"

#include <cstdlib>

#include "aktualisierung/aktualisierung.h"
#include "bridge/deep_link_intake.h"
#include "einstellungen/einstellungen.h"
#include "fenster/fenster.h"
#include "infobereich/infobereich.h"
#include "kern/probe.h"
#include "main/toast_id.h"
#include "main/url_scheme.h"

namespace vk::main {

namespace {

std::string main_page() {
#ifdef VK_TEST_HOOKS
  // Test builds may open another page of the packed set, such as the probes under /__test/.
  if (const char* path = std::getenv("VK_TEST_START_PATH"); path && fenster::is_app_path(path)) return path;
#endif
  return "/";
}

}  // namespace

rahmen::Status setup_app(App& app, DeepLinks& deep_links) {
  (void)toast_app_id.set(choose_toast_app_id());

  rahmen::Status built = fenster::build_shell_window(app, fenster::main_label, main_page(), app.context.product_name,
                                                     std::nullopt);
  if (!built) return built;
  // Started by the session's autostart, the main window was built hidden; the shell starts in the tray.
  if (einstellungen::started_by_autostart(app.args)) infobereich::hide_to_tray(app);

  register_url_scheme();

  deep_links.listen([&app](const std::string& payload) {
    handle_opened_urls(payload, [&app](const std::string& url) { bridge::handle_deep_link(app, url); });
  });

  if (const auto& urls = deep_links.current_urls()) {
    for (const auto& url : *urls) bridge::handle_deep_link(app, url.href);
  }

  // Without a manifest address (no update key in this build) the program runs without periodic checks.
  aktualisierung::start_update_loop(app);
  kern::probe("ready");
  return rahmen::erfolg();
}

void on_second_instance(App& app, DeepLinks& deep_links, const std::vector<std::string>& argv,
                        const std::string& /*working_directory: not used*/) {
  deep_links.hand_command_line(argv);
  fenster::show_main_window(app);
}

}  // namespace vk::main
