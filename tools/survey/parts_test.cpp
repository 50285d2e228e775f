// Part files, collect and status on a survey folder of their own, without Slurm: what counts as
// complete, what the results file becomes, and how each shard's state is told.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/results_file.h"
#include "tests/support/test_files.h"
#include "tools/survey/collect.h"
#include "tools/survey/status.h"
#include "tools/survey/survey_folder.h"

namespace cw::survey {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// The two lines of a photo: its details line and its results line.
locate::PhotoLines lines_of(const std::string& photo) {
  return {"{\"name\":\"" + photo + "\"}\n", photo + " line\n"};
}

// A survey folder and an output folder side by side in a fresh temporary folder.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root_ / "output");
    survey_ = SurveyFolder((root_ / "survey").string() + "/");
    output_ = app::OutputTree((root_ / "output").string() + "/");
    survey_.create();
    plan_.id = "20240501-134502-9f3a1c";
    plan_.photos = {"p1.JPG", "p2.JPG", "p3.JPG", "p4.JPG", "p5.JPG"};
    plan_.shards = {{{0, 2}, 0}, {{2, 1}, 0}, {{3, 2}, 0}};
    plan_.submissions = {{"70", "71", {1, 2, 3}}};
    write_file(output_.results_file(), "");
  }

  // Runs shard `n` to the end: one line per photo, then complete.
  void complete_shard(std::size_t n, const std::string& id) {
    PartSink part(survey_, id, n);
    part.begin();
    const ShardRange r = plan_.shard(n).range;
    for (std::size_t i = r.first; i <= r.last(); ++i) part.append(lines_of(plan_.photos[i]));
    part.end();
  }

  std::vector<std::string> output_files() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(root_ / "output")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  const test_support::TempFolder temp_{"cw_survey_"};
  const fs::path root_ = temp_.path();
  SurveyFolder survey_;
  app::OutputTree output_;
  Plan plan_;
};

TEST_F(Folders, APartIsCompleteOnlyOnceItsTaskFinished) {
  PartSink part(survey_, plan_.id, 1);
  part.begin();
  part.append(lines_of("p1.JPG"));
  EXPECT_EQ(read_file(survey_.partial_file(plan_.id, 1)), "p1.JPG line\n")
      << "each line is on disk";
  EXPECT_EQ(read_file(survey_.details_partial_file(plan_.id, 1)), "{\"name\":\"p1.JPG\"}\n");
  EXPECT_FALSE(fs::exists(survey_.part_file(plan_.id, 1)));
  EXPECT_FALSE(fs::exists(survey_.details_part_file(plan_.id, 1)));
  part.append(lines_of("p2.JPG"));
  part.end();
  EXPECT_EQ(part.lines(), 2u);
  EXPECT_FALSE(fs::exists(survey_.partial_file(plan_.id, 1)));
  EXPECT_FALSE(fs::exists(survey_.details_partial_file(plan_.id, 1)));
  EXPECT_EQ(read_file(survey_.part_file(plan_.id, 1)), "p1.JPG line\np2.JPG line\n");
  EXPECT_EQ(read_file(survey_.details_part_file(plan_.id, 1)),
            "{\"name\":\"p1.JPG\"}\n{\"name\":\"p2.JPG\"}\n");

  // A shard that runs again starts from nothing: its earlier parts no longer count.
  PartSink again(survey_, plan_.id, 1);
  again.begin();
  EXPECT_FALSE(fs::exists(survey_.part_file(plan_.id, 1)));
  EXPECT_FALSE(fs::exists(survey_.details_part_file(plan_.id, 1)));
  EXPECT_EQ(read_file(survey_.partial_file(plan_.id, 1)), "");
  EXPECT_EQ(read_file(survey_.details_partial_file(plan_.id, 1)), "");
}

