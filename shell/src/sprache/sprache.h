#pragma once
// The shell's own texts (tray menu, About dialog, update dialogs, titles of the sign-in and payment windows) in six
// languages, the language the shell speaks, and multilingual text blocks such as release notes.
//
// The language is settled on first use (the settings file, else the user's preferred UI languages, else English)
// and changes afterwards only through the page's set_language command. Any thread may call these functions; no lock
// is held around a lookup.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "einstellungen/settings.h"

namespace vk::sprache {

// Numbered as stored in `language_index`.
enum class UiLanguage : std::uint8_t { de = 0, en = 1, fr = 2, es = 3, it = 4, ru = 5 };
inline constexpr std::size_t language_count = 6;
// Wherever no language can be determined.
inline constexpr UiLanguage fallback_language = UiLanguage::en;

// The two-letter code: "de", "en", "fr", "es", "it" or "ru".
[[nodiscard]] std::string_view language_code(UiLanguage language);

// The ids of the text table. Ids 1 to 19 belong to an application menu that the shell does not build.
enum class TextId : std::uint8_t {
  about = 0,  // tray item "ueber", title of the About dialog
  menu_check_for_updates = 1,
  menu_services = 2,
  menu_hide = 3,
  menu_hide_others = 4,
  menu_show_all = 5,
  menu_quit = 6,
  menu_edit = 7,
  menu_undo = 8,
  menu_redo = 9,
  menu_cut = 10,
  menu_copy = 11,
  menu_paste = 12,
  menu_select_all = 13,
  menu_view = 14,
  menu_full_screen = 15,
  menu_window = 16,
  menu_minimize = 17,
  menu_zoom = 18,
  menu_close_window = 19,
  tray_open = 20,              // tray item "oeffnen"
  tray_check_for_updates = 21, // tray item "update"
  tray_quit = 22,              // tray item "beenden"
  ok = 23,                     // the one button of the About dialog and of the update check's messages
  no_update_title = 24,
  no_update_text = 25,         // {titel}, {jetzt}
  check_failed_title = 26,
  check_failed_text = 27,
  retry = 28,                  // check failed, installation failed
  cancel = 29,                 // check failed
  update_question_title = 30,
  update_question_text = 31,   // {titel}, {neu}, {jetzt}
  update_now = 32,
  later = 33,                  // update question, installation failed
  install_failed_title = 34,
  install_failed_text = 35,    // {titel}, {neu}
  sign_in_window_title = 36,   // window "anmeldung"
  payment_window_title = 37,   // window "zahlung"
  page_failed_text = 38,       // a window whose page kept failing; {titel}
  no_updater_text = 39,        // an update check in a build without an update key; {titel}, {jetzt}
  about_notice = 40,           // the About dialog's closing line; {titel}
  menu_delete = 41,            // the editing entries of a page's context menu, beside cut, copy, paste, select all
  menu_insert_emoji = 42,
};
inline constexpr std::size_t text_count = 43;

// One text per language, in the order of UiLanguage; UTF-8. Placeholders are names in braces: {titel} the product
// name, {jetzt} the running version, {neu} the version an update offers.
using TextRow = std::array<std::string_view, language_count>;
extern const std::array<TextRow, text_count> UI_TEXTS;

// The text of `id` in `language`.
[[nodiscard]] std::string_view text_in(UiLanguage language, TextId id);

// --- The shell language -------------------------------------------------------------------------------------------

// The current UiLanguage as a number; `unsettled` until the first use.
inline constexpr std::uint8_t unsettled = 255;
extern std::atomic<std::uint8_t> language_index;

// The language a tag names: white space trimmed, cut at the first "-", "_", "@" or ".", compared without regard to
// ASCII case with the six codes. "de-AT", "EN_us", "fr.UTF-8" are known; "deu", "pt-BR" and "" are not.
[[nodiscard]] std::optional<UiLanguage> parse_language(std::string_view tag);

// The user's preferred UI languages, most preferred first, as locale names ("de_DE.UTF-8", "de", "C").
[[nodiscard]] std::vector<std::string> preferred_ui_languages();
using PreferredLanguages = std::function<std::vector<std::string>()>;

// The language to settle on: the stored "language" when it is a string that names a language, else the first
// preferred language that names one, else English.
[[nodiscard]] UiLanguage choose_language(const std::optional<nlohmann::json>& stored,
                                         const std::vector<std::string>& preferred);

// The shell language, settled on the first call from the settings in `orte` and `preferred` (asked only then).
// Concurrent first calls all get the language that the first settler stored.
[[nodiscard]] UiLanguage current_language(const einstellungen::Orte& orte,
                                          const PreferredLanguages& preferred = preferred_ui_languages);

// --- Texts in the shell language ----------------------------------------------------------------------------------

// The text of `id` in the shell language.
[[nodiscard]] std::string_view ui_text(const einstellungen::Orte& orte, TextId id);

struct Fill {
  std::string_view name;   // without braces: "titel"
  std::string_view value;
};
// Replaces every "{name}" by its value, one pair after the other in the order given, on the growing result. A name
// that does not occur changes nothing; a placeholder without a pair stays as it is.
[[nodiscard]] std::string fill_placeholders(std::string_view text, const std::vector<Fill>& fills);

// The text of `id` in the shell language with its placeholders filled.
[[nodiscard]] std::string ui_text_with(const einstellungen::Orte& orte, TextId id, const std::vector<Fill>& fills);

// --- Multilingual text blocks -------------------------------------------------------------------------------------

// The text of the first line "<code>: <text>" of `language` in `block` (code exactly in lower case, white space
// around code and text trimmed; the text may be empty); nothing when no line has the code.
[[nodiscard]] std::optional<std::string> text_for_language(std::string_view block, UiLanguage language);

// The text for `language`, else for English, else the whole block trimmed.
[[nodiscard]] std::string translate(std::string_view block, UiLanguage language);

}  // namespace vk::sprache
