// A run killed with SIGKILL at many moments and then resumed with crosswalk --resume ends with
// exactly the output tree of one run that never stopped; a resume that cannot go on refuses,
// changing nothing; a finished run is left as it is.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/run_record.h"
#include "tests/e2e/workspace.h"
#include "tests/support/road_photos.h"
#include "tools/generate/workspace.h"

namespace cw::e2e {
namespace {

using std::chrono::seconds;
using test_support::road;
using test_support::road_template;
using test_support::Snapshot;

constexpr std::size_t kPhotosWithLines = 8;

// Every output on, with the generated scenes' own settings, so that most photos are measured and
// every stage writes its image.
Settings every_output() {
  Settings s = tools::sample_settings();
  s.save_image = true;
  s.save_json = true;
  return s;
}

// Eight small photos with lines, two of which share a base name (and differ in size, so that the
// files left behind tell which one ran last), and a file that does not decode.
void write_inputs(const Workspace& ws) {
  ws.write_config(every_output());
  for (int i = 0; i < 6; ++i) {
    ws.write_photo("road_" + std::to_string(i) + ".JPG", road(cv::Size(320, 240), 700 + i));
  }
  ws.write_photo("twin.JPG", road(cv::Size(320, 240), 720));
  ws.write_photo("twin.jpg", road(cv::Size(400, 300), 721));
  write_file(ws.photos() / "broken.JPG", "not a JPEG");
  for (int i = 0; i < 3; ++i) {
    ws.write_template("TEMPLATE_" + std::to_string(i + 1) + ".JPG",
                      road_template(cv::Size(400, 300), 900 + i, cv::Size(160, 120)));
  }
}

void clear_output(const Workspace& ws) {
  for (const fs::directory_entry& e : fs::directory_iterator(ws.output())) fs::remove_all(e.path());
}

bool ok(const RunResult& r) { return r.exited && r.exit_code == 0; }
bool killed(const RunResult& r) { return !r.exited && r.term_signal == SIGKILL; }

// crosswalk_stopped, killing itself at `step` (0: never) with `workers` photos at a time.
RunResult run_stopped(const Workspace& ws, unsigned long step, unsigned workers, bool resume) {
  StartOptions o;
  o.program = crosswalk_program().parent_path() / "crosswalk_stopped";
  o.arguments = {std::to_string(step), std::to_string(workers)};
  if (resume) o.arguments.push_back("--resume");
  return ws.run(seconds(240), o);
}

RunResult run_resume(const Workspace& ws) {
  StartOptions o;
  o.arguments = {"--resume"};
  return ws.run(seconds(240), o);
}

// The steps of one uninterrupted run with one worker, as crosswalk_stopped counts them.
unsigned long steps_of_a_run(const Workspace& ws) {
  const RunResult r = run_stopped(ws, 0, 1, false);
  EXPECT_TRUE(ok(r)) << r.describe();
  unsigned long steps = 0;
  const std::size_t at = r.err.rfind("steps: ");
  if (at != std::string::npos) steps = std::stoul(r.err.substr(at + 7));
  clear_output(ws);
  return steps;
}

// The output tree of one crosswalk run that never stopped; the output folder is left empty.
Tree uninterrupted(const Workspace& ws) {
  const RunResult r = ws.run();
  EXPECT_TRUE(ok(r)) << r.describe();
  EXPECT_EQ(split_lines(read_file(ws.results())).size(), kPhotosWithLines);
  Tree tree = snapshot(ws.output());
  clear_output(ws);
  return tree;
}

// "resuming the stopped run: N photos keep their lines, M are left": N + M is every photo.
void expect_counts_told(const std::string& err) {
  const std::size_t at = err.find("crosswalk: resuming the stopped run: ");
  if (at == std::string::npos) {
    EXPECT_NE(err.find("crosswalk: no stopped run to go on from"), std::string::npos) << err;
    return;
  }
  unsigned kept = 0;
  unsigned left = 0;
  const std::string line = err.substr(at);
  ASSERT_EQ(std::sscanf(line.c_str(), "crosswalk: resuming the stopped run: %u", &kept), 1) << line;
  const std::size_t comma = line.find(", ");
  ASSERT_NE(comma, std::string::npos) << line;
  ASSERT_EQ(std::sscanf(line.c_str() + comma, ", %u", &left), 1) << line;
  EXPECT_EQ(kept + left, kPhotosWithLines) << line;
}

// The whole tree after a resume, and the record it leaves: finished, so that a further resume
// has nothing to do.
void expect_whole(const Workspace& ws, const Tree& expected) {
  EXPECT_TRUE(same_tree(expected, snapshot(ws.output())));
  const std::optional<app::RunRecord> record =
      app::read_run_record((ws.output() / ".crosswalk-run.json").string());
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(record->finished);
  EXPECT_EQ(record->recorded, kPhotosWithLines);
}

// The moments at which the run is killed: `count` steps spread evenly over the `steps` of a run,
// the first and the last among them.
std::vector<unsigned long> moments(unsigned long steps, std::size_t count) {
  std::vector<unsigned long> at;
  for (std::size_t i = 0; i < count; ++i) at.push_back(1 + i * (steps - 1) / (count - 1));
  return at;
}

// Fewer moments under the sanitizers, whose runs are several times slower.
std::size_t moment_count() { return under_sanitizers() ? 12 : 24; }

// The moments are shared among a few tests that run side by side; each takes every fourth.
class KilledRun : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KilledRun, ResumedEndsAsOneRunThatNeverStopped) {
  const Workspace ws;
  write_inputs(ws);
  const Tree expected = uninterrupted(ws);
  const unsigned long steps = steps_of_a_run(ws);
  ASSERT_GT(steps, 40u) << "the run has too few steps to stop it in all its parts";
  const std::vector<unsigned long> at = moments(steps, moment_count());
  for (std::size_t i = GetParam(); i < at.size(); i += 4) {
    SCOPED_TRACE("killed at step " + std::to_string(at[i]) + " of " + std::to_string(steps));
    clear_output(ws);
    const RunResult stopped = run_stopped(ws, at[i], 1, false);
    ASSERT_TRUE(killed(stopped)) << stopped.describe();
    const RunResult resumed = run_resume(ws);
    ASSERT_TRUE(ok(resumed)) << resumed.describe();
    EXPECT_TRUE(is_six_messages(resumed.out)) << resumed.out;
    expect_counts_told(resumed.err);
    expect_whole(ws, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledRun, ::testing::Values(0, 1, 2, 3));

TEST(KilledRun, KilledAgainWhileResumingEndsTheSame) {
  const Workspace ws;
  write_inputs(ws);
  const Tree expected = uninterrupted(ws);
  const unsigned long steps = steps_of_a_run(ws);
  // A first stop early, in the middle and late; the resume stopped a few steps in, before the
  // first line it writes, and between the files of its photos.
  struct Case {
    unsigned long first;   // step of the first run
    unsigned long second;  // step of the resume
  };
  std::vector<Case> cases = {{steps / 5, 1}, {steps / 2, 4}, {steps * 3 / 4, 7}};
  if (!under_sanitizers()) cases.push_back({steps / 3, 12});
  for (const Case& c : cases) {
    SCOPED_TRACE("killed at step " + std::to_string(c.first) + ", then at step " +
                 std::to_string(c.second) + " of the resume");
    clear_output(ws);
    ASSERT_TRUE(killed(run_stopped(ws, c.first, 1, false)));
    const RunResult second = run_stopped(ws, c.second, 1, true);
    ASSERT_TRUE(killed(second)) << second.describe();
    const RunResult resumed = run_resume(ws);
    ASSERT_TRUE(ok(resumed)) << resumed.describe();
    expect_whole(ws, expected);
  }
}

TEST(KilledRun, SeveralWorkersKilledAndResumedEndTheSame) {
  // With three workers the steps come in an order that varies from run to run, and a photo may
  // have its line while earlier photos' files are still being written.
  const Workspace ws;
  write_inputs(ws);
  const Tree expected = uninterrupted(ws);
  const unsigned long steps = steps_of_a_run(ws);
  for (const unsigned long at : moments(steps, under_sanitizers() ? 3 : 6)) {
    SCOPED_TRACE("killed at step " + std::to_string(at) + " of " + std::to_string(steps));
    clear_output(ws);
    ASSERT_TRUE(killed(run_stopped(ws, at, 3, false)));
    const RunResult resumed = run_resume(ws);
    ASSERT_TRUE(ok(resumed)) << resumed.describe();
    expect_whole(ws, expected);
  }
}

}  // namespace
}  // namespace cw::e2e