TEST_F(Folders, AResumedPartGoesOnAfterItsKeptLines) {
  const std::string partial = survey_.partial_file(plan_.id, 3);
  const std::string complete = survey_.part_file(plan_.id, 3);
  const std::string details_partial = survey_.details_partial_file(plan_.id, 3);
  const std::string details_complete = survey_.details_part_file(plan_.id, 3);
  // Stopped between p5's details line and its results line, which was being written.
  write_file(partial, "p4.JPG line\np5.JPG li");
  write_file(details_partial, "{\"name\":\"p4.JPG\"}\n{\"name\":\"p5.JPG\"}\n");
  PartSink part(survey_, plan_.id, 3);
  EXPECT_EQ(part.earlier_lines(), "p4.JPG line\np5.JPG li");
  EXPECT_EQ(part.path(), partial);
  part.keep(1);
  part.begin();
  EXPECT_EQ(read_file(partial), "p4.JPG line\n");
  EXPECT_EQ(read_file(details_partial), "{\"name\":\"p4.JPG\"}\n");
  part.append(lines_of("p5.JPG"));
  part.end();
  EXPECT_EQ(part.lines(), 2u);
  EXPECT_EQ(read_file(complete), "p4.JPG line\np5.JPG line\n");
  EXPECT_EQ(read_file(details_complete), "{\"name\":\"p4.JPG\"}\n{\"name\":\"p5.JPG\"}\n");

  // A part that was completed when its task stopped, before its record said so: its lines are
  // read from the complete part, which goes on as an unfinished one, its details with it, and is
  // complete again at the end.
  PartSink again(survey_, plan_.id, 3);
  EXPECT_EQ(again.earlier_lines(), "p4.JPG line\np5.JPG line\n");
  again.keep(2);
  again.begin();
  EXPECT_FALSE(fs::exists(complete));
  EXPECT_FALSE(fs::exists(details_complete));
  EXPECT_EQ(read_file(partial), "p4.JPG line\np5.JPG line\n");
  EXPECT_EQ(read_file(details_partial), "{\"name\":\"p4.JPG\"}\n{\"name\":\"p5.JPG\"}\n");
  again.end();
  EXPECT_EQ(again.lines(), 2u);
  EXPECT_EQ(read_file(complete), "p4.JPG line\np5.JPG line\n");
  EXPECT_EQ(read_file(details_complete), "{\"name\":\"p4.JPG\"}\n{\"name\":\"p5.JPG\"}\n");
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(details_partial));

  PartSink none(survey_, plan_.id, 2);
  EXPECT_EQ(none.earlier_lines(), std::nullopt);
}

TEST_F(Folders, ALineThatCannotBeWrittenStopsTheTask) {
  PartSink part(survey_, plan_.id, 2);
  part.begin();
  fs::remove_all(survey_.parts_folder());
  EXPECT_THROW(part.append(lines_of("p3.JPG")), app::RunAborted);
  EXPECT_THROW(part.end(), app::RunAborted);
}

TEST_F(Folders, CollectConcatenatesCompletePartsInShardOrder) {
  write_file(output_.results_file(), "old\n");
  for (std::size_t n : {3, 1, 2}) complete_shard(n, plan_.id);
  const CollectResult r = collect_parts(plan_, survey_, output_);
  EXPECT_TRUE(r.written());
  EXPECT_EQ(r.lines, 5u);
  EXPECT_EQ(read_file(output_.results_file()),
            "p1.JPG line\np2.JPG line\np3.JPG line\np4.JPG line\np5.JPG line\n");
  std::string details;
  for (int i = 1; i <= 5; ++i) details += lines_of("p" + std::to_string(i) + ".JPG").details;
  EXPECT_EQ(read_file(output_.details_file()), details);
  EXPECT_EQ(r.details_lines, 5u);
  EXPECT_FALSE(r.details_short.has_value());
  EXPECT_EQ(output_files(), (std::vector<std::string>{"details.jsonl", "results.txt"}))
      << "no temporary file stays";
  EXPECT_TRUE(survey_.collected(plan_.id));
  EXPECT_FALSE(survey_.collected("20240501-134502-000000"));
}

TEST_F(Folders, AShortDetailsPartEndsTheDetailsFileWhereItStopsPairing) {
  // Shard 2's task could not write its details line (its part stops short of it); the details
  // of the shards after it would pair with the wrong results lines, so the file ends there.
  for (std::size_t n : {1, 2, 3}) complete_shard(n, plan_.id);
  write_file(survey_.details_part_file(plan_.id, 2), "{\"name\":\"p3.JP");
  const CollectResult r = collect_parts(plan_, survey_, output_);
  ASSERT_TRUE(r.written());
  EXPECT_EQ(r.lines, 5u);
  EXPECT_EQ(r.details_lines, 2u);
  EXPECT_EQ(r.details_short, std::optional<std::size_t>(2));
  EXPECT_EQ(read_file(output_.details_file()),
            lines_of("p1.JPG").details + lines_of("p2.JPG").details);
  // A missing details part ends it the same way.
  fs::remove(survey_.details_part_file(plan_.id, 2));
  EXPECT_EQ(collect_parts(plan_, survey_, output_).details_short, std::optional<std::size_t>(2));
}

TEST_F(Folders, CollectWritesNothingWhileAShardIsIncomplete) {
  complete_shard(1, plan_.id);
  complete_shard(3, plan_.id);
  PartSink running(survey_, plan_.id, 2);  // started, never finished
  running.begin();
  running.append(lines_of("p3.JPG"));
  complete_shard(2, "20230101-000000-aaaaaa");  // a part of another survey does not count

  const CollectResult r = collect_parts(plan_, survey_, output_);
  EXPECT_FALSE(r.written());
  EXPECT_EQ(r.incomplete, std::vector<std::size_t>{2});
  EXPECT_EQ(read_file(output_.results_file()), "");
  EXPECT_EQ(output_files(), std::vector<std::string>{"results.txt"});
  EXPECT_FALSE(survey_.collected(plan_.id));
}

