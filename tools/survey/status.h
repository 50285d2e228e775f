#pragma once
// Where each shard of a survey stands, from its part files and, where Slurm answers, from the
// tasks that squeue still lists.

#include <cstddef>
#include <optional>
#include <vector>

#include "tools/survey/plan.h"
#include "tools/survey/slurm.h"
#include "tools/survey/survey_folder.h"

namespace cw::survey {

enum class ShardState {
  kComplete,  // its part is complete
  kRunning,   // its task is listed and has started (or, without Slurm's answer, its part has)
  kPending,   // its task is listed and waits to start (without Slurm's answer: no part yet)
  kFailed,    // neither complete nor listed: cancelled, killed, out of time, failed, never run
};

// "complete", "running", "pending", "failed".
const char* state_name(ShardState state);

struct ShardStatus {
  std::size_t shard = 0;  // from 1
  ShardState state = ShardState::kFailed;
  std::size_t photos_done = 0;  // all of the shard's when complete, its part's lines while it
                                // runs, else none
};

struct SurveyStatus {
  std::vector<ShardStatus> shards;
  bool queue_answered = false;  // false: running and pending are guessed from the part files
  std::size_t photos_done = 0;
  std::size_t photos_total = 0;

  bool complete() const;
  // The shards in `state`, by number.
  std::vector<std::size_t> in_state(ShardState state) const;
};

// The status from what squeue listed (`queue`; nullopt when it did not answer) and the part
// files as they are now. A shard's task is the one of its latest submission; the queue must be
// read before the parts, so that a task that finishes in between reads as complete.
SurveyStatus survey_status(const Plan& plan, const SurveyFolder& folder,
                           const std::optional<std::vector<QueuedTask>>& queue);

// Asks squeue about the survey's array tasks, then reads the parts.
SurveyStatus current_status(const Plan& plan, const SurveyFolder& folder);

}  // namespace cw::survey
