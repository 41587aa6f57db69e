// A release build takes WebKit's inspector variables out of its environment before WebKit starts.

#include <gtest/gtest.h>

#include <cstdlib>

#include "rahmen/inspector.h"

namespace vk::rahmen {
namespace {

// Sets three variables named with the inspector prefix, including the bare prefix with an empty
// value. It also sets two decoys: another WebKit variable, and one whose value, not its name,
// holds an inspector assignment.
TEST(Inspector, EveryInspectorVariableGoesAndNothingElse) {
  ::setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222", 1);
  ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9223", 1);
  ::setenv("WEBKIT_INSPECTOR_", "", 1);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  ::setenv("VK_INSPECTOR_NOTE", "WEBKIT_INSPECTOR_SERVER=127.0.0.1:1", 1);

  close_inspector_servers();

  // getenv returning null is what tells a removed variable apart from the bare prefix, which was
  // set to an empty string.
  for (const char* name : {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_"}) {
    EXPECT_EQ(std::getenv(name), nullptr) << name << " is still set";
  }
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1") << "another WebKit variable stays";
  EXPECT_STREQ(std::getenv("VK_INSPECTOR_NOTE"), "WEBKIT_INSPECTOR_SERVER=127.0.0.1:1")
      << "a variable whose value names one stays";
  ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  ::unsetenv("VK_INSPECTOR_NOTE");
}

}  // namespace
}  // namespace vk::rahmen
