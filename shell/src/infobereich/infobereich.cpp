/*
 * Ties the shell's windows to the tray icon. It builds the tray menu and about text, hides windows
 * to the tray and restores them, and reacts to the tray host coming or going and to menu and icon
 * events. `hide_to_tray` builds the icon when needed and records visible secondary windows in
 * `hidden_windows` under its lock. It also hides main and destroys the sign-in window.
 * `restore_from_tray` shows the recorded windows, then main. The menu item ids link
 * `build_tray_menu` to `on_tray_menu_event`.
 */
#include "infobereich/infobereich.h"

#include <algorithm>

#include "fenster/fenster.h"
#include "kern/asset_table.h"
#include "sprache/sprache.h"

namespace vk::infobereich {

namespace {

std::string text(const Infobereich& infobereich, sprache::TextId id) { return std::string(sprache::ui_text(infobereich.orte, id)); }

bool is_secondary_label(std::string_view label) { return label.starts_with(fenster::secondary_prefix); }

TraySpec tray_spec(Infobereich& infobereich) {
  TraySpec spec;
  spec.id = tray_id;
  spec.tooltip = infobereich.context.product_name;
  spec.icon_png = infobereich.context.window_icon_png;
  spec.menu = build_tray_menu(infobereich);
  spec.menu_on_left_click = false;
  spec.on_menu = [&infobereich](std::string_view item) { on_tray_menu_event(infobereich, item); };
  spec.on_icon = [&infobereich](const IconEvent& event) { on_tray_icon_event(infobereich, event); };
  return spec;
}

}  // namespace

Menu build_tray_menu(const Infobereich& infobereich) {
  using sprache::TextId;
  // These ids are what `on_tray_menu_event` matches; the entry with an empty id becomes a
  // separator.
  return {{"oeffnen", text(infobereich, TextId::tray_open)},
          {"update", text(infobereich, TextId::tray_check_for_updates)},
          {"ueber", text(infobereich, TextId::about)},
          {"", ""},
          {"beenden", text(infobereich, TextId::tray_quit)}};
}

std::string about_text(const kern::AppContext& context, std::string_view webapp_commit,
                       sprache::UiLanguage language) {
  // Takes the first 7 characters of the commit; a shorter commit is kept whole because substr
  // clamps.
  const std::string web_app = "Web-App " + std::string(webapp_commit.substr(0, 7));
  const std::string notice =
      sprache::fill_placeholders(sprache::text_in(language, sprache::TextId::about_notice),
                                 {{"titel", context.product_name}});
  return context.product_name + " " + context.version + "\n" + web_app + "\n\n" + notice;
}

bool tray_available(Infobereich& infobereich) { return infobereich.tray.host_present(); }

bool hide_to_tray(Infobereich& infobereich) {
  // An icon built while a host was there is not shown once the host has gone.
  if (!infobereich.tray.host_present()) return false;
  // The icon is built only if none exists. If that build fails, nothing is hidden and
  // `hide_to_tray_or_minimise` minimises main instead.
  if (!infobereich.tray.exists(tray_id) && !infobereich.tray.build(tray_spec(infobereich))) return false;
  std::lock_guard hold(infobereich.hidden_windows.lock);
  auto& listed = infobereich.hidden_windows.labels;
  for (const auto& label : infobereich.windows.labels()) {
    if (label == fenster::main_label) {
      infobereich.windows.hide(label);
    } else if (is_secondary_label(label)) {
      // Only visible secondary windows are listed, each once, so a window that was already hidden
      // stays hidden on restore, and hiding twice adds no duplicates.
      if (infobereich.windows.is_visible(label) && std::ranges::find(listed, label) == listed.end()) listed.push_back(label);
      infobereich.windows.hide(label);
    } else if (label == fenster::sign_in_label) {
      // Labels that are neither main, secondary nor sign-in are left as they are.
      infobereich.windows.destroy(label);  // the sign-in ends with nothing, as when the member closes the window
    }
  }
  return true;
}

void hide_to_tray_or_minimise(Infobereich& infobereich) {
  if (!hide_to_tray(infobereich)) infobereich.windows.minimise(fenster::main_label);
}

void listen_for_tray_host(Infobereich& infobereich) {
  infobereich.tray.watch_host([&infobereich](bool present) { on_tray_host_changed(infobereich, present); });
}

void on_tray_host_changed(Infobereich& infobereich, bool present) {
  if (!infobereich.windows.exists(fenster::main_label)) return;
  // The page asks anew (tray_available) whether to offer "tray".
  infobereich.windows.eval_script(fenster::main_label, "window.__vkTrayChanged && window.__vkTrayChanged()");
  // When the host goes while the icon exists and main is hidden, the windows are brought back,
  // since nothing would show them otherwise.
  if (!present && infobereich.tray.exists(tray_id) && !infobereich.windows.is_visible(fenster::main_label)) restore_from_tray(infobereich);
}

void restore_from_tray(Infobereich& infobereich) {
  {
    std::lock_guard hold(infobereich.hidden_windows.lock);
    // The exchange empties the list, so a second restore shows none of these windows again; a
    // window destroyed in the meantime is skipped.
    const auto labels = std::exchange(infobereich.hidden_windows.labels, {});
    for (const auto& label : labels) {
      if (infobereich.windows.exists(label)) infobereich.windows.show(label);
    }
  }
  // Main is shown after the lock is released.
  fenster::show_main_window(infobereich.windows);
}

void rebuild_tray_menu(Infobereich& infobereich) {
  const Menu menu = build_tray_menu(infobereich);
  // A failed update is ignored; with no icon, the next build takes the current menu through
  // `tray_spec`.
  if (infobereich.tray.exists(tray_id)) (void)infobereich.tray.set_menu(tray_id, menu);
}

void on_tray_menu_event(Infobereich& infobereich, std::string_view item_id) {
  if (item_id == "oeffnen") {
    restore_from_tray(infobereich);
  } else if (item_id == "update") {
    aktualisierung::check_from_menu(infobereich.updates);  // returns at once; the check runs on a thread of its own
  } else if (item_id == "ueber") {
    infobereich.info_box.show(
        text(infobereich, sprache::TextId::about),
        about_text(infobereich.context, kern::packed_webapp_commit, sprache::current_language(infobereich.orte)),
        text(infobereich, sprache::TextId::ok));
  } else if (item_id == "beenden") {
    infobereich.main_thread.quit(0);
  }
}

void on_tray_icon_event(Infobereich& infobereich, const IconEvent& event) {
  // Only the release of the left button counts, not the press.
  if (event.kind == IconEventKind::click && event.button == MouseButton::left && event.state == ButtonState::up) {
    restore_from_tray(infobereich);
  }
}

}  // namespace vk::infobereich
