#pragma once
// The two options every program answers alike, touching nothing: --help writes the usage on
// standard output, --version writes "<program> <version>"; both exit with status 0.

#include <ostream>
#include <string>

#include "crosswalk_version.h"

namespace cw {

enum class StandardOption { kNone, kHelp, kVersion };

// "--help" asks for the usage, "--version" for the version; anything else is the program's own.
inline StandardOption standard_option(const std::string& argument) {
  if (argument == "--help") return StandardOption::kHelp;
  if (argument == "--version") return StandardOption::kVersion;
  return StandardOption::kNone;
}

// "<program> <version>" and a line end; the version is the project's, declared once in the
// top-level CMakeLists.txt.
inline void write_version(std::ostream& out, const std::string& program) {
  out << program << ' ' << CROSSWALK_VERSION << '\n';
}

}  // namespace cw
