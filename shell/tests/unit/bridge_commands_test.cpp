// The dispatcher's table is the one list of commands. The fake shell of the browser tests keeps a copy of it
// (tools/fakeshell/commands.json) and the page's bridge sends its commands by name: both are pinned to it here, so
// a command added, renamed or given other arguments in one place and not the others fails.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "main/dispatch.h"

namespace vk {
namespace {

using nlohmann::ordered_json;

std::string read_source(const std::string& path) {
  std::ifstream in(std::string(VK_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += "\n  " + line;
  return out;
}

ordered_json dispatcher_table() {
  ordered_json table = ordered_json::object();
  for (const auto& command : main::bridge_commands()) {
    ordered_json rules = ordered_json::object();
    for (const auto& rule : command.args) rules[std::string(rule.key)] = std::string(main::kind_word(rule.kind));
    table[std::string(command.name)] = rules;
  }
  return table;
}

// The names a string literal of bridge.js gives to invoke(), or to a queue's take.
std::set<std::string> commands_sent_by_bridge_script() {
  const std::string script = read_source("shell/src/bridge/bridge.js");
  std::set<std::string> sent;
  const std::regex named(R"(invoke\(\s*'(\w+)'|'(take_\w+)')");
  for (auto it = std::sregex_iterator(script.begin(), script.end(), named); it != std::sregex_iterator(); ++it) {
    sent.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  }
  return sent;
}

TEST(BridgeCommands, TheFakeShellKeepsTheDispatchersCommandsAndArgumentRules) {
  const std::string text = read_source("tools/fakeshell/commands.json");
  ASSERT_FALSE(text.empty()) << "tools/fakeshell/commands.json is missing";
  const ordered_json fake = ordered_json::parse(text, nullptr, false);
  ASSERT_TRUE(fake.is_object()) << "tools/fakeshell/commands.json is no JSON object";
  const ordered_json shell = dispatcher_table();

  std::vector<std::string> problems;
  for (const auto& [name, rules] : shell.items()) {
    if (!fake.contains(name)) {
      problems.push_back(name + ": in the dispatcher, not in the fake shell");
    } else if (fake[name] != rules) {
      problems.push_back(name + ": the dispatcher takes " + rules.dump() + ", the fake shell " + fake[name].dump());
    }
  }
  for (const auto& [name, rules] : fake.items()) {
    if (!shell.contains(name)) problems.push_back(name + ": in the fake shell, not in the dispatcher");
  }
  std::vector<std::string> shell_order, fake_order;
  for (const auto& [name, rules] : shell.items()) shell_order.push_back(name);
  for (const auto& [name, rules] : fake.items()) fake_order.push_back(name);
  if (problems.empty() && shell_order != fake_order) problems.push_back("the commands stand in another order");
  EXPECT_TRUE(problems.empty()) << join(problems);
}

TEST(BridgeCommands, ThePageBridgeSendsEveryCommandButTheTestHooksAndNoOther) {
  const auto sent = commands_sent_by_bridge_script();
  ASSERT_FALSE(sent.empty()) << "no command found in bridge.js";
  std::set<std::string> known;
  for (const auto& command : main::bridge_commands()) known.emplace(command.name);

  std::vector<std::string> problems;
  for (const auto& name : sent) {
    if (!known.contains(name)) problems.push_back(name + ": sent by bridge.js, not in the dispatcher");
  }
  for (const auto& name : known) {
    // The test hooks are called by pages under test directly, never through the bridge object.
    if (!sent.contains(name) && !name.starts_with("testhook_")) {
      problems.push_back(name + ": in the dispatcher, never sent by bridge.js");
    }
  }
  EXPECT_TRUE(problems.empty()) << join(problems);
}

TEST(BridgeCommands, NamesAndArgumentKeysStandOnce) {
  std::vector<std::string> problems;
  std::set<std::string_view> names;
  for (const auto& command : main::bridge_commands()) {
    if (!names.insert(command.name).second) problems.push_back(std::string(command.name) + ": two rows");
    std::set<std::string_view> keys;
    for (const auto& rule : command.args) {
      if (!keys.insert(rule.key).second) {
        problems.push_back(std::string(command.name) + ": two rules for " + std::string(rule.key));
      }
    }
  }
  EXPECT_TRUE(problems.empty()) << join(problems);
}

}  // namespace
}  // namespace vk
