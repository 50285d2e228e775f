#pragma once
// What the survey asks of Slurm, through its own commands: sbatch to submit, squeue to learn
// which tasks are still queued or running, scancel to cancel.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cw::survey {

// sbatch did not accept a job. what() says what it answered.
class SubmitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The job names of a survey, by which squeue finds its jobs.
std::string array_job_name(const std::string& id);
std::string collect_job_name(const std::string& id);

// `text` quoted for a POSIX shell: in single quotes, each single quote written as '\''.
std::string shell_quoted(const std::string& text);

// Runs sbatch with `options` and --parsable, and returns the new job's id (the part before any
// ";cluster"). Throws SubmitError.
std::string sbatch(const std::vector<std::string>& options);

// One task or job that squeue lists for a survey.
struct QueuedTask {
  std::string array_job;            // the array job's id (a plain job's own id)
  std::optional<std::size_t> task;  // the array task id; none for a plain job
  std::string state;                // squeue's compact state: "PD", "R", "CG", ...
  bool pending() const;             // waiting to start (also held or requeued)
};

// The array tasks and jobs named `names` that squeue still lists (pending, running,
// completing); nullopt when squeue cannot be run or does not answer.
std::optional<std::vector<QueuedTask>> queued(const std::vector<std::string>& names);

// Parses squeue's "%F %K %t" lines. Lines that do not fit are skipped.
std::vector<QueuedTask> parse_queue(const std::string& text);

// Cancels the jobs `ids` (whole arrays). False, with scancel's answer in `why`, when it fails.
bool scancel(const std::vector<std::string>& ids, std::string& why);

}  // namespace cw::survey
