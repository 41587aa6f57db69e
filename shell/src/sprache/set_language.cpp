#include "sprache/set_language.h"

#include "fenster/sign_in.h"
#include "infobereich/infobereich.h"
#include "sprache/sprache.h"

namespace vk::sprache {

namespace {

// The payment window of the shells that have one; this build opens none, but the rule holds for it.
constexpr std::string_view payment_label = "zahlung";

}  // namespace

void retitle_windows(main::App& app) {
  if (app.windows.exists(fenster::sign_in_label)) {
    app.windows.set_title(fenster::sign_in_label, ui_text(app.orte, TextId::sign_in_window_title));
  }
  if (app.windows.exists(payment_label)) {
    app.windows.set_title(payment_label, ui_text(app.orte, TextId::payment_window_title));
  }
}

rahmen::Task<std::string> set_language(main::App& app, std::string lang) {
  const UiLanguage old = current_language(app.orte);
  const auto wanted = parse_language(lang);
  if (!wanted) co_return std::string(language_code(old));

  const std::string code(language_code(*wanted));
  const auto stored = einstellungen::read_language_setting(app.orte);
  if (!stored || !stored->is_string() || stored->get_ref<const std::string&>() != code) {
    // A failed write leaves the file as it was; the next start settles the language from it anew.
    (void)einstellungen::write_setting(app.orte, "language", code);
  }
  language_index.exchange(static_cast<std::uint8_t>(*wanted));

  if (*wanted != old) {
    // The menu and the titles follow the language in force when the main thread gets to them, so that of two
    // quick changes the later one shows.
    co_await rahmen::on_main(app.main_thread, [&app] {
      infobereich::rebuild_tray_menu(app);
      retitle_windows(app);
    });
  }
  co_return code;
}

}  // namespace vk::sprache
