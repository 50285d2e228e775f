#pragma once
// Tests that start a real component (a Slurm cluster, setpriv, a tmpfs mount, a memory cgroup,
// GDAL's ogrinfo, a program of the build) skip where it cannot start on a developer's machine.
// Where CI=true, or in the test command (CROSSWALK_REQUIRE_COMPONENTS=1), they fail saying why
// instead: a skip there would hide a missing install step.

#include <gtest/gtest.h>

#include <string>

namespace cw::test_support {

// True where a test whose component cannot start must fail rather than skip.
bool components_required();

}  // namespace cw::test_support

// Ends the test because its component cannot start: a failure where components are required, a
// skip elsewhere. `why` is anything that streams into a std::string.
#define CW_COMPONENT_MISSING(why)                    \
  do {                                               \
    const std::string cw_component_why_ = (why);     \
    if (::cw::test_support::components_required()) { \
      FAIL() << cw_component_why_;                   \
    }                                                \
    GTEST_SKIP() << cw_component_why_;               \
  } while (false)
