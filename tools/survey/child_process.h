#pragma once
// Running another program (sbatch, squeue, scancel, or in the tests the survey program itself)
// and collecting what it printed, within a time limit.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace cw::survey {

struct CommandOptions {
  std::string folder;                    // working folder; empty: the caller's
  std::vector<std::string> environment;  // "NAME=value" entries that replace or add to ours
  std::chrono::milliseconds limit{std::chrono::seconds(120)};  // then it is killed
};

struct CommandResult {
  bool started = false;  // false: the program could not be run at all (see `err`)
  bool exited = false;   // ended by exit(); exit_code is valid
  int exit_code = -1;
  int term_signal = 0;     // the signal that ended it, when it did not exit
  bool timed_out = false;  // killed because it ran past the limit
  std::string out;
  std::string err;

  bool ok() const { return exited && exit_code == 0; }
  // "exit 1", "signal 9", "timed out after the limit", "could not be started": for messages.
  std::string describe() const;
};

// Runs `argv` (argv[0] is looked up on the PATH of the new environment) with no standard input
// and waits for it, reading its standard output and error to their end.
CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& options = {});

// The full path of `program` found on `path` (a PATH value); nullopt when no folder of it holds
// an executable file of that name.
std::optional<std::string> find_on_path(const std::string& program, const std::string& path);

// find_on_path with this process's PATH.
std::optional<std::string> find_program(const std::string& program);

}  // namespace cw::survey