TEST_F(Folders, CollectIntoAMissingOutputFolderStops) {
  for (std::size_t n : {1, 2, 3}) complete_shard(n, plan_.id);
  fs::remove_all(root_ / "output");
  EXPECT_THROW(collect_parts(plan_, survey_, output_), app::RunAborted);
  EXPECT_FALSE(survey_.collected(plan_.id));
}

TEST_F(Folders, ClearingPartsRemovesEverySurveysParts) {
  complete_shard(1, plan_.id);
  complete_shard(2, "20230101-000000-aaaaaa");
  PartSink running(survey_, plan_.id, 3);
  running.begin();
  survey_.clear_parts();
  EXPECT_TRUE(fs::is_empty(survey_.parts_folder()));
}

TEST_F(Folders, StatusFromPartsAndQueue) {
  complete_shard(1, plan_.id);
  PartSink running(survey_, plan_.id, 2);
  running.begin();
  running.append(lines_of("p3.JPG"));
  // Shard 3 has neither part nor partial.

  struct Case {
    const char* what;
    std::optional<std::vector<QueuedTask>> queue;
    std::vector<ShardState> states;
    std::size_t done;
  };
  using S = ShardState;
  const std::vector<Case> cases = {
      {"squeue lists both",
       std::vector<QueuedTask>{{"70", 2, "R"}, {"70", 3, "PD"}},
       {S::kComplete, S::kRunning, S::kPending},
       3},
      {"a held task waits",
       std::vector<QueuedTask>{{"70", 2, "CG"}, {"70", 3, "RH"}},
       {S::kComplete, S::kRunning, S::kPending},
       3},
      {"squeue lists neither: the failed task's line is not done",
       std::vector<QueuedTask>{},
       {S::kComplete, S::kFailed, S::kFailed},
       2},
      {"a task of another array is not the shard's",
       std::vector<QueuedTask>{{"69", 2, "R"}, {"70", 1, "R"}, {"71", std::nullopt, "PD"}},
       {S::kComplete, S::kFailed, S::kFailed},
       2},
      {"no answer: told from the part files",
       std::nullopt,
       {S::kComplete, S::kRunning, S::kPending},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SurveyStatus s = survey_status(plan_, survey_, c.queue);
    EXPECT_EQ(s.queue_answered, c.queue.has_value());
    ASSERT_EQ(s.shards.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(state_name(s.shards[i].state), std::string(state_name(c.states[i])))
          << "shard " << i + 1;
    }
    EXPECT_EQ(s.photos_done, c.done);
    EXPECT_EQ(s.photos_total, 5u);
    EXPECT_FALSE(s.complete());
  }

  // After a resubmission of shard 2, only the new array's task is shard 2's.
  plan_.submissions.push_back({"80", "81", {2}});
  const SurveyStatus s =
      survey_status(plan_, survey_, std::vector<QueuedTask>{{"70", 2, "R"}, {"80", 2, "PD"}});
  EXPECT_EQ(s.shards[1].state, ShardState::kPending);
  EXPECT_EQ(s.in_state(ShardState::kFailed), std::vector<std::size_t>{3});
}

TEST_F(Folders, EveryShardCompleteIsACompleteSurvey) {
  for (std::size_t n : {1, 2, 3}) complete_shard(n, plan_.id);
  const SurveyStatus s = survey_status(plan_, survey_, std::vector<QueuedTask>{});
  EXPECT_TRUE(s.complete());
  EXPECT_EQ(s.photos_done, 5u);
}

TEST_F(Folders, PlanFileIsReplacedWhole) {
  EXPECT_FALSE(survey_.read_plan().has_value());
  survey_.write_plan(plan_);
  const std::optional<Plan> back = survey_.read_plan();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->id, plan_.id);
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(survey_.root())) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"logs", "parts", "plan.json"}));
  write_file(survey_.plan_file(), "{}");
  EXPECT_THROW(survey_.read_plan(), PlanError);
}

TEST(Queue, ParsesSqueueLines) {
  const std::vector<QueuedTask> q =
      parse_queue("12 3 R\n12 4 PD\n13 N/A PD\nnot a line\n\n14 1 CG\n");
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0].array_job, "12");
  EXPECT_EQ(q[0].task, std::optional<std::size_t>(3));
  EXPECT_FALSE(q[0].pending());
  EXPECT_TRUE(q[1].pending());
  EXPECT_FALSE(q[2].task.has_value());
  EXPECT_EQ(q[3].state, "CG");
}

}  // namespace
}  // namespace cw::survey
