#pragma once
// An in-memory tray: remembers the icon it built and the menus it was given, and lets a test choose menu items and
// click the icon as the desktop would. `host` stands for the desktop's StatusNotifier host; a failing build for an
// icon that cannot be made although there is one.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "infobereich/tray.h"

namespace vk::fakes {

class FakeTray final : public infobereich::Tray {
 public:
  bool host_present() override { return host; }
  void watch_host(std::function<void(bool)> changed) override { host_changed = std::move(changed); }
  rahmen::Status build(const infobereich::TraySpec& given) override {
    ++builds;
    if (!host) return rahmen::Fehler{"no tray host"};
    if (fail_build || built) return rahmen::Fehler{"tray"};
    spec = given;
    built = true;
    menus.push_back(given.menu);
    return rahmen::erfolg();
  }
  bool exists(std::string_view id) const override { return built && id == spec.id; }
  rahmen::Status set_menu(std::string_view id, const infobereich::Menu& menu) override {
    if (!exists(id)) return rahmen::Fehler{"no tray"};
    menus.push_back(menu);
    return rahmen::erfolg();
  }

  // A host comes or goes, as the desktop's panel would make it.
  void set_host(bool present) {
    host = present;
    if (host_changed) host_changed(present);
  }
  void choose(std::string_view item) { spec.on_menu(item); }
  void click(const infobereich::IconEvent& event) { spec.on_icon(event); }

  bool host = true;
  std::function<void(bool)> host_changed;
  bool fail_build = false;
  bool built = false;
  int builds = 0;
  infobereich::TraySpec spec;
  std::vector<infobereich::Menu> menus;  // the built menu first, then every replacement
};

class FakeInfoBox final : public infobereich::InfoBox {
 public:
  struct Shown {
    std::string title, message, button;
  };
  void show(std::string_view title, std::string_view message, std::string_view button) override {
    shown.push_back({std::string(title), std::string(message), std::string(button)});
  }
  std::vector<Shown> shown;
};

}  // namespace vk::fakes
