// Surveys on the real one-node Slurm cluster that the fixture started: the output tree of a
// survey against the one of a single crosswalk run, a task cancelled while it runs and its
// shard run again alone, a task requeued while it runs and going on where it stopped, and the
// refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tests/e2e/workspace.h"
#include "tools/survey/plan.h"
#include "tools/survey/shards.h"
#include "tools/survey/survey_folder.h"
#include "tools/survey/test_support.h"

namespace cw::survey::survey_test {
namespace {

using std::chrono::seconds;

// Well beyond what these small surveys take, also under the sanitizers on two cores.
constexpr seconds kSurveyLimit(600);

// The two job ids that submit and resubmit print, one per line.
struct Jobs {
  std::string array;
  std::string collect;
};

Jobs jobs_of(const CommandResult& r) {
  const std::vector<std::string> lines = e2e::split_lines(r.out);
  EXPECT_EQ(lines.size(), 2u) << "standard output: [" << r.out << "]";
  Jobs j;
  if (lines.size() == 2) {
    j.array = lines[0].substr(0, lines[0].size() - 1);
    j.collect = lines[1].substr(0, lines[1].size() - 1);
  }
  return j;
}

Plan plan_of(const SurveyWorkspace& ws) {
  const std::optional<Plan> plan = SurveyFolder(ws.survey().string() + "/").read_plan();
  if (!plan) throw std::runtime_error("no plan in " + ws.survey().string());
  return *plan;
}

SurveyFolder folder_of(const SurveyWorkspace& ws) {
  return SurveyFolder(ws.survey().string() + "/");
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs crosswalk in the workspace and returns its output tree, then empties the output folder
// for the survey.
Tree one_machine_tree(const SurveyWorkspace& ws) {
  const CommandResult r = ws.crosswalk_run();
  EXPECT_TRUE(r.ok()) << r.describe() << "\n" << r.err;
  Tree tree = snapshot(ws.output());
  ws.empty_output();
  return tree;
}

void wait_for_survey(const Cluster& cluster, const std::string& id) {
  ASSERT_TRUE(wait_until([&] { return survey_jobs_gone(cluster, id); }, kSurveyLimit))
      << "survey " << id << " still has jobs queued after " << kSurveyLimit.count() << " s";
}

struct FileMark {
  ino_t inode = 0;
  std::int64_t modified_ns = 0;
  std::uintmax_t bytes = 0;
  bool operator==(const FileMark& o) const {
    return inode == o.inode && modified_ns == o.modified_ns && bytes == o.bytes;
  }
};

FileMark mark(const std::string& path) {
  struct stat st {};
  FileMark m;
  if (::stat(path.c_str(), &st) == 0) {
    m.inode = st.st_ino;
    m.modified_ns = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    m.bytes = static_cast<std::uintmax_t>(st.st_size);
  }
  return m;
}

// Whether `err` says that `shard` is running, alone or in a list: "shard 2 is running",
// "shards 1, 2 and 3 are running".
bool says_running(const std::string& err, const std::string& shard) {
  for (const char* verb : {" is running", " are running"}) {
    for (std::size_t end = err.find(verb); end != std::string::npos;
         end = err.find(verb, end + 1)) {
      const std::size_t start = err.rfind("shard", end);
      if (start == std::string::npos) continue;
      std::string list = err.substr(start + 5, end - start - 5);
      if (!list.empty() && list[0] == 's') list.erase(0, 1);
      if (list.empty() || list[0] != ' ') continue;
      std::istringstream words(list);
      std::string word;
      bool named = false;
      bool only_numbers = true;
      while (words >> word) {
        if (word.back() == ',') word.pop_back();
        if (word == shard) {
          named = true;
        } else if (word != "and" && word.find_first_not_of("0123456789") != std::string::npos) {
          only_numbers = false;
        }
      }
      if (named && only_numbers) return true;
    }
  }
  return false;
}

std::size_t position(const std::vector<std::string>& listing, const std::string& name) {
  return static_cast<std::size_t>(std::find(listing.begin(), listing.end(), name) -
                                  listing.begin());
}

// Leaves `total` photo names in the folder such that a pair sharing a base name stands at
// listing positions b - 1 and b, where b = total / shards is the end of an even split's first
// shard. The listing order of a folder is not chosen by name, so names are reserved first and
// the ones that do not fit removed: removing files leaves the others' order alone. Returns
// the listing.
std::vector<std::string> listing_with_pair_across_boundary(const SurveyWorkspace& ws,
                                                           std::size_t total, std::size_t shards,
                                                           std::string& pair_base) {
  std::vector<std::string> singles;
  std::vector<std::string> names;
  for (int i = 0; i < 160; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "s_%03d.JPG", i);
    singles.push_back(name);
  }
  names = singles;
  for (int k = 0; k < 8; ++k) {
    names.push_back("twin_" + std::to_string(k) + ".JPG");
    names.push_back("twin_" + std::to_string(k) + ".jpg");
  }
  ws.reserve_names(names);
  const std::vector<std::string> listing = ws.listed_photos();
  const std::size_t b = total / shards;
  for (int k = 0; k < 8; ++k) {
    const std::string base = "twin_" + std::to_string(k);
    const std::size_t i = position(listing, base + ".JPG");
    const std::size_t j = position(listing, base + ".jpg");
    const std::size_t lo = std::min(i, j);
    const std::size_t hi = std::max(i, j);
    std::vector<std::string> before;
    std::vector<std::string> after;
    for (std::size_t p = 0; p < listing.size(); ++p) {
      if (listing[p].rfind("s_", 0) != 0) continue;
      if (p < lo) before.push_back(listing[p]);
      if (p > hi) after.push_back(listing[p]);
    }
    if (before.size() < b - 1 || after.size() < total - b - 1) continue;
    std::vector<std::string> keep = {base + ".JPG", base + ".jpg"};
    keep.insert(keep.end(), before.end() - static_cast<long>(b - 1), before.end());
    keep.insert(keep.end(), after.begin(), after.begin() + static_cast<long>(total - b - 1));
    for (const std::string& n : names) {
      if (std::find(keep.begin(), keep.end(), n) == keep.end()) ws.remove_photo(n);
    }
    pair_base = base;
    return ws.listed_photos();
  }
  return {};
}

TEST(SurveyCluster, SurveyWritesTheTreeOfOneRun) {
  CW_REQUIRE_TEST_CLUSTER(cluster);
  SurveyWorkspace ws;
  ws.write_templates();
  std::string pair;
  const std::vector<std::string> listing = listing_with_pair_across_boundary(ws, 32, 4, pair);
  ASSERT_EQ(listing.size(), 32u) << "no candidate pair could be placed across the boundary";
  ASSERT_EQ(e2e::base_name_of(listing[7]), pair);
  ASSERT_EQ(e2e::base_name_of(listing[8]), pair);
  // Writing a photo over a reserved name keeps its place in the listing. The two of the pair
  // differ in size, so the files left behind tell which one ran last.
  // One file does not decode: both runs warn and give it no line.
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const cv::Size size = i % 2 == 0 ? cv::Size(320, 240) : cv::Size(400, 300);
    if (i == 20) {
      e2e::write_file(ws.photos() / listing[i], "not a JPEG");
    } else {
      ws.write_road(listing[i], size, 100 + i);
    }
  }
  ASSERT_EQ(ws.listed_photos(), listing);
  const Tree expected = one_machine_tree(ws);
  // The details are part of the tree compared, a line for each results line.
  ASSERT_EQ(expected.count("details.jsonl"), 1u);
  EXPECT_EQ(e2e::split_lines(expected.at("details.jsonl")).size(), 31u);

