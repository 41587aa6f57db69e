#include "infobereich/infobereich.h"

#include <algorithm>

#include "aktualisierung/aktualisierung.h"
#include "fenster/fenster.h"
#include "fenster/sign_in.h"
#include "main/app.h"
#include "kern/asset_table.h"
#include "sprache/sprache.h"

namespace vk::infobereich {

namespace {

std::string text(const main::App& app, sprache::TextId id) { return std::string(sprache::ui_text(app.orte, id)); }

bool is_secondary_label(std::string_view label) { return label.starts_with(fenster::secondary_prefix); }

TraySpec tray_spec(main::App& app) {
  TraySpec spec;
  spec.id = tray_id;
  spec.tooltip = app.context.product_name;
  spec.icon_png = app.context.window_icon_png;
  spec.menu = build_tray_menu(app);
  spec.menu_on_left_click = false;
  spec.on_menu = [&app](std::string_view item) { on_tray_menu_event(app, item); };
  spec.on_icon = [&app](const IconEvent& event) { on_tray_icon_event(app, event); };
  return spec;
}

}  // namespace

Menu build_tray_menu(const main::App& app) {
  using sprache::TextId;
  return {{"oeffnen", text(app, TextId::tray_open)},
          {"update", text(app, TextId::tray_check_for_updates)},
          {"ueber", text(app, TextId::about)},
          {"", ""},
          {"beenden", text(app, TextId::tray_quit)}};
}

std::string about_text(const kern::AppContext& context, std::string_view webapp_commit) {
  const std::string web_app = "Web-App " + std::string(webapp_commit.substr(0, 7));
  return context.product_name + " " + context.version + "\n" + web_app + "\n\n" +
         "© " + context.product_name + ". Alle Rechte vorbehalten.";
}

void hide_to_tray(main::App& app) {
  if (!app.tray.exists(tray_id) && !app.tray.build(tray_spec(app))) {
    // Without an icon the member could never bring the windows back.
    app.main_thread.quit(0);
    return;
  }
  std::lock_guard hold(app.hidden_windows.lock);
  auto& listed = app.hidden_windows.labels;
  for (const auto& label : app.windows.labels()) {
    if (label == fenster::main_label) {
      app.windows.hide(label);
    } else if (is_secondary_label(label)) {
      if (app.windows.is_visible(label) && std::ranges::find(listed, label) == listed.end()) listed.push_back(label);
      app.windows.hide(label);
    } else if (label == fenster::sign_in_label) {
      app.windows.destroy(label);  // the sign-in ends with nothing, as when the member closes the window
    }
  }
}

void restore_from_tray(main::App& app) {
  {
    std::lock_guard hold(app.hidden_windows.lock);
    const auto labels = std::exchange(app.hidden_windows.labels, {});
    for (const auto& label : labels) {
      if (app.windows.exists(label)) app.windows.show(label);
    }
  }
  fenster::show_main_window(app);
}

void rebuild_tray_menu(main::App& app) {
  const Menu menu = build_tray_menu(app);
  if (app.tray.exists(tray_id)) (void)app.tray.set_menu(tray_id, menu);
}

void on_tray_menu_event(main::App& app, std::string_view item_id) {
  if (item_id == "oeffnen") {
    restore_from_tray(app);
  } else if (item_id == "update") {
    aktualisierung::check_from_menu(app);  // returns at once; the check runs on a thread of its own
  } else if (item_id == "ueber") {
    app.info_box.show(text(app, sprache::TextId::about), about_text(app.context, kern::packed_webapp_commit),
                      text(app, sprache::TextId::ok));
  } else if (item_id == "beenden") {
    app.main_thread.quit(0);
  }
}

void on_tray_icon_event(main::App& app, const IconEvent& event) {
  if (event.kind == IconEventKind::click && event.button == MouseButton::left && event.state == ButtonState::up) {
    restore_from_tray(app);
  }
}

}  // namespace vk::infobereich
