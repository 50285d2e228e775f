#pragma once
// What every program does alike. It answers two options, touching nothing: --help writes the
// usage on standard output, --version writes "<program> <version>"; both exit with status 0.
// And it keeps OpenCV's own log quiet below errors.

#include <cstdlib>
#include <iostream>
#include <opencv2/core/utils/logger.hpp>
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

// For the companion programs, which also take the short -h: answers --help, -h and --version
// on standard output and ends the program with status 0; returns for any other argument.
inline void answer_help_or_version(const std::string& argument, const std::string& program,
                                   const std::string& usage) {
  const StandardOption option =
      argument == "-h" ? StandardOption::kHelp : standard_option(argument);
  if (option == StandardOption::kNone) return;
  if (option == StandardOption::kHelp) {
    std::cout << usage;
  } else {
    write_version(std::cout, program);
  }
  std::cout.flush();
  std::exit(0);
}

// OpenCV's own log below errors is silenced: where a file cannot be written or read, the
// program says so in its own words, and OpenCV's warnings would only repeat it, once per file.
inline void quiet_opencv_log() {
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
}

}  // namespace cw
