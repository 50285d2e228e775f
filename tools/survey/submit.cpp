#include "tools/survey/submit.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "app/driver.h"
#include "app/image_loader.h"
#include "app/output_tree.h"
#include "app/results_file.h"
#include "app/settings_reader.h"
#include "common/console.h"
#include "tools/survey/child_process.h"
#include "tools/survey/commands.h"
#include "tools/survey/resources.h"
#include "tools/survey/shards.h"
#include "tools/survey/slurm.h"
#include "tools/survey/status.h"

namespace cw::survey {
namespace {

namespace fs = std::filesystem;

// The collect job copies files: the program and a little more.
constexpr std::uint64_t kCollectBytes = 2 * kProgramBytes;

std::string program_path() { return fs::read_symlink("/proc/self/exe").string(); }
std::string working_folder() { return fs::current_path().string(); }

std::vector<std::string> joined(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
  std::vector<std::string> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// Whole number from an option's text; nullopt unless it is all digits and at least 1.
std::optional<unsigned long> positive(const std::string& text) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned long value = std::stoul(text);
  return value >= 1 ? std::optional<unsigned long>(value) : std::nullopt;
}

int usage_error(const std::string& text) {
  complain(text);
  tell(
      "usage: crosswalk_survey submit --shards N [--cpus-per-task C] [--force] "
      "[-- SBATCH_OPTION...]");
  return kSurveyRefused;
}

bool sbatch_missing() {
  if (find_program("sbatch")) return false;
  complain(
      "sbatch is not on the PATH: nothing is submitted (install slurm-client, or add "
      "Slurm's commands to the PATH)");
  return true;
}

// The settings exactly as the program reads them, with its message and status on failure.
bool settings_usable() {
  try {
    app::read_settings(app::kSettingsPath);
    return true;
  } catch (const app::SettingsError& e) {
    report_error(std::string(e.what()) + "; the run does not start");
    return false;
  }
}

// Every job id that `plan` submitted.
std::vector<std::string> job_ids(const Plan& plan) {
  std::vector<std::string> ids;
  for (const Submission& s : plan.submissions) {
    ids.push_back(s.array_job);
    ids.push_back(s.collect_job);
  }
  return ids;
}

// Cancels the survey's jobs and waits, within bounds, until squeue no longer lists them, so
// that no task of the old survey still writes into the output tree when the new one starts.
void cancel_survey(const Plan& plan) {
  const std::vector<std::string> ids = job_ids(plan);
  if (ids.empty()) return;
  std::string why;
  if (!find_program("scancel")) {
    tell("scancel is not on the PATH: the jobs of survey " + plan.id + " are not cancelled");
    return;
  }
  if (!scancel(ids, why)) tell(why);  // jobs that already ended are no longer known
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const auto listed = queued({array_job_name(plan.id), collect_job_name(plan.id)});
    if (!listed || listed->empty()) return;
    if (std::chrono::steady_clock::now() > deadline) {
      tell("jobs of survey " + plan.id + " are still listed 60 s after scancel; going on");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// The array's memory: a task's need for the largest working set among the shards it runs.
std::uint64_t array_memory(const Plan& plan, const std::vector<std::size_t>& numbers) {
  std::uint64_t largest = 0;
  for (std::size_t n : numbers) largest = std::max(largest, plan.shard(n).working_set);
  return task_memory(plan.cpus_per_task, largest, plan.template_bytes);
}

void print_jobs(const Submission& s) {
  std::cout << s.array_job << '\n' << s.collect_job << '\n' << std::flush;
}

}  // namespace

std::string array_ranges(const std::vector<std::size_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!text.empty()) text += ",";
    text += std::to_string(numbers[i]);
    if (j > i) text += "-" + std::to_string(numbers[j]);
    i = j + 1;
  }
  return text;
}

std::vector<std::string> array_job_options(const Plan& plan, const SurveyFolder& survey,
                                           const std::vector<std::size_t>& numbers,
                                           const std::vector<std::string>& extra,
                                           const std::string& program, const std::string& folder) {
  const std::vector<std::string> theirs = joined(plan.sbatch_options, extra);
  std::vector<std::string> o = {
      "--job-name=" + array_job_name(plan.id),
      "--array=" + array_ranges(numbers),
      "--cpus-per-task=" + std::to_string(plan.cpus_per_task),
      "--chdir=" + folder,
      // Relative to --chdir, where "../survey/" is the same folder on every node.
      "--output=" + survey.shard_log_pattern(plan.id),
      "--open-mode=append",
      "--wrap=exec " + shell_quoted(program) + " task " + shell_quoted(plan.id),
  };
  if (!names_memory(theirs)) o.push_back(memory_option(array_memory(plan, numbers)));
  return joined(o, theirs);
}

std::vector<std::string> collect_job_options(const Plan& plan, const SurveyFolder& survey,
                                             const std::vector<std::string>& extra,
                                             const std::string& program,
                                             const std::string& folder) {
  const std::vector<std::string> theirs = joined(plan.sbatch_options, extra);
  std::vector<std::string> o = {
      "--job-name=" + collect_job_name(plan.id),
      "--cpus-per-task=1",
      "--chdir=" + folder,
      "--output=" + survey.collect_log(plan.id),
      "--open-mode=append",
      "--wrap=exec " + shell_quoted(program) + " collect --survey " + shell_quoted(plan.id),
  };
  if (!names_memory(theirs)) o.push_back(memory_option(kCollectBytes));
  return joined(o, theirs);
}

Submission submit_shards(Plan& plan, const SurveyFolder& survey,
                         const std::vector<std::size_t>& numbers,
                         const std::vector<std::string>& extra) {
  const std::string program = program_path();
  const std::string folder = working_folder();
  Submission s;
  s.shards = numbers;
  s.array_job = sbatch(array_job_options(plan, survey, numbers, extra, program, folder));
  std::vector<std::string> collect = collect_job_options(plan, survey, extra, program, folder);
  collect.insert(collect.begin(), "--dependency=afterany:" + s.array_job);
  try {
    s.collect_job = sbatch(collect);
  } catch (const SubmitError&) {
    std::string why;
    scancel({s.array_job}, why);
    throw;
  }
  plan.submissions.push_back(s);
  survey.write_plan(plan);
  return s;
}

int submit_command(const std::vector<std::string>& args) {
  std::optional<unsigned long> shards;
  unsigned long cpus = 1;
  bool force = false;
  std::vector<std::string> extra;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
      if (a == name && i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    if (a == "--") {
      extra.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a == "--force") {
      force = true;
    } else if (a.rfind("--shards", 0) == 0) {
      const std::optional<std::string> v = value("--shards");
      shards = v ? positive(*v) : std::nullopt;
      if (!shards) return usage_error("--shards needs a whole number of at least 1");
    } else if (a.rfind("--cpus-per-task", 0) == 0) {
      const std::optional<std::string> v = value("--cpus-per-task");
      const std::optional<unsigned long> c = v ? positive(*v) : std::nullopt;
      if (!c) return usage_error("--cpus-per-task needs a whole number of at least 1");
      cpus = *c;
    } else {
      return usage_error("unknown argument \"" + a + "\"");
    }
  }
  if (!shards) return usage_error("--shards N is required");

  if (!settings_usable()) return kSurveyRefused;

  const SurveyFolder survey;
  const app::OutputTree output(app::kOutputFolderPath);
  std::optional<Plan> old;
  try {
    old = survey.read_plan();
  } catch (const PlanError& e) {
    // A plan that cannot be read cannot be cancelled either; --force drops it.
    if (!force) {
      complain(std::string(e.what()) + "; submit --force replaces it");
      return kSurveyRefused;
    }
  }
  const bool old_pending = old && !old->shards.empty() && !survey.collected(old->id);
  if (old_pending && !force) {
    complain("survey " + old->id +
             " was submitted and its results are not collected: see "
             "crosswalk_survey status, then resubmit its incomplete shards, or submit --force "
             "to cancel its jobs and start a new survey");
    return kSurveyRefused;
  }

  Plan plan;
  plan.photos = app::list_photo_files(app::kInputFolderPath);
  if (!plan.photos.empty() && sbatch_missing()) return kSurveyRefused;
  if (old_pending) {
    tell("cancelling survey " + old->id + " and clearing its parts (--force)");
    cancel_survey(*old);
  }

  plan.id = new_survey_id();
  plan.cpus_per_task = static_cast<unsigned>(cpus);
  plan.sbatch_options = extra;
  plan.template_bytes = template_bytes(app::kTemplateFolderPath);
  const std::vector<std::uint64_t> sets = photo_working_sets(app::kInputFolderPath, plan.photos);
  const ShardSplit split = split_into_shards(plan.photos, *shards);
  for (const std::string& note : split.notes) tell(note);
  for (const ShardRange& r : split.shards) {
    PlannedShard s;
    s.range = r;
    for (std::size_t i = r.first; i <= r.last(); ++i)
      s.working_set = std::max(s.working_set, sets[i]);
    plan.shards.push_back(s);
  }

  try {
    app::ResultsFile(output).begin();  // and the details file beside it
  } catch (const app::RunAborted& e) {
    complain(std::string(e.what()) + "; nothing is submitted");
    return kSurveyIncomplete;
  }
  try {
    survey.create();
    survey.clear_parts();
    survey.write_plan(plan);
  } catch (const std::exception& e) {
    complain(std::string(e.what()) + "; nothing is submitted");
    return kSurveyIncomplete;
  }

  if (plan.photos.empty()) {
    survey.mark_collected(plan.id);
    tell(std::string("no photos in ") + app::kInputFolderPath + ": " + output.results_file() +
         " is emptied and no job is submitted");
    return kSurveyOk;
  }

  std::vector<std::size_t> all;
  for (std::size_t n = 1; n <= plan.shards.size(); ++n) all.push_back(n);
  try {
    const Submission s = submit_shards(plan, survey, all, {});
    tell("survey " + plan.id + ": " + std::to_string(plan.photos.size()) + " photos in " +
         std::to_string(plan.shards.size()) + " shards; array job " + s.array_job +
         ", collect job " + s.collect_job);
    print_jobs(s);
    return kSurveyOk;
  } catch (const SubmitError& e) {
    survey.remove_plan();
    complain(std::string(e.what()) + "; nothing is submitted");
    return kSurveyIncomplete;
  }
}

int resubmit_command(const std::vector<std::string>& args) {
  std::vector<std::string> extra;
  if (!args.empty()) {
    if (args[0] != "--") {
      complain("unknown argument \"" + args[0] + "\"");
      tell("usage: crosswalk_survey resubmit [-- SBATCH_OPTION...]");
      return kSurveyRefused;
    }
    extra.assign(args.begin() + 1, args.end());
  }
  if (sbatch_missing()) return kSurveyRefused;
  const SurveyFolder survey;
  std::optional<Plan> plan;
  try {
    plan = survey.read_plan();
  } catch (const PlanError& e) {
    complain(e.what());
    return kSurveyRefused;
  }
  if (!plan) {
    complain(std::string("no survey in ") + survey.root() + ": crosswalk_survey submit starts one");
    return kSurveyRefused;
  }

  const SurveyStatus status = current_status(*plan, survey);
  if (!status.queue_answered) {
    complain(
        "squeue does not answer, so whether shards still run cannot be told: nothing is "
        "resubmitted");
    return kSurveyRefused;
  }
  std::vector<std::size_t> busy = status.in_state(ShardState::kRunning);
  const std::vector<std::size_t> pending = status.in_state(ShardState::kPending);
  if (!busy.empty() || !pending.empty()) {
    std::string which;
    if (!busy.empty()) which += shard_list(busy) + (busy.size() == 1 ? " is" : " are") + " running";
    if (!pending.empty()) {
      which += std::string(which.empty() ? "" : ", ") + shard_list(pending) +
               (pending.size() == 1 ? " is" : " are") + " pending";
    }
    complain("survey " + plan->id + ": " + which +
             "; resubmit once no shard is pending or running (or scancel them first)");
    return kSurveyRefused;
  }
  const std::vector<std::size_t> failed = status.in_state(ShardState::kFailed);
  if (failed.empty()) {
    tell("survey " + plan->id + ": every shard is complete, nothing to resubmit" +
         (survey.collected(plan->id) ? "" : "; crosswalk_survey collect writes the results file"));
    return kSurveyOk;
  }
  for (std::size_t n : failed) survey.clear_partial(plan->id, n);
  try {
    const Submission s = submit_shards(*plan, survey, failed, extra);
    tell("survey " + plan->id + ": resubmitted " + shard_list(failed) + " as array job " +
         s.array_job + ", collect job " + s.collect_job);
    print_jobs(s);
    return kSurveyOk;
  } catch (const SubmitError& e) {
    complain(std::string(e.what()) + "; nothing is resubmitted");
    return kSurveyIncomplete;
  }
}

}  // namespace cw::survey
