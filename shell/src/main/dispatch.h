#pragma once
// The command dispatcher: every message a page sends to the shell arrives here.

#include <span>
#include <string_view>
#include <vector>

#include "main/arguments.h"
#include "main/shell.h"
#include "rahmen/command.h"

namespace vk::main {

// Main thread. Answers the message, now or from a task on the runtime.
void dispatch_bridge_command(Shell& shell, rahmen::CommandMessage message);

// Whether a message may run at all: it carries its window's secret and the window shows a page of the local origin.
[[nodiscard]] bool is_trusted_sender(const Shell& shell, const rahmen::CommandMessage& message);

// A command as a page sees it: its name and the rules of its arguments.
struct CommandShape {
  std::string_view name;
  std::span<const ArgRule> args;
};

// Every command of the dispatcher, in the order of its table.
[[nodiscard]] std::vector<CommandShape> bridge_commands();

}  // namespace vk::main
