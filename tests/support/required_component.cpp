#include "tests/support/required_component.h"

#include <cstdlib>

namespace cw::test_support {

namespace {

bool is_set(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::string(v) == value;
}

}  // namespace

bool components_required() {
  return is_set("CI", "true") || is_set("CROSSWALK_REQUIRE_COMPONENTS", "1");
}

}  // namespace cw::test_support