  const CommandResult submit = ws.survey_run({"submit", "--shards", "4"}, {cluster.variable()});
  ASSERT_TRUE(submit.ok()) << submit.describe() << "\n" << submit.err;
  EXPECT_TRUE(contains(submit.err, "uneven shards (9, 8, 8, 7 photos)")) << submit.err;
  const Jobs jobs = jobs_of(submit);
  const Plan plan = plan_of(ws);
  ASSERT_EQ(plan.shards.size(), 4u);
  EXPECT_EQ(plan.shard(1).range.count, 9u) << "the pair stays in the first shard";
  EXPECT_EQ(plan.submissions.at(0).array_job, jobs.array);
  EXPECT_EQ(plan.submissions.at(0).collect_job, jobs.collect);
  EXPECT_EQ(e2e::read_file(ws.results()), "") << "submit empties the results file";
  EXPECT_EQ(e2e::read_file(ws.output() / "details.jsonl"), "") << "and the details file";

  wait_for_survey(cluster, plan.id);
  const CommandResult status = ws.survey_run({"status"}, {cluster.variable()});
  EXPECT_EQ(status.describe(), "exit 0") << status.out << status.err;
  EXPECT_TRUE(contains(status.out, "photos done: 32 of 32")) << status.out;
  EXPECT_TRUE(same_tree(expected, snapshot(ws.output())));
  EXPECT_EQ(e2e::split_lines(e2e::read_file(ws.results())).size(), 31u);

