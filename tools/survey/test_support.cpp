#include "tools/survey/test_support.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#include "locate/photo_stages.h"
#include "tests/support/road_photos.h"
#include "tools/generate/workspace.h"

namespace cw::survey::survey_test {

Settings every_output() {
  // The generated scenes' own mask settings (crosswalk_generate's), so that most photos are
  // measured and every stage writes its image, with the synthetic scenes' count settings.
  const locate::StageParams params{locate::stage_params(tools::sample_settings()).mask,
                                   locate::stage_params(e2e::scene_settings()).count};
  Settings s = locate::with_stage_params(e2e::scene_settings(), params);
  s.save_json = true;
  s.save_image = true;
  return s;
}

SurveyWorkspace::SurveyWorkspace() { write_config(every_output()); }

void SurveyWorkspace::write_templates() const {
  for (int i = 0; i < 3; ++i) {
    write_template("TEMPLATE_" + std::to_string(i + 1) + ".JPG",
                   test_support::road_template(cv::Size(400, 300), 900 + i, cv::Size(160, 120)));
  }
}

void SurveyWorkspace::write_road(const std::string& name, cv::Size size, std::uint64_t seed) const {
  write_photo(name, test_support::road(size, seed));
}

void SurveyWorkspace::reserve_names(const std::vector<std::string>& names) const {
  for (const std::string& n : names) std::ofstream(photos() / n, std::ios::binary);
}

void SurveyWorkspace::remove_photo(const std::string& name) const { fs::remove(photos() / name); }

CommandResult SurveyWorkspace::survey_run(const std::vector<std::string>& args,
                                          const std::vector<std::string>& environment,
                                          std::chrono::seconds limit) const {
  std::vector<std::string> argv = {program("crosswalk_survey").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv, CommandOptions{run_folder().string(), environment, limit});
}

CommandResult SurveyWorkspace::crosswalk_run() const {
  return run_command({program("crosswalk").string()},
                     CommandOptions{run_folder().string(), {}, std::chrono::seconds(600)});
}

void SurveyWorkspace::empty_output() const {
  for (const fs::directory_entry& e : fs::directory_iterator(output())) fs::remove_all(e.path());
}

fs::path program(const std::string& name) {
  const char* dir = std::getenv("CROSSWALK_BIN_DIR");
  return fs::path(dir != nullptr ? dir : ".") / name;
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::optional<Cluster> test_cluster(const std::string& vars_file, std::string& why) {
  std::ifstream in(vars_file);
  if (!in) {
    why = "the test cluster is not running (" + vars_file +
          " is missing): the fixture test tools/survey_cluster_start says why";
    return std::nullopt;
  }
  Cluster c;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("SLURM_CONF=", 0) == 0) c.slurm_conf = line.substr(11);
    if (line.rfind("CLUSTER_CPUS=", 0) == 0)
      c.cpus = static_cast<unsigned>(std::stoul(line.substr(13)));
  }
  if (c.slurm_conf.empty() || c.cpus == 0) {
    why = vars_file + " does not name the cluster's slurm.conf and CPUs";
    return std::nullopt;
  }
  return c;
}

CommandResult slurm(const Cluster& cluster, const std::vector<std::string>& argv) {
  return run_command(argv, CommandOptions{"", {cluster.variable()}, std::chrono::seconds(60)});
}

bool survey_jobs_gone(const Cluster& cluster, const std::string& id) {
  const CommandResult r =
      slurm(cluster, {"squeue", "--noheader",
                      "--name=crosswalk_survey." + id + ",crosswalk_survey." + id + ".collect"});
  return r.ok() && r.out.empty();
}

}  // namespace cw::survey::survey_test
