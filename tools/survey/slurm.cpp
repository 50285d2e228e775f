#include "tools/survey/slurm.h"

#include <sstream>

#include "tools/survey/child_process.h"

namespace cw::survey {
namespace {

std::string trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// The last non-empty line of a command's error output, for a one-line message.
std::string last_line(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!trimmed(line).empty()) last = trimmed(line);
  }
  return last;
}

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string array_job_name(const std::string& id) { return "crosswalk_survey." + id; }

std::string collect_job_name(const std::string& id) {
  return "crosswalk_survey." + id + ".collect";
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string sbatch(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"sbatch", "--parsable"};
  argv.insert(argv.end(), options.begin(), options.end());
  const CommandResult r = run_command(argv);
  const std::string id = trimmed(r.out).substr(0, trimmed(r.out).find(';'));
  if (!r.ok() || !all_digits(id)) {
    const std::string said = last_line(r.err);
    throw SubmitError("sbatch " + r.describe() + (said.empty() ? "" : ": " + said));
  }
  return id;
}

bool QueuedTask::pending() const {
  // Pending, and the requeued or held states in which a task waits to start again.
  return state == "PD" || state == "RQ" || state == "RH" || state == "RF" || state == "RD" ||
         state == "RS";
}

std::vector<QueuedTask> parse_queue(const std::string& text) {
  std::vector<QueuedTask> tasks;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string job, task, state;
    if (!(fields >> job >> task >> state) || !all_digits(job)) continue;
    QueuedTask t;
    t.array_job = job;
    if (all_digits(task)) t.task = std::stoul(task);
    t.state = state;
    tasks.push_back(t);
  }
  return tasks;
}

std::optional<std::vector<QueuedTask>> queued(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
  // -r lists every task of an array on a line of its own, pending ones too.
  const CommandResult r = run_command(
      {"squeue", "--noheader", "--array", "--all", "--name=" + joined, "--format=%F %K %t"},
      CommandOptions{"", {}, std::chrono::seconds(60)});
  if (!r.ok()) return std::nullopt;
  return parse_queue(r.out);
}

bool scancel(const std::vector<std::string>& ids, std::string& why) {
  if (ids.empty()) return true;
  std::vector<std::string> argv = {"scancel"};
  argv.insert(argv.end(), ids.begin(), ids.end());
  const CommandResult r = run_command(argv, CommandOptions{"", {}, std::chrono::seconds(60)});
  if (r.ok()) return true;
  why = "scancel " + r.describe();
  const std::string said = last_line(r.err);
  if (!said.empty()) why += ": " + said;
  return false;
}

}  // namespace cw::survey