  const SurveyFolder survey = folder_of(ws);
  for (std::size_t n = 1; n <= 4; ++n) {
    EXPECT_TRUE(fs::is_regular_file(survey.part_file(plan.id, n))) << n;
    EXPECT_TRUE(contains(e2e::read_file(survey.shard_log(plan.id, n)),
                         "shard " + std::to_string(n) + " complete"))
        << n;
  }
  EXPECT_TRUE(contains(e2e::read_file(survey.collect_log(plan.id)), "31 lines from 4 shards"));
  // Collecting again by hand writes the same file.
  EXPECT_EQ(ws.survey_run({"collect"}, {cluster.variable()}).describe(), "exit 0");
  EXPECT_TRUE(same_tree(expected, snapshot(ws.output())));
}

TEST(SurveyCluster, CancelledShardFailsAndRunsAgainAlone) {
  CW_REQUIRE_TEST_CLUSTER(cluster);
  SurveyWorkspace ws;
  ws.write_templates();
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("c_" + std::to_string(10 + i) + ".JPG");
  ws.reserve_names(names);
  const std::vector<std::string> listing = ws.listed_photos();
  const ShardSplit split = split_into_shards(listing, 4);
  ASSERT_EQ(split.shards.size(), 4u);
  // The shard to cancel gets the larger photos, so that it is still running when its first
  // corner file appears: its first photo soon shows that the task has started, and the four
  // after it keep the task busy for seconds more, long enough for scancel on a loaded machine.
  const std::size_t cancelled = 2;
  const ShardRange big = split.shards[cancelled - 1];
  for (std::size_t i = 0; i < listing.size(); ++i) {
    cv::Size size(320, 240);
    if (i == big.first) size = cv::Size(1600, 1200);
    if (i > big.first && i <= big.last()) size = cv::Size(2400, 1800);
    ws.write_road(listing[i], size, 300 + i);
  }
  ASSERT_EQ(ws.listed_photos(), listing);
  const Tree expected = one_machine_tree(ws);
  // The details are part of the tree compared, a line for each results line.
  ASSERT_EQ(expected.count("details.jsonl"), 1u);
  EXPECT_EQ(e2e::split_lines(expected.at("details.jsonl")).size(), listing.size());

  const CommandResult submit = ws.survey_run({"submit", "--shards", "4"}, {cluster.variable()});
  ASSERT_TRUE(submit.ok()) << submit.describe() << "\n" << submit.err;
  const Jobs jobs = jobs_of(submit);
  const Plan plan = plan_of(ws);
  const SurveyFolder survey = folder_of(ws);
  const fs::path first_corners =
      ws.output() / "json_detected(after)" / (e2e::base_name_of(listing[big.first]) + ".json");
  ASSERT_TRUE(wait_until([&] { return fs::exists(first_corners); }, seconds(300)))
      << "shard " << cancelled << " wrote no corner file";

  // While it runs, nothing is resubmitted. Other shards may still be running or pending too,
  // where the node has few CPUs.
  const CommandResult early = ws.survey_run({"resubmit"}, {cluster.variable()});
  EXPECT_EQ(early.describe(), "exit 2");
  EXPECT_TRUE(says_running(early.err, "2")) << early.err;

  const CommandResult cancel =
      slurm(cluster, {"scancel", jobs.array + "_" + std::to_string(cancelled)});
  ASSERT_TRUE(cancel.ok()) << cancel.err;
  wait_for_survey(cluster, plan.id);
  ASSERT_FALSE(fs::exists(survey.part_file(plan.id, cancelled)))
      << "the task finished before scancel reached it; its photos must take longer";

  const CommandResult collect = ws.survey_run({"collect"}, {cluster.variable()});
  EXPECT_EQ(collect.describe(), "exit 1");
  const std::string named = "shard 2 (5 photos, " + listing[big.first] + " to " +
                            listing[big.last()] + ") has no complete part";
  EXPECT_TRUE(contains(collect.err, named)) << collect.err;
  for (std::size_t n : {1, 3, 4}) {
    EXPECT_FALSE(contains(collect.err, "shard " + std::to_string(n) + " (")) << collect.err;
  }
  EXPECT_EQ(e2e::read_file(ws.results()), "");
  EXPECT_TRUE(fs::exists(ws.results()));
  EXPECT_TRUE(contains(e2e::read_file(survey.collect_log(plan.id)), named))
      << "the collect job ran after the cancelled task and failed the same way";

  const CommandResult status = ws.survey_run({"status"}, {cluster.variable()});
  EXPECT_EQ(status.describe(), "exit 1");
  EXPECT_TRUE(contains(status.out, "shard 2: failed, 5 photos")) << status.out;
  for (std::size_t n : {1, 3, 4}) {
    EXPECT_TRUE(contains(status.out, "shard " + std::to_string(n) + ": complete")) << status.out;
  }

  std::map<std::size_t, FileMark> parts;
  std::map<std::size_t, FileMark> logs;
  for (std::size_t n : {1, 3, 4}) {
    parts[n] = mark(survey.part_file(plan.id, n));
    logs[n] = mark(survey.shard_log(plan.id, n));
  }
  const std::uintmax_t cancelled_log = mark(survey.shard_log(plan.id, cancelled)).bytes;

  const CommandResult again = ws.survey_run({"resubmit"}, {cluster.variable()});
  ASSERT_TRUE(again.ok()) << again.describe() << "\n" << again.err;
  const Jobs second = jobs_of(again);
  EXPECT_NE(second.array, jobs.array);
  const Plan replanned = plan_of(ws);
  ASSERT_EQ(replanned.submissions.size(), 2u);
  EXPECT_EQ(replanned.submissions[1].shards, std::vector<std::size_t>{cancelled});
  wait_for_survey(cluster, plan.id);

  for (std::size_t n : {1, 3, 4}) {
    EXPECT_TRUE(mark(survey.part_file(plan.id, n)) == parts[n]) << "shard " << n << " ran again";
    EXPECT_TRUE(mark(survey.shard_log(plan.id, n)) == logs[n]) << "shard " << n << " ran again";
  }
  EXPECT_GT(mark(survey.shard_log(plan.id, cancelled)).bytes, cancelled_log);
  const CommandResult done = ws.survey_run({"status"}, {cluster.variable()});
  EXPECT_EQ(done.describe(), "exit 0") << done.out << done.err;
  EXPECT_TRUE(same_tree(expected, snapshot(ws.output())));
}

TEST(SurveyCluster, RequeuedShardGoesOnWhereItStopped) {
  // A task that Slurm requeues (scontrol requeue here; a node failure does the same) after it has
  // written part of its shard runs again and goes on where it stopped: the photos with lines
  // keep them, and the collected tree is the single run's.
  CW_REQUIRE_TEST_CLUSTER(cluster);
  SurveyWorkspace ws;
  ws.write_templates();
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("q_" + std::to_string(10 + i) + ".JPG");
  ws.reserve_names(names);
  const std::vector<std::string> listing = ws.listed_photos();
  const ShardSplit split = split_into_shards(listing, 2);
  ASSERT_EQ(split.shards.size(), 2u);
  // The shard to requeue has two small photos, whose lines soon show that it runs, and then
  // larger ones that keep it running for seconds more, long enough for the requeue to reach it.
  const std::size_t requeued = 2;
  const ShardRange big = split.shards[requeued - 1];
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const bool large = i >= big.first + 2 && i <= big.last();
    ws.write_road(listing[i], large ? cv::Size(1600, 1200) : cv::Size(320, 240), 600 + i);
  }
  ASSERT_EQ(ws.listed_photos(), listing);
  const Tree expected = one_machine_tree(ws);

