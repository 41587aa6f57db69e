#pragma once
// The opener: GIO's default handler of a URL's scheme, never a shell command line.

#include <gio/gio.h>

#include <string>

#include "rahmen/opener.h"

namespace vk::rahmen {

class GioOpener final : public Opener {
 public:
  bool open_uri(std::string_view uri) override {
    g_autoptr(GError) error = nullptr;
    const std::string text(uri);
    return g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error) != FALSE;
  }
};

}  // namespace vk::rahmen
