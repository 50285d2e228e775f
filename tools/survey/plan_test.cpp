// The plan file: what is written reads back the same, and a file that is not a plan, or one
// whose shards do not cover its photos, is refused with its name.

#include "tools/survey/plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

namespace cw::survey {
namespace {

Plan sample_plan() {
  Plan p;
  p.id = "20240501-134502-9f3a1c";
  p.photos = {"b.JPG", "a.JPG", "a.jpg", "c.JPG"};
  p.shards = {{{0, 1}, 1000}, {{1, 2}, 0}, {{3, 1}, 123456789012ull}};
  p.cpus_per_task = 3;
  p.template_bytes = 777;
  p.sbatch_options = {"--partition=roads", "--time", "2:00:00"};
  p.submissions = {{"41", "42", {1, 2, 3}}, {"57", "58", {2}}};
  return p;
}

TEST(Plan, ReadsBackWhatIsWritten) {
  const Plan p = sample_plan();
  const Plan q = parse_plan(plan_json(p), "plan.json");
  EXPECT_EQ(q.id, p.id);
  EXPECT_EQ(q.photos, p.photos);
  ASSERT_EQ(q.shards.size(), p.shards.size());
  for (std::size_t i = 0; i < p.shards.size(); ++i) {
    EXPECT_EQ(q.shards[i].range, p.shards[i].range);
    EXPECT_EQ(q.shards[i].working_set, p.shards[i].working_set);
  }
  EXPECT_EQ(q.cpus_per_task, 3u);
  EXPECT_EQ(q.template_bytes, 777u);
  EXPECT_EQ(q.sbatch_options, p.sbatch_options);
  ASSERT_EQ(q.submissions.size(), 2u);
  EXPECT_EQ(q.submissions[1].array_job, "57");
  EXPECT_EQ(q.submissions[1].collect_job, "58");
  EXPECT_EQ(q.submissions[1].shards, std::vector<std::size_t>{2});
}

TEST(Plan, ShardsKnowTheirPhotosAndLatestSubmission) {
  const Plan p = sample_plan();
  EXPECT_EQ(p.first_photo(2), "a.JPG");
  EXPECT_EQ(p.last_photo(2), "a.jpg");
  EXPECT_EQ(p.first_photo(3), p.last_photo(3));
  ASSERT_NE(p.latest_submission(2), nullptr);
  EXPECT_EQ(p.latest_submission(2)->array_job, "57");
  EXPECT_EQ(p.latest_submission(3)->array_job, "41");
  Plan unsent = p;
  unsent.submissions.clear();
  EXPECT_EQ(unsent.latest_submission(1), nullptr);
}

TEST(Plan, RefusesWhatIsNoPlan) {
  const nlohmann::json good = nlohmann::json::parse(plan_json(sample_plan()));
  auto changed = [&](const std::function<void(nlohmann::json&)>& change) {
    nlohmann::json j = good;
    change(j);
    return j.dump();
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "{ survey"},
      {"not an object", "[1, 2]"},
      {"a key missing", changed([](nlohmann::json& j) { j.erase("cpus_per_task"); })},
      {"a number as text", changed([](nlohmann::json& j) { j["template_bytes"] = "777"; })},
      {"a shard past the photos", changed([](nlohmann::json& j) { j["shards"][2]["count"] = 2; })},
      {"a gap between shards", changed([](nlohmann::json& j) { j["shards"][2]["first"] = 2; })},
      {"an empty shard", changed([](nlohmann::json& j) { j["shards"][0]["count"] = 0; })},
      {"a submission of a shard that does not exist",
       changed([](nlohmann::json& j) { j["submissions"][1]["shards"][0] = 4; })},
      {"an id that is no file name", changed([](nlohmann::json& j) { j["survey"] = "../x y"; })},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    try {
      parse_plan(text, "../survey/plan.json");
      ADD_FAILURE() << "accepted";
    } catch (const PlanError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("../survey/plan.json: ", 0), 0u) << e.what();
    }
  }
}

TEST(Plan, SurveyIdsAreNewEachTimeAndFitNames) {
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    const std::string id = new_survey_id();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9]{8}-[0-9]{6}-[0-9a-f]{6}"))) << id;
    EXPECT_TRUE(is_survey_id(id));
    ids.insert(id);
  }
  EXPECT_GT(ids.size(), 45u) << "ids made in the same second must still differ";
  for (const char* bad : {"", "a b", "a/b", "x'y", "$(id)"}) EXPECT_FALSE(is_survey_id(bad)) << bad;
}

}  // namespace
}  // namespace cw::survey
