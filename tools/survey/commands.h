#pragma once
// The subcommands of crosswalk_survey. Each takes the arguments after its name, prints what it
// has to say and returns the exit status.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/survey/plan.h"

namespace cw::survey {

// Exit statuses of crosswalk_survey.
enum SurveyExit : int {
  kSurveyOk = 0,
  kSurveyIncomplete = 1,  // collect/status: a shard is not complete; submit: nothing could be
                          // submitted or written (sbatch refused, output folder missing)
  kSurveyRefused = 2,     // usage, settings that cannot start a run, no sbatch, a survey in the way
  kSurveyInternal = 3,    // an unexpected failure
};

int submit_command(const std::vector<std::string>& args);
int resubmit_command(const std::vector<std::string>& args);
int collect_command(const std::vector<std::string>& args);
int status_command(const std::vector<std::string>& args);
// What each array task runs: `task <survey-id>`, the shard from SLURM_ARRAY_TASK_ID.
int task_command(const std::vector<std::string>& args);

// "crosswalk_survey: <text>" on standard error: what the user should know.
void tell(const std::string& text);
// "crosswalk_survey: error: <text>" on standard error: why the command failed or refused.
void complain(const std::string& text);

// "shard 3 (8 photos, IMG_0017.JPG to IMG_0024.JPG)".
std::string describe_shard(const Plan& plan, std::size_t number);
// "shards 2, 5 and 7"; "shard 4".
std::string shard_list(const std::vector<std::size_t>& numbers);

}  // namespace cw::survey
