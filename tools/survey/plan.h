#pragma once
// The plan of a survey, kept as "../survey/plan.json": which photos each shard takes, what each
// task asks the scheduler for, and the jobs that were submitted for it.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/survey/shards.h"

namespace cw::survey {

// A plan file that cannot be read or does not hold a plan. what() names the file.
class PlanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One shard of the plan and the memory one worker needs for its largest photo.
struct PlannedShard {
  ShardRange range;
  std::uint64_t working_set = 0;  // bytes; 0 when no photo of the shard has a readable header
};

// One sbatch submission: an array job whose task ids are shard numbers, and the collect job
// that waits for it.
struct Submission {
  std::string array_job;
  std::string collect_job;
  std::vector<std::size_t> shards;  // shard numbers, from 1
};

struct Plan {
  std::string id;                    // the survey id: names its jobs and marks its parts
  std::vector<std::string> photos;   // photo file names in listing order
  std::vector<PlannedShard> shards;  // shard number k is shards[k - 1]
  unsigned cpus_per_task = 1;
  std::uint64_t template_bytes = 0;         // decoded size of the templates, from their headers
  std::vector<std::string> sbatch_options;  // given after "--" to submit, passed on unchanged
  std::vector<Submission> submissions;      // in the order they were made

  const PlannedShard& shard(std::size_t number) const { return shards.at(number - 1); }
  const std::string& first_photo(std::size_t number) const;
  const std::string& last_photo(std::size_t number) const;
  // The latest submission that ran shard `number`; nullptr when none did.
  const Submission* latest_submission(std::size_t number) const;
};

// A new survey id: the UTC time of day to the second and a random part, e.g.
// "20240501-134502-9f3a1c". Usable in file names and job names.
std::string new_survey_id();

// True for what new_survey_id may give: letters, digits, '-' and '_', at most 64 of them. Ids
// go into file names, job names and a shell command, so nothing else is accepted from a file.
bool is_survey_id(const std::string& text);

// The plan as JSON text and back; parse_plan throws PlanError naming `source`.
std::string plan_json(const Plan& plan);
Plan parse_plan(const std::string& text, const std::string& source);

}  // namespace cw::survey