  const CommandResult submit = ws.survey_run({"submit", "--shards", "2"}, {cluster.variable()});
  ASSERT_TRUE(submit.ok()) << submit.describe() << "\n" << submit.err;
  const Jobs jobs = jobs_of(submit);
  const Plan plan = plan_of(ws);
  const SurveyFolder survey = folder_of(ws);
  const std::string partial = survey.partial_file(plan.id, requeued);
  ASSERT_TRUE(wait_until([&] { return count_lines(partial) >= 2; }, seconds(300)))
      << "shard " << requeued << " wrote no two lines";

  const std::string task = jobs.array + "_" + std::to_string(requeued);
  const CommandResult requeue = slurm(cluster, {"scontrol", "requeue", task});
  ASSERT_TRUE(requeue.ok()) << requeue.describe() << "\n" << requeue.err;
  // Slurm holds a requeued job back for two minutes; the test lets it start once it is back in
  // the queue and two seconds have passed since it was killed: slurmd refuses to launch a job
  // again within the second in which it killed it.
  ASSERT_TRUE(wait_until(
      [&] {
        const CommandResult q = slurm(cluster, {"squeue", "--noheader", "-j", task, "-o", "%T"});
        return q.ok() && q.out == "PENDING\n";
      },
      seconds(120)))
      << "the requeued task never came back to the queue";
  const auto back = std::chrono::steady_clock::now();
  wait_until([&] { return std::chrono::steady_clock::now() - back >= seconds(2); }, seconds(3));
  const CommandResult now =
      slurm(cluster, {"scontrol", "update", "JobId=" + task, "StartTime=now"});
  EXPECT_TRUE(now.ok()) << now.describe() << "\n" << now.err;
  const std::string log_file = survey.shard_log(plan.id, requeued);
  const std::string header = "survey " + plan.id + ", shard " + std::to_string(requeued) + " (";
  ASSERT_TRUE(wait_until(
      [&] { return test_support::count_of(e2e::read_file(log_file), header) >= 2; }, seconds(300)))
      << "the requeued task did not run again";
  wait_for_survey(cluster, plan.id);

