#include "tools/survey/commands.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "app/driver.h"
#include "app/output_tree.h"
#include "app/results_file.h"
#include "common/stopwatch.h"
#include "tools/survey/collect.h"
#include "tools/survey/status.h"
#include "tools/survey/survey_folder.h"

namespace cw::survey {
namespace {

// The plan, or a message and nullopt when there is none or it cannot be read.
std::optional<Plan> current_plan(const SurveyFolder& survey) {
  try {
    std::optional<Plan> plan = survey.read_plan();
    if (!plan) {
      complain("no survey in " + survey.root() + ": crosswalk_survey submit starts one");
    }
    return plan;
  } catch (const PlanError& e) {
    complain(e.what());
    return std::nullopt;
  }
}

// A whole number of at least 1 from the environment; `fallback` when unset or unusable.
std::optional<unsigned long> env_number(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value == 0) return std::nullopt;
  return value;
}

// The task's status for the batch's: the same numbers, which say the same things.
int exit_status_of(int batch_status) {
  static_assert(int{kSurveyOk} == int{app::kExitOk} &&
                    int{kSurveyIncomplete} == int{app::kExitRunAborted} &&
                    int{kSurveyRefused} == int{app::kExitBadSettings} &&
                    int{kSurveyInternal} == int{app::kExitInternal},
                "a shard's task ends as the batch it runs");
  return batch_status;
}

}  // namespace

void tell(const std::string& text) {
  std::cerr << "crosswalk_survey: " << text << '\n' << std::flush;
}

void complain(const std::string& text) {
  std::cerr << "crosswalk_survey: error: " << text << '\n' << std::flush;
}

std::string describe_shard(const Plan& plan, std::size_t number) {
  const std::size_t count = plan.shard(number).range.count;
  std::string text = "shard " + std::to_string(number) + " (" + std::to_string(count) +
                     (count == 1 ? " photo, " : " photos, ") + plan.first_photo(number);
  if (count > 1) text += " to " + plan.last_photo(number);
  return text + ")";
}

std::string shard_list(const std::vector<std::size_t>& numbers) {
  std::string text = numbers.size() == 1 ? "shard " : "shards ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

int collect_command(const std::vector<std::string>& args) {
  std::optional<std::string> expected;
  if (args.size() == 2 && args[0] == "--survey") {
    expected = args[1];
  } else if (!args.empty()) {
    complain("usage: crosswalk_survey collect");
    return kSurveyRefused;
  }
  const SurveyFolder survey;
  const std::optional<Plan> plan = current_plan(survey);
  if (!plan) return kSurveyRefused;
  if (expected && *expected != plan->id) {
    complain("this collect job belongs to survey " + *expected +
             ", but the plan is now of survey " + plan->id + ": nothing is collected");
    return kSurveyRefused;
  }
  const app::OutputTree output(app::kOutputFolderPath);
  try {
    const CollectResult r = collect_parts(*plan, survey, output);
    if (!r.written()) {
      for (std::size_t n : r.incomplete) {
        complain(describe_shard(*plan, n) + " has no complete part");
      }
      complain("survey " + plan->id + ": " + output.results_file() +
               " is left as submit left it; crosswalk_survey resubmit runs the incomplete "
               "shards again");
      return kSurveyIncomplete;
    }
    if (r.details_short) {
      complain(describe_shard(*plan, *r.details_short) +
               " could not write the details of all its photos: " + output.details_file() +
               " holds the details of the first " + std::to_string(r.details_lines) + " lines");
    }
    std::cout << "survey " << plan->id << ": " << r.lines << " lines from " << plan->shards.size()
              << " shards written to " << output.results_file() << '\n';
    return kSurveyOk;
  } catch (const app::RunAborted& e) {
    complain(std::string(e.what()) + "; the results file is not written");
    return kSurveyIncomplete;
  }
}

int status_command(const std::vector<std::string>& args) {
  if (!args.empty()) {
    complain("usage: crosswalk_survey status");
    return kSurveyRefused;
  }
  const SurveyFolder survey;
  const std::optional<Plan> plan = current_plan(survey);
  if (!plan) return kSurveyRefused;
  const SurveyStatus status = current_status(*plan, survey);
  if (!status.queue_answered) {
    tell("squeue does not answer: running and pending are told from the part files alone");
  }
  std::cout << "survey " << plan->id << ": " << plan->shards.size() << " shards, "
            << plan->photos.size() << " photos" << (survey.collected(plan->id) ? ", collected" : "")
            << '\n';
  for (const ShardStatus& s : status.shards) {
    const std::size_t count = plan->shard(s.shard).range.count;
    std::cout << "shard " << s.shard << ": " << state_name(s.state) << ", " << count
              << (count == 1 ? " photo (" : " photos (") << plan->first_photo(s.shard);
    if (count > 1) std::cout << " to " << plan->last_photo(s.shard);
    std::cout << ")\n";
  }
  std::cout << "photos done: " << status.photos_done << " of " << status.photos_total << '\n';
  return status.complete() ? kSurveyOk : kSurveyIncomplete;
}

int task_command(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    complain("usage: crosswalk_survey task SURVEY_ID (run by the survey's array job)");
    return kSurveyRefused;
  }
  const std::string& id = args[0];
  const std::optional<unsigned long> shard = env_number("SLURM_ARRAY_TASK_ID");
  if (!shard) {
    complain("SLURM_ARRAY_TASK_ID is not set: a task runs inside the survey's array job");
    return kSurveyRefused;
  }
  const SurveyFolder survey;
  const std::optional<Plan> plan = current_plan(survey);
  if (!plan) return kSurveyRefused;
  if (plan->id != id) {
    complain("this task belongs to survey " + id + ", but the plan is now of survey " + plan->id +
             ": nothing is done");
    return kSurveyRefused;
  }
  if (*shard > plan->shards.size()) {
    complain("survey " + id + " has no shard " + std::to_string(*shard));
    return kSurveyRefused;
  }
  // The CPUs Slurm gave the task; 1 when it says nothing.
  const unsigned cpus = static_cast<unsigned>(env_number("SLURM_CPUS_PER_TASK").value_or(1));
  const ShardRange range = plan->shard(*shard).range;
  const char* job = std::getenv("SLURM_JOB_ID");
  const char* node = std::getenv("SLURMD_NODENAME");
  std::cout << "survey " << id << ", " << describe_shard(*plan, *shard) << ": job "
            << (job != nullptr ? job : "?") << " on " << (node != nullptr ? node : "?") << " with "
            << cpus << (cpus == 1 ? " CPU" : " CPUs") << std::endl;

  const Stopwatch clock;
  app::DriverOptions options;
  options.workers = cpus;
  options.files =
      std::vector<std::string>(plan->photos.begin() + static_cast<long>(range.first),
                               plan->photos.begin() + static_cast<long>(range.first + range.count));
  options.stopped = options.stopped_out_of_memory = "the shard stops and its part stays incomplete";
  // A task that Slurm runs again (requeued, or its node lost) goes on where the earlier run of
  // the shard stopped; one that cannot, starts the shard over.
  options.run_record = survey.run_record_file(id, *shard);
  options.resume = app::Resume::kIfPossible;
  const app::OutputTree output(app::kOutputFolderPath);
  PartSink part(survey, id, *shard);
  const int status = app::run_batch(output, part, options);
  if (status != app::kExitOk) return exit_status_of(status);
  std::printf("shard %zu complete: %zu lines (time taken:%.2f s)\n", *shard, part.lines(),
              clock.seconds());
  return kSurveyOk;
}

}  // namespace cw::survey
