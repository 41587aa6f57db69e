#include "main/setup.h"

#include <cstdlib>

#include "aktualisierung/aktualisierung.h"
#include "anmeldung/deep_link_intake.h"
#include "bridge/secure_store.h"
#include "einstellungen/einstellungen.h"
#include "einstellungen/url_scheme.h"
#include "fenster/fenster.h"
#include "infobereich/infobereich.h"
#include "kern/probe.h"
#include "meldung/toast_id.h"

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

rahmen::Status setup_app(Shell& shell, DeepLinks& deep_links) {
  (void)meldung::toast_app_id.set(meldung::choose_toast_app_id());
  // The first view asks for the sign-in: the desktop's store answers while the web process starts. The lane runs
  // its calls in order, so the page's own calls come after this read.
  asio::post(shell.desktop.runtime.blocking_lane(),
             [&store = shell.desktop.credentials] { bridge::secure_read_ahead(store, bridge::sign_in_key); });

  rahmen::Status built = fenster::build_shell_window(shell.fenster, fenster::main_label, main_page(),
                                                     shell.context.product_name, std::nullopt);
  if (!built) return built;
  // Started by the session's autostart, the main window was built hidden; the shell starts in the tray, or with
  // its window where the desktop shows no tray.
  if (einstellungen::started_by_autostart(shell.args) && !infobereich::hide_to_tray(shell.infobereich)) {
    fenster::show_main_window(shell.desktop.windows);
  }

  einstellungen::register_url_scheme(std::string_view(
      reinterpret_cast<const char*>(shell.context.window_icon_png.data()), shell.context.window_icon_png.size()));

  deep_links.listen([&shell](const std::string& payload) {
    handle_opened_urls(payload, [&shell](const std::string& url) { anmeldung::handle_deep_link(shell.anmeldung, url); });
  });

  if (const auto& urls = deep_links.current_urls()) {
    for (const auto& url : *urls) anmeldung::handle_deep_link(shell.anmeldung, url.href);
  }

  // Without a manifest address (no update key in this build) the program runs without periodic checks.
  aktualisierung::start_update_loop(shell.aktualisierung);
  kern::probe("ready");
  return rahmen::erfolg();
}

void on_second_instance(Shell& shell, DeepLinks& deep_links, const std::vector<std::string>& argv,
                        const std::string& /*working_directory: not used*/) {
  deep_links.hand_command_line(argv);
  fenster::restart_given_up_pages(shell.fenster);
  fenster::show_main_window(shell.desktop.windows);
}

}  // namespace vk::main
