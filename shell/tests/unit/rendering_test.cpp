// When the shell leaves GDK's GL probe out: only where no GPU could draw.

#include <gtest/gtest.h>

#include "rahmen/rendering.h"

namespace vk::rahmen {
namespace {

// Each row gives the GPU fact and the values of LIBGL_ALWAYS_SOFTWARE and GDK_GL. Any GDK_GL that
// is set wins and keeps software off.
TEST(Rendering, SoftwareOnlyWithoutAGpuOrWhenAskedFor) {
  // nullopt means the variable is unset, which is not the same as empty: an empty
  // LIBGL_ALWAYS_SOFTWARE asks for nothing, while an empty GDK_GL still counts as set.
  constexpr auto none = std::nullopt;
  struct Row {
    GraphicsFacts facts;
    bool software;
    const char* why;
  } rows[] = {
      // {GPU device, LIBGL_ALWAYS_SOFTWARE, GDK_GL}
      {{true, none, none}, false, "a GPU: GL may be hardware, the probe stays"},
      {{false, none, none}, true, "no GPU device: every GL context is a software one"},
      {{true, "1", none}, true, "software asked for"},
      {{true, "true", none}, true, "software asked for in words"},
      {{true, "0", none}, false, "software switched off"},
      {{true, "false", none}, false, "software switched off in words"},
      {{true, "", none}, false, "an empty variable asks for nothing"},
      {{false, none, "always"}, false, "the user's own GDK_GL is left alone"},
      {{false, none, ""}, false, "even an empty GDK_GL is the user's"},
  };
  // With a GPU present, only "1" and "true" turn software drawing on in these rows.
  for (const auto& row : rows) {
    EXPECT_EQ(draws_in_software(row.facts), row.software) << row.why;
  }
}

}  // namespace
}  // namespace vk::rahmen
