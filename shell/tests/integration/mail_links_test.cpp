// Mail links in the real program: one whose to, cc or bcc address hides fields of its own is refused by open_external
// and opens nothing when the member clicks it; one without reaches the mail program, both ways.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "integration/program.h"
#include "integration/x11_input.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Makes a script the default handler of mailto links; it appends each URL it is handed, one a line, to the file it
// returns.
std::filesystem::path install_mail_program(const Sandbox& sandbox) {
  const auto log = sandbox.root() / "mail.log";
  const auto script = sandbox.root() / "mail.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(sandbox.root() / "data" / "applications");
  std::ofstream(sandbox.root() / "data" / "applications" / "vk-testmail.desktop")
      << "[Desktop Entry]\nType=Application\nName=Testmail\nNoDisplay=true\nExec=" << script.string()
      << " %u\nMimeType=x-scheme-handler/mailto;\n";
  std::ofstream(sandbox.root() / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/mailto=vk-testmail.desktop\n";
  return log;
}

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `file` once it has `count` of them, or what it has after `limit`.
std::vector<std::string> wait_for_lines(const std::filesystem::path& file, std::size_t count,
                                        std::chrono::milliseconds limit) {
  for (const auto deadline = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(50ms)) {
    auto lines = lines_of(file);
    if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
  }
}

TEST(MailLinks, AnAddressFieldThatHidesFieldsOpensNothingAMessageOpens) {
  ProbeServer server;
  Sandbox sandbox;
  const auto mail_log = install_mail_program(sandbox);
  Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/maillinks.html"}});

  const json forged = next_step(server, "forged");
  ASSERT_TRUE(forged.is_object()) << forged.dump();
  for (const auto& [url, answer] : forged.items()) EXPECT_EQ(answer, (json{{"err", "invalid url"}})) << url;
  EXPECT_EQ(next_step(server, "genuine"), (json{{"ok", true}}));
  const std::string genuine_command = "mailto:a@b.de?bcc=c@d.de&body=Zug%3F";
  ASSERT_EQ(wait_for_lines(mail_log, 1, 30s), std::vector<std::string>{genuine_command});

  // The member clicks the forged link (upper half of the page), then the genuine one (lower half).
  const json links = next_step(server, "links");
  ASSERT_TRUE(links.is_object()) << links.dump();
  const auto window = largest_window_origin();
  ASSERT_TRUE(window) << "no window of the program on the screen";
  const double page = links["height"].get<double>() * links["dpr"].get<double>();
  const auto click = [&](double share) {
    ASSERT_TRUE(pointer_to({window->x + 100, window->y + static_cast<int>(page * share)}, 3));
    ASSERT_TRUE(button(true));
    ASSERT_TRUE(button(false));
  };
  click(0.25);
  click(0.75);
  EXPECT_EQ(wait_for_lines(mail_log, 2, 30s),
            (std::vector<std::string>{genuine_command, "mailto:a@b.de?cc=c@d.de&subject=Wer%3F"}))
      << "only the genuine link reached the mail program";
  EXPECT_EQ(program.wait(0ms), std::nullopt);
}

}  // namespace
}  // namespace vk::testing
