/*
 * Turns the shell's inputs and an optional window key into the page environment, then into the
 * JSON handed to the pages. make_environment derives the short commit and the version text, and
 * to_json later writes them out.
 */
#include "umgebung/umgebung.h"

#include <nlohmann/json.hpp>

namespace vk::umgebung {

std::string app_version(std::string_view shell_version, std::string_view short_commit) {
  std::string text = "linux-" + std::string(shell_version) + "-" + std::string(short_commit);
  // Example: shell version "1.2.3" and commit "abc1234" give "linux-1.2.3-abc1234", 19 characters,
  // cut to "linux-1.2.3-abc1", so a long version loses the commit's end first.
  if (text.size() > 16) text.resize(16);
  return text;
}

ShellEnvironment make_environment(const EnvironmentInputs& in, std::optional<std::string_view> key) {
  const std::string commit(in.webapp_commit.substr(0, 7));
  ShellEnvironment e;
  e.apiBase = std::string(in.app_origin);
  e.clientId = "veldakorrin-desktop";
  e.redirectUri = "veldakorrin://oauth/callback";
  e.website = std::string(in.website_origin);
  e.appUrl = std::string(in.app_origin);
  e.appVersion = app_version(in.shell_version, commit);
  e.webappCommit = commit;
  e.env = "live";
  e.zahlung = false;
  e.authBrowser = in.auth_browser;
  e.apple = false;
  // The key alone decides the role: absent gives "main", no windowKey and closeRequest true;
  // present gives "secondary" with that key and closeRequest false.
  e.windowRole = key ? "secondary" : "main";
  if (key) e.windowKey = std::string(*key);
  e.shellName = std::string(in.product_name);
  e.shellVersion = std::string(in.shell_version);
  e.shellSettings = in.shell_settings;
  e.closeRequest = !key.has_value();
  return e;
}

std::string to_json(const ShellEnvironment& e) {
  // Absent optionals become JSON null rather than a missing key, so every key is written each
  // time.
  auto optional = [](const std::optional<std::string>& v) { return v ? nlohmann::ordered_json(*v) : nullptr; };
  nlohmann::ordered_json j;
  j["apiBase"] = e.apiBase;
  j["clientId"] = e.clientId;
  j["redirectUri"] = e.redirectUri;
  j["website"] = e.website;
  j["appUrl"] = e.appUrl;
  j["appVersion"] = e.appVersion;
  j["webappCommit"] = e.webappCommit;
  j["env"] = e.env;
  j["zahlung"] = e.zahlung;
  j["authBrowser"] = optional(e.authBrowser);
  j["apple"] = e.apple;
  j["windowRole"] = e.windowRole;
  j["windowKey"] = optional(e.windowKey);
  j["shellName"] = e.shellName;
  j["shellVersion"] = e.shellVersion;
  j["shellSettings"] = e.shellSettings;
  j["closeRequest"] = e.closeRequest;
  return j.dump();
}

}  // namespace vk::umgebung
