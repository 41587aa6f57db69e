#pragma once
// Start-up of the first process and every later start.

#include <string>
#include <vector>

#include "main/deep_links.h"
#include "main/shell.h"
#include "rahmen/ergebnis.h"

namespace vk::main {

// Runs once, on the main thread, before the event loop. Fails only when the main window cannot be built.
[[nodiscard]] rahmen::Status setup_app(Shell& shell, DeepLinks& deep_links);

// A later start of the program handed over its command line.
void on_second_instance(Shell& shell, DeepLinks& deep_links, const std::vector<std::string>& argv,
                        const std::string& working_directory);

}  // namespace vk::main
