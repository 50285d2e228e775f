// The crosswalk inspection program. Without arguments it runs the inspection, with its paths
// fixed relative to the working folder; --resume goes on where a stopped run stopped; --help
// and --version answer and touch nothing; any other argument is a usage error that touches
// nothing either.

#include <iostream>
#include <string>

#include "app/driver.h"
#include "common/command_line.h"

namespace {

constexpr const char* kUsage =
    "usage: crosswalk [--resume]\n"
    "       crosswalk --help | --version\n"
    "  Start it in the workspace's run/ folder. Reads the settings ../input/config.json, the\n"
    "  photos ../input/crosswalk/*.JPG and the templates ../input/template/*.JPG; writes\n"
    "  ../output/results.txt, one line per photo, ../output/details.jsonl beside it, the\n"
    "  corner files and stage images that the settings ask for under ../output/, and its run\n"
    "  record ../output/.crosswalk-run.json.\n"
    "  --resume goes on where a stopped run stopped: the photos that have their lines keep\n"
    "  them, the others are run, and the outputs end as those of one run that never stopped.\n"
    "  It refuses, changing nothing, when the settings, the templates or a photo with a line\n"
    "  changed. Takes no other arguments and reads no environment variable.\n"
    "  Exit status: 0 the run finished; 1 the run stopped because ../output/ or the results\n"
    "  file cannot be written; 2 the settings cannot start a run, a stopped run cannot be\n"
    "  resumed, or a usage error; 3 memory ran out or an unexpected failure.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return cw::app::run_program();
  const std::string argument = argv[1];
  if (argc == 2 && argument == "--resume") {
    cw::app::DriverOptions options;
    options.resume = cw::app::Resume::kYes;
    return cw::app::run_program(options);
  }
  if (argc == 2) {
    switch (cw::standard_option(argument)) {
      case cw::StandardOption::kHelp:
        std::cout << kUsage;
        return cw::app::kExitOk;
      case cw::StandardOption::kVersion:
        cw::write_version(std::cout, "crosswalk");
        return cw::app::kExitOk;
      case cw::StandardOption::kNone:
        break;
    }
  }
  std::cerr << "crosswalk: unknown argument '" << argument << "'\n" << kUsage;
  return cw::app::kExitUsage;
}
