// A settings file with a value nested 300,000 levels deep, in the real program that then rewrites the file: the
// program runs on, and the file it writes holds the other settings and not the deep value.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "integration/program.h"
#include "kern/kontext.h"

namespace vk::testing {
namespace {

using namespace std::chrono_literals;

std::filesystem::path settings_file(const Sandbox& sandbox) {
  return sandbox.root() / "config" / kern::build_app_context().app_id / "einstellungen.json";
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DeepSettings, AValueNestedDeepEndsNothingAndLeavesTheRewrittenFileSmall) {
  const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
  const struct {
    std::string key;
    const char* why;
  } rows[] = {
      {"pageTheme", "under the pages' theme"},
      {"x", "under a key of its own"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    ProbeServer server;
    // The probe page stores a language as soon as it hears "go": the rewrite.
    server.answer("/go", {200, {}, "go"});
    Sandbox sandbox;
    std::filesystem::create_directories(settings_file(sandbox).parent_path());
    std::ofstream(settings_file(sandbox)) << R"({"closeAction": "quit", ")" << row.key << R"(": )" << deep << "}";
    Program program(sandbox, {}, {{"VK_TEST_START_PATH", "/__test/language.html"}, {"LANGUAGE", "de"}});

    const auto stored = next_step(server, "set ru-RU", 60s);
    if (stored.is_null()) {
      const auto ended = program.wait(0ms);
      ADD_FAILURE() << "the language was never stored: the program "
                    << (ended ? "ended with status " + std::to_string(*ended) : std::string("hangs"));
      continue;
    }
    EXPECT_EQ(stored, "ru");
    EXPECT_EQ(read_bytes(settings_file(sandbox)), "{\n  \"closeAction\": \"quit\",\n  \"language\": \"ru\"\n}");
    // The page's further commands still get their answers after the rewrite.
    EXPECT_EQ(next_step(server, "set xx", 30s), "ru");
    EXPECT_EQ(next_step(server, "set nothing", 30s), "ru");
    EXPECT_EQ(program.wait(0ms), std::nullopt) << "the program runs on";
  }
}

}  // namespace
}  // namespace vk::testing
