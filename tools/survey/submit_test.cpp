// What a submission asks Slurm for: the array of shard numbers, the memory of the task with
// the largest photo (unless the user names a memory option), and the user's options after ours.

#include "tools/survey/submit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/batch.h"
#include "app/memory_room.h"
#include "locate/working_set.h"
#include "tools/survey/commands.h"
#include "tools/survey/resources.h"
#include "tools/survey/slurm.h"

namespace cw::survey {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

bool contains(const std::vector<std::string>& options, const std::string& o) {
  return std::find(options.begin(), options.end(), o) != options.end();
}

std::ptrdiff_t position(const std::vector<std::string>& options, const std::string& prefix) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].rfind(prefix, 0) == 0) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

Plan three_shards() {
  Plan p;
  p.id = "20240501-134502-9f3a1c";
  p.photos = {"a.JPG", "b.JPG", "c.JPG", "d.JPG"};
  p.shards = {{{0, 1}, 100 * kMiB}, {{1, 2}, 900 * kMiB}, {{3, 1}, 300 * kMiB}};
  p.cpus_per_task = 2;
  p.template_bytes = 5 * kMiB;
  p.sbatch_options = {"--partition=roads"};
  return p;
}

TEST(Submit, ArrayRangesOfShardNumbers) {
  EXPECT_EQ(array_ranges({1, 2, 3, 4}), "1-4");
  EXPECT_EQ(array_ranges({2}), "2");
  EXPECT_EQ(array_ranges({2, 5, 7, 8, 9}), "2,5,7-9");
  EXPECT_EQ(array_ranges({1, 3}), "1,3");
}

TEST(Submit, ArrayJobOptions) {
  const Plan p = three_shards();
  const SurveyFolder survey;
  const std::vector<std::string> o = array_job_options(p, survey, {1, 3}, {"--time=1:00:00"},
                                                       "/opt/cw/crosswalk_survey", "/data/s/run");
  EXPECT_TRUE(contains(o, "--array=1,3"));
  EXPECT_TRUE(contains(o, "--cpus-per-task=2"));
  EXPECT_TRUE(contains(o, "--chdir=/data/s/run"));
  EXPECT_TRUE(contains(o, "--job-name=" + array_job_name(p.id)));
  EXPECT_TRUE(contains(o, "--output=../survey/logs/shard-%4a." + p.id + ".log"));
  EXPECT_TRUE(contains(o, "--wrap=exec '/opt/cw/crosswalk_survey' task '" + p.id + "'"));
  // Shards 1 and 3: the larger of their working sets, for both CPUs.
  EXPECT_TRUE(contains(o, memory_option(task_memory(2, 300 * kMiB, 5 * kMiB))));
  // The user's options come last, so that where they overlap with ours, theirs count.
  EXPECT_EQ(o[o.size() - 2], "--partition=roads");
  EXPECT_EQ(o.back(), "--time=1:00:00");
}

TEST(Submit, AMemoryOptionOfTheUserReplacesOurs) {
  const Plan p = three_shards();
  for (const char* given : {"--mem=8G", "--mem-per-cpu=2G", "--mem"}) {
    SCOPED_TRACE(given);
    const std::vector<std::string> o =
        array_job_options(p, SurveyFolder(), {1, 2, 3}, {given}, "/x/crosswalk_survey", "/d/run");
    EXPECT_EQ(position(o, "--mem"), static_cast<std::ptrdiff_t>(o.size()) - 1);
    const std::vector<std::string> c =
        collect_job_options(p, SurveyFolder(), {given}, "/x/crosswalk_survey", "/d/run");
    EXPECT_EQ(position(c, "--mem"), static_cast<std::ptrdiff_t>(c.size()) - 1);
  }
  EXPECT_FALSE(names_memory({"--partition=mem", "--time=5", "--comment=--mem"}));
}

TEST(Submit, CollectJobOptions) {
  const Plan p = three_shards();
  const std::vector<std::string> c =
      collect_job_options(p, SurveyFolder(), {}, "/opt/it's here/crosswalk_survey", "/d/run");
  EXPECT_TRUE(contains(c, "--job-name=" + collect_job_name(p.id)));
  EXPECT_TRUE(contains(c, "--output=../survey/logs/collect." + p.id + ".log"));
  EXPECT_TRUE(contains(
      c, "--wrap=exec '/opt/it'\\''s here/crosswalk_survey' collect --survey '" + p.id + "'"));
  EXPECT_EQ(c.back(), "--partition=roads");
}

TEST(Submit, MemoryOptionInWholeMiBRoundedUp) {
  EXPECT_EQ(memory_option(kMiB), "--mem=1M");
  EXPECT_EQ(memory_option(kMiB + 1), "--mem=2M");
  EXPECT_EQ(memory_option(180 * kMiB), "--mem=180M");
}

// The memory a task asks for is the least in which its batch runs one worker per CPU: one byte
// less, and the batch would run fewer.
TEST(Submit, TaskMemoryFitsOneWorkerPerCpu) {
  for (unsigned cpus : {1u, 2u, 4u, 15u}) {
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1920, 1080), cv::Size(4000, 3000)}) {
      const std::uint64_t set = locate::WorkingSetModel::photo(size);
      const std::uint64_t templates = 3 * 160 * 120 * 3;
      SCOPED_TRACE(std::to_string(cpus) + " CPUs, " + std::to_string(size.width));
      const std::uint64_t room = app::room_for_workers(cpus, set, templates);
      auto workers = [&](std::uint64_t bytes) {
        app::MemoryRoom r;
        r.cgroup = app::RoomLimit{bytes, "the task's limit"};
        return app::plan_workers(cpus, r, set, templates, 0).workers;
      };
      EXPECT_EQ(workers(room), cpus);
      if (cpus > 1) {
        EXPECT_LT(workers(room - 1), cpus);
      }
      EXPECT_EQ(task_memory(cpus, set, templates), room + kProgramBytes);
    }
  }
}

TEST(Submit, ShardNamesForMessages) {
  const Plan p = three_shards();
  EXPECT_EQ(describe_shard(p, 2), "shard 2 (2 photos, b.JPG to c.JPG)");
  EXPECT_EQ(describe_shard(p, 3), "shard 3 (1 photo, d.JPG)");
  EXPECT_EQ(shard_list({4}), "shard 4");
  EXPECT_EQ(shard_list({1, 2}), "shards 1 and 2");
  EXPECT_EQ(shard_list({2, 5, 7}), "shards 2, 5 and 7");
}

}  // namespace
}  // namespace cw::survey
