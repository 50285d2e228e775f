#pragma once
// What the survey's program tests share: workspaces with generated road photos, running
// crosswalk and crosswalk_survey in them, snapshots of the output tree, and the test cluster.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"
#include "tests/support/file_tree.h"
#include "tests/support/required_component.h"
#include "tools/survey/child_process.h"

namespace cw::survey::survey_test {

namespace fs = std::filesystem;

// Settings that write every output: corner files and every stage image.
Settings every_output();

// A workspace for a survey: the program's tree plus "survey/" beside "output/".
class SurveyWorkspace : public e2e::Workspace {
 public:
  SurveyWorkspace();
  fs::path survey() const { return root() / "survey"; }

  // Three templates cut from other generated scenes, each no larger than 160 x 120.
  void write_templates() const;
  void write_road(const std::string& name, cv::Size size, std::uint64_t seed) const;
  // Creates empty files of these names in the photo folder: their listing order is fixed by
  // their names from then on, and writing a photo over one keeps its place.
  void reserve_names(const std::vector<std::string>& names) const;
  void remove_photo(const std::string& name) const;

  // crosswalk_survey with `args`, started in run/, with `environment` ("NAME=value") added.
  CommandResult survey_run(const std::vector<std::string>& args,
                           const std::vector<std::string>& environment = {},
                           std::chrono::seconds limit = std::chrono::seconds(300)) const;
  // crosswalk itself in run/, with all CPUs.
  CommandResult crosswalk_run() const;

  // Removes everything under output/, leaving the folder.
  void empty_output() const;
};

using test_support::same_tree;
using test_support::snapshot;
using test_support::Tree;

// Path of a program built beside crosswalk: $CROSSWALK_BIN_DIR/<name>.
fs::path program(const std::string& name);

// Polls `done` every 100 ms until it holds or `limit` passes; returns whether it held.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit);

// The test cluster that the fixture started: its SLURM_CONF, and the environment entry that
// points the Slurm commands at it, from the file `vars_file` that the fixture wrote. nullopt when
// it is not running; `why` then says so.
struct Cluster {
  std::string slurm_conf;
  unsigned cpus = 0;
  std::string variable() const { return "SLURM_CONF=" + slurm_conf; }
};
std::optional<Cluster> test_cluster(const std::string& vars_file, std::string& why);

// Runs a Slurm command against the test cluster (squeue, scancel) and returns what it printed.
CommandResult slurm(const Cluster& cluster, const std::vector<std::string>& argv);

// True once squeue no longer lists any job of survey `id` (its array tasks and collect job).
bool survey_jobs_gone(const Cluster& cluster, const std::string& id);

}  // namespace cw::survey::survey_test

// Gets the test cluster from CROSSWALK_TEST_CLUSTER_VARS (the fixture's file, defined by the
// build for the test that uses it) or ends the test, as CW_COMPONENT_MISSING does.
#define CW_REQUIRE_TEST_CLUSTER(cluster)                                                   \
  std::string cluster##_why;                                                               \
  const std::optional<::cw::survey::survey_test::Cluster> cluster##_found =                \
      ::cw::survey::survey_test::test_cluster(CROSSWALK_TEST_CLUSTER_VARS, cluster##_why); \
  if (!cluster##_found) CW_COMPONENT_MISSING(cluster##_why);                               \
  const ::cw::survey::survey_test::Cluster& cluster = *cluster##_found
