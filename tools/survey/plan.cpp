#include "tools/survey/plan.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>

namespace cw::survey {

// Keys in the order written, so that the file reads from the survey id down to its jobs.
using json = nlohmann::ordered_json;

const std::string& Plan::first_photo(std::size_t number) const {
  return photos.at(shard(number).range.first);
}

const std::string& Plan::last_photo(std::size_t number) const {
  return photos.at(shard(number).range.last());
}

const Submission* Plan::latest_submission(std::size_t number) const {
  for (auto it = submissions.rbegin(); it != submissions.rend(); ++it) {
    for (std::size_t s : it->shards) {
      if (s == number) return &*it;
    }
  }
  return nullptr;
}

bool is_survey_id(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string new_survey_id() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  // Two surveys submitted in the same second (a --force right after a submit) still differ.
  std::random_device random;
  char tail[16];
  std::snprintf(tail, sizeof tail, "%06x", static_cast<unsigned>(random() & 0xffffffu));
  return std::string(stamp) + "-" + tail;
}

std::string plan_json(const Plan& plan) {
  json shards = json::array();
  for (const PlannedShard& s : plan.shards) {
    shards.push_back(
        {{"first", s.range.first}, {"count", s.range.count}, {"working_set_bytes", s.working_set}});
  }
  json submissions = json::array();
  for (const Submission& s : plan.submissions) {
    submissions.push_back(
        {{"array_job", s.array_job}, {"collect_job", s.collect_job}, {"shards", s.shards}});
  }
  const json j = {{"survey", plan.id},
                  {"cpus_per_task", plan.cpus_per_task},
                  {"template_bytes", plan.template_bytes},
                  {"sbatch_options", plan.sbatch_options},
                  {"photos", plan.photos},
                  {"shards", shards},
                  {"submissions", submissions}};
  return j.dump(2) + "\n";
}

Plan parse_plan(const std::string& text, const std::string& source) {
  try {
    const json j = json::parse(text);
    Plan plan;
    plan.id = j.at("survey").get<std::string>();
    plan.cpus_per_task = j.at("cpus_per_task").get<unsigned>();
    plan.template_bytes = j.at("template_bytes").get<std::uint64_t>();
    plan.sbatch_options = j.at("sbatch_options").get<std::vector<std::string>>();
    plan.photos = j.at("photos").get<std::vector<std::string>>();
    std::size_t next = 0;
    for (const json& s : j.at("shards")) {
      PlannedShard shard;
      shard.range.first = s.at("first").get<std::size_t>();
      shard.range.count = s.at("count").get<std::size_t>();
      shard.working_set = s.at("working_set_bytes").get<std::uint64_t>();
      // The shards must cover the listing in order, each photo once.
      if (shard.range.first != next || shard.range.count == 0 ||
          shard.range.count > plan.photos.size() - next) {
        throw PlanError(source + ": the shards do not cover the photos in order");
      }
      next += shard.range.count;
      plan.shards.push_back(shard);
    }
    if (next != plan.photos.size()) {
      throw PlanError(source + ": the shards do not cover the photos in order");
    }
    for (const json& s : j.at("submissions")) {
      Submission sub;
      sub.array_job = s.at("array_job").get<std::string>();
      sub.collect_job = s.at("collect_job").get<std::string>();
      sub.shards = s.at("shards").get<std::vector<std::size_t>>();
      for (std::size_t n : sub.shards) {
        if (n < 1 || n > plan.shards.size()) {
          throw PlanError(source + ": a submission names shard " + std::to_string(n) +
                          ", which the plan does not have");
        }
      }
      plan.submissions.push_back(sub);
    }
    if (!is_survey_id(plan.id)) throw PlanError(source + ": \"" + plan.id + "\" is no survey id");
    return plan;
  } catch (const json::exception& e) {
    throw PlanError(source + ": not a survey plan (" + e.what() + ")");
  }
}

}  // namespace cw::survey
