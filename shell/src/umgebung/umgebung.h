#pragma once
// The page environment: what a window's pages learn about the shell before their first script runs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::umgebung {

struct ShellEnvironment {
  std::string apiBase;
  std::string clientId;
  std::string redirectUri;
  std::string website;
  std::string appUrl;
  std::string appVersion;
  std::string webappCommit;
  std::string env;
  bool zahlung = false;
  std::optional<std::string> authBrowser;
  bool apple = false;
  std::string windowRole;
  std::optional<std::string> windowKey;
  std::string shellName;
  std::string shellVersion;
  std::vector<std::string> shellSettings;
  bool closeRequest = false;
};

struct EnvironmentInputs {
  std::string_view app_origin;
  std::string_view website_origin;
  std::string_view product_name;
  std::string_view shell_version;
  std::string_view webapp_commit;  // the full id; the environment shows its first 7 characters
  std::optional<std::string> auth_browser;
  std::vector<std::string> shell_settings;
};

// `key` absent: the main window; present: a secondary window with that key.
[[nodiscard]] ShellEnvironment make_environment(const EnvironmentInputs& inputs, std::optional<std::string_view> key);

// Compact JSON with the keys in their fixed order.
[[nodiscard]] std::string to_json(const ShellEnvironment& environment);

// "linux-" + shell version + "-" + commit, cut to 16 characters: the page's version header and its sign that it
// runs in this shell.
[[nodiscard]] std::string app_version(std::string_view shell_version, std::string_view short_commit);

}  // namespace vk::umgebung
