#pragma once
// The opener: GIO's default handler of a URL's scheme, never a shell command line.

#include <gio/gio.h>

#include <string>

#include "rahmen/color_scheme.h"
#include "rahmen/opener.h"

namespace vk::rahmen {

class GioOpener final : public Opener {
 public:
  bool open_uri(std::string_view uri) override {
    g_autoptr(GError) error = nullptr;
    const std::string text(uri);
    // The handler sees the desktop's theme as this program found it, not as the program took it over.
    g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
    if (const auto& theme = theme_variable_at_start()) g_app_launch_context_setenv(context, "GTK_THEME", theme->c_str());
    return g_app_info_launch_default_for_uri(text.c_str(), context, &error) != FALSE;
  }
};

}  // namespace vk::rahmen
