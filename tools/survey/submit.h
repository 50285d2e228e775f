#pragma once
// Submitting shards of a survey to Slurm: one array job whose task ids are the shard numbers,
// and one collect job that starts once every task of the array has ended, however it ended.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/survey/plan.h"
#include "tools/survey/survey_folder.h"

namespace cw::survey {

// sbatch's --array value for shard numbers in increasing order: "1-4", "2,5,7-9".
std::string array_ranges(const std::vector<std::size_t>& numbers);

// The sbatch options of the array job for shards `numbers` of `plan` and of its collect job
// (without the dependency, which needs the array's id): our own first, then the plan's options
// and `extra`, so that the user's win where they overlap. `program` is this program's full
// path and `folder` the absolute working folder, both as every node sees them.
std::vector<std::string> array_job_options(const Plan& plan, const SurveyFolder& survey,
                                           const std::vector<std::size_t>& numbers,
                                           const std::vector<std::string>& extra,
                                           const std::string& program, const std::string& folder);
std::vector<std::string> collect_job_options(const Plan& plan, const SurveyFolder& survey,
                                             const std::vector<std::string>& extra,
                                             const std::string& program, const std::string& folder);

// Submits shards `numbers` and the collect job, records the submission in the plan and writes
// it. When the collect job cannot be submitted, the array is cancelled again. Throws
// SubmitError.
Submission submit_shards(Plan& plan, const SurveyFolder& survey,
                         const std::vector<std::size_t>& numbers,
                         const std::vector<std::string>& extra);

}  // namespace cw::survey
