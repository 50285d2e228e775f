#include "tools/survey/status.h"

#include <filesystem>
#include <system_error>

namespace cw::survey {
namespace {

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

const char* state_name(ShardState state) {
  switch (state) {
    case ShardState::kComplete:
      return "complete";
    case ShardState::kRunning:
      return "running";
    case ShardState::kPending:
      return "pending";
    case ShardState::kFailed:
      break;
  }
  return "failed";
}

bool SurveyStatus::complete() const {
  return in_state(ShardState::kComplete).size() == shards.size();
}

std::vector<std::size_t> SurveyStatus::in_state(ShardState state) const {
  std::vector<std::size_t> numbers;
  for (const ShardStatus& s : shards) {
    if (s.state == state) numbers.push_back(s.shard);
  }
  return numbers;
}

SurveyStatus survey_status(const Plan& plan, const SurveyFolder& folder,
                           const std::optional<std::vector<QueuedTask>>& queue) {
  SurveyStatus status;
  status.queue_answered = queue.has_value();
  status.photos_total = plan.photos.size();
  for (std::size_t n = 1; n <= plan.shards.size(); ++n) {
    ShardStatus s;
    s.shard = n;
    const std::string partial = folder.partial_file(plan.id, n);
    if (exists(folder.part_file(plan.id, n))) {
      s.state = ShardState::kComplete;
      s.photos_done = plan.shard(n).range.count;
    } else {
      if (queue) {
        const Submission* sub = plan.latest_submission(n);
        const QueuedTask* listed = nullptr;
        for (const QueuedTask& t : *queue) {
          if (sub != nullptr && t.array_job == sub->array_job && t.task == n) listed = &t;
        }
        if (listed == nullptr) {
          s.state = ShardState::kFailed;
        } else {
          s.state = listed->pending() ? ShardState::kPending : ShardState::kRunning;
        }
      } else {
        s.state = exists(partial) ? ShardState::kRunning : ShardState::kPending;
      }
      // A running task's finished photos; a failed one's lines are written again when its
      // shard runs again, so they are not done.
      if (s.state == ShardState::kRunning) s.photos_done = count_lines(partial);
    }
    status.photos_done += s.photos_done;
    status.shards.push_back(s);
  }
  return status;
}

SurveyStatus current_status(const Plan& plan, const SurveyFolder& folder) {
  const std::optional<std::vector<QueuedTask>> queue = queued({array_job_name(plan.id)});
  return survey_status(plan, folder, queue);
}

}  // namespace cw::survey
