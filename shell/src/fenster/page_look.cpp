#include "einstellungen/settings.h"
#include "fenster/fenster.h"
#include "kern/probe.h"

namespace vk::fenster {

namespace {

// The page background and text colours of the two themes (--c-bg and --c-text of the web application's tokens).
// The page's prefers-color-scheme follows the variant: "auto" shows what the shell's colours show.
const rahmen::WindowColours light_page{.background = "#f3f5f9", .text = "#1c2433", .dark = false};
const rahmen::WindowColours dark_page{.background = "#0e1522", .text = "#e7ecf5", .dark = true};

std::optional<std::string_view> known_theme(std::string_view answer) {
  for (std::string_view theme : {"auto", "light", "dark"}) {
    if (answer == theme) return theme;
  }
  return std::nullopt;
}

}  // namespace

rahmen::WindowColours page_colours(std::string_view theme, bool desktop_prefers_dark) {
  const bool dark = theme == "dark" || (theme != "light" && desktop_prefers_dark);
  return dark ? dark_page : light_page;
}

rahmen::WindowColours first_colours(Fenster& fenster) {
  return page_colours(einstellungen::read_page_theme(fenster.orte), fenster.windows.desktop_prefers_dark());
}

void take_page_theme(Fenster& fenster, std::string_view label, std::string_view answer) {
  const auto theme = known_theme(answer);
  if (!theme) return;
  fenster.windows.set_colours(label, page_colours(*theme, fenster.windows.desktop_prefers_dark()));
  if (einstellungen::read_page_theme(fenster.orte) == *theme) return;
  // A failed write keeps the theme stored before: the next start paints that until the page draws.
  if (einstellungen::write_setting(fenster.orte, einstellungen::page_theme_key, std::string(*theme))) {
    kern::probe("page-theme", *theme);
  }
}

}  // namespace vk::fenster
