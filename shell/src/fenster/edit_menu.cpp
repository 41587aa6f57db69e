/*
 * Gives the label for each editing action of a page's context menu, read in the shell's language
 * each time it is called.
 */
#include "fenster/fenster.h"
#include "sprache/sprache.h"

namespace vk::fenster {

std::string edit_label(const einstellungen::Orte& orte, rahmen::EditAction action) {
  using sprache::TextId;
  switch (action) {
    case rahmen::EditAction::cut: return std::string(sprache::ui_text(orte, TextId::menu_cut));
    case rahmen::EditAction::copy: return std::string(sprache::ui_text(orte, TextId::menu_copy));
    case rahmen::EditAction::paste: return std::string(sprache::ui_text(orte, TextId::menu_paste));
    case rahmen::EditAction::select_all: return std::string(sprache::ui_text(orte, TextId::menu_select_all));
  }
  // Reached only with a value outside the four actions; the label is then empty.
  return {};
}

}  // namespace vk::fenster
