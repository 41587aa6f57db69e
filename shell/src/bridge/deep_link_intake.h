#pragma once
// Where URLs of the program's scheme arrive: at start, and from every later start of the program.

#include <string_view>

#include "main/app.h"

namespace vk::bridge {

[[nodiscard]] bool is_oauth_callback(std::string_view url);
void handle_deep_link(main::App& app, std::string_view url);

}  // namespace vk::bridge
