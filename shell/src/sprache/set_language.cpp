#include "sprache/set_language.h"

#include "sprache/sprache.h"

namespace vk::sprache {

rahmen::Task<std::string> set_language(const einstellungen::Orte& orte, rahmen::MainThread& main_thread,
                                       std::string lang, std::function<void()> on_change) {
  const UiLanguage old = current_language(orte);
  const auto wanted = parse_language(lang);
  if (!wanted) co_return std::string(language_code(old));

  const std::string code(language_code(*wanted));
  const auto stored = einstellungen::read_language_setting(orte);
  if (!stored || !stored->is_string() || stored->get_ref<const std::string&>() != code) {
    // A failed write leaves the file as it was; the next start settles the language from it anew.
    (void)einstellungen::write_setting(orte, "language", code);
  }
  language_index.exchange(static_cast<std::uint8_t>(*wanted));

  if (*wanted != old) {
    // The menu and the titles follow the language in force when the main thread gets to them, so that of two
    // quick changes the later one shows.
    co_await rahmen::on_main(main_thread, [&on_change] {
      if (on_change) on_change();
    });
  }
  co_return code;
}

}  // namespace vk::sprache
