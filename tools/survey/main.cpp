// crosswalk_survey: runs a survey as a Slurm job array, one task per shard of the photo
// listing, and collects the shards' lines into the results file that the program itself would
// have written. Started in the same working folder as the program; its own files go to
// "../survey/".

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/survey/commands.h"

namespace {

void usage(std::ostream& out) {
  out << "usage: crosswalk_survey submit --shards N [--cpus-per-task C] [--force] "
         "[-- SBATCH_OPTION...]\n"
         "       crosswalk_survey status\n"
         "       crosswalk_survey collect\n"
         "       crosswalk_survey resubmit [-- SBATCH_OPTION...]\n"
         "Started where crosswalk is started, with ../input, ../output and ../survey on storage\n"
         "that every node sees.\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cw::survey;
  const std::vector<std::string> all(argv + 1, argv + argc);
  if (all.empty()) {
    complain("no command given");
    usage(std::cerr);
    return kSurveyRefused;
  }
  if (all[0] == "--help" || all[0] == "-h") {
    usage(std::cout);
    return kSurveyOk;
  }
  const std::vector<std::string> args(all.begin() + 1, all.end());
  try {
    if (all[0] == "submit") return submit_command(args);
    if (all[0] == "resubmit") return resubmit_command(args);
    if (all[0] == "collect") return collect_command(args);
    if (all[0] == "status") return status_command(args);
    if (all[0] == "task") return task_command(args);
    complain("unknown command \"" + all[0] + "\"");
    usage(std::cerr);
    return kSurveyRefused;
  } catch (const std::exception& e) {
    complain(std::string("unexpected failure: ") + e.what());
    return kSurveyInternal;
  }
}