  const std::string log = e2e::read_file(log_file);
  ASSERT_TRUE(contains(log, "crosswalk: resuming the stopped run: ")) << log;
  EXPECT_FALSE(contains(log, "crosswalk: resuming the stopped run: 0 photos")) << log;
  EXPECT_FALSE(contains(log, "cannot resume")) << log;
  EXPECT_TRUE(contains(log, "shard 2 complete: " + std::to_string(big.count) + " lines")) << log;
  const CommandResult status = ws.survey_run({"status"}, {cluster.variable()});
  EXPECT_EQ(status.describe(), "exit 0") << status.out << status.err;
  EXPECT_TRUE(same_tree(expected, snapshot(ws.output())));
  EXPECT_FALSE(fs::exists(partial)) << "the resumed part was completed";
}

TEST(SurveyCluster, Refusals) {
  CW_REQUIRE_TEST_CLUSTER(cluster);
  SurveyWorkspace ws;
  ws.write_templates();
  for (int i = 0; i < 4; ++i) {
    ws.write_road("r_" + std::to_string(i) + ".JPG", cv::Size(320, 240), 500 + i);
  }
  const Tree expected = one_machine_tree(ws);

  {
    SCOPED_TRACE("no output folder: the survey cannot write its results");
    fs::remove(ws.output());
    const CommandResult r = ws.survey_run({"submit", "--shards", "2"}, {cluster.variable()});
    EXPECT_EQ(r.describe(), "exit 1");
    EXPECT_TRUE(contains(r.err, "the output folder ../output/ does not exist")) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(ws.survey() / "plan.json"));
    fs::create_directory(ws.output());
  }

  // Held tasks stay pending until released: a survey that is submitted and not collected.
  const CommandResult held =
      ws.survey_run({"submit", "--shards", "3", "--", "--hold"}, {cluster.variable()});
  ASSERT_TRUE(held.ok()) << held.describe() << "\n" << held.err;
  const Plan held_plan = plan_of(ws);
  {
    SCOPED_TRACE("status of held tasks");
    const CommandResult r = ws.survey_run({"status"}, {cluster.variable()});
    EXPECT_EQ(r.describe(), "exit 1");
    for (std::size_t n = 1; n <= 3; ++n) {
      EXPECT_TRUE(contains(r.out, "shard " + std::to_string(n) + ": pending")) << r.out;
    }
    EXPECT_TRUE(contains(r.out, "photos done: 0 of 4")) << r.out;
  }
  {
    SCOPED_TRACE("resubmit while shards are pending");
    const CommandResult r = ws.survey_run({"resubmit"}, {cluster.variable()});
    EXPECT_EQ(r.describe(), "exit 2");
    EXPECT_TRUE(contains(r.err, "shards 1, 2 and 3 are pending")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  {
    SCOPED_TRACE("submit while a survey is not collected");
    const CommandResult r = ws.survey_run({"submit", "--shards", "2"}, {cluster.variable()});
    EXPECT_EQ(r.describe(), "exit 2");
    EXPECT_TRUE(contains(r.err, "survey " + held_plan.id + " was submitted")) << r.err;
    EXPECT_EQ(plan_of(ws).id, held_plan.id);
  }
  {
    SCOPED_TRACE("collect while shards are pending");
    const CommandResult r = ws.survey_run({"collect"}, {cluster.variable()});
    EXPECT_EQ(r.describe(), "exit 1");
    EXPECT_TRUE(contains(r.err, "shard 3 (")) << r.err;
  }

  // --force cancels the held survey's jobs and starts anew; more shards than photos make one
  // shard per photo.
  const CommandResult forced =
      ws.survey_run({"submit", "--shards", "9", "--force"}, {cluster.variable()});
  ASSERT_TRUE(forced.ok()) << forced.describe() << "\n" << forced.err;
  EXPECT_TRUE(contains(forced.err, "cancelling survey " + held_plan.id)) << forced.err;
  EXPECT_TRUE(contains(forced.err, "9 shards asked for 4 photos: one shard per photo"))
      << forced.err;
  EXPECT_TRUE(survey_jobs_gone(cluster, held_plan.id));
  const Plan plan = plan_of(ws);
  EXPECT_NE(plan.id, held_plan.id);
  EXPECT_EQ(plan.shards.size(), 4u);
  wait_for_survey(cluster, plan.id);
  EXPECT_EQ(ws.survey_run({"status"}, {cluster.variable()}).describe(), "exit 0");
  EXPECT_TRUE(same_tree(expected, snapshot(ws.output())));
  for (const fs::directory_entry& e : fs::directory_iterator(ws.survey() / "parts")) {
    EXPECT_TRUE(contains(e.path().filename().string(), plan.id)) << e.path();
  }

  {
    SCOPED_TRACE("a collected survey is no obstacle to the next one");
    const CommandResult r = ws.survey_run({"submit", "--shards", "2"}, {cluster.variable()});
    ASSERT_TRUE(r.ok()) << r.describe() << "\n" << r.err;
    wait_for_survey(cluster, plan_of(ws).id);
    EXPECT_TRUE(same_tree(expected, snapshot(ws.output())));
    const CommandResult nothing = ws.survey_run({"resubmit"}, {cluster.variable()});
    EXPECT_EQ(nothing.describe(), "exit 0");
    EXPECT_TRUE(contains(nothing.err, "every shard is complete")) << nothing.err;
    EXPECT_EQ(nothing.out, "");
  }
}

}  // namespace
}  // namespace cw::survey::survey_test
