// The batch runner on small synthetic photos held in memory: the order of the lines and records
// whatever the order in which photos finish, the memory budget, the shared template matching, and
// a photo that can no longer be read or runs out of memory.

#include "locate/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/out_of_memory.h"
#include "locate/crosswalk.h"
#include "locate/locator.h"
#include "locate/test_stage_files.h"
#include "locate/working_set.h"
#include "tests/support/file_tree.h"
#include "tests/support/scenes.h"
#include "tests/support/test_files.h"

namespace cw::locate {
namespace {

namespace fs = std::filesystem;
using test_support::asphalt;
using test_support::bars;
using test_support::BarScene;
using test_support::boxed_bars;
using test_support::draw_scene;
using test_support::scene_template;
using test_support::snapshot;

// The lines of a run, kept in memory.
class Lines : public LineSink {
 public:
  void begin() override {}
  void append(const PhotoLines& lines) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(lines.results);
  }
  std::vector<std::string> lines() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Photos of every outcome: measured crossings of several sizes, an empty road, and two photos
// that share a base name.
struct PhotoSet {
  std::vector<PhotoFile> files;
  std::vector<cv::Mat> images;
  std::vector<NamedImage> templates;

  void add(const std::string& name, const cv::Mat& image) {
    files.push_back(PhotoFile{name, "", image.size(), {}});
    images.push_back(image);
  }
};

PhotoSet photo_set() {
  PhotoSet s;
  s.add("p0", draw_scene(bars(5, 24, 20)));
  s.add("p1", draw_scene(bars(3, 36, 30)));
  s.add("p2", asphalt(cv::Size(400, 300), 3));
  s.add("p3", draw_scene(bars(4, 28, 28)));
  s.add("same", draw_scene(bars(6, 20, 18)));
  s.add("p5", draw_scene(boxed_bars()));
  s.add("same", draw_scene(bars(4, 30, 26)));
  s.add("p7", draw_scene(bars(5, 22, 20)));
  s.templates.push_back(NamedImage{"t", scene_template(BarScene{})});
  return s;
}

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() : settings_(test_support::scene_settings()) {
    settings_.save_image = true;
    settings_.save_json = true;
  }

  // Runs `set` into the new output folder `tree` and returns the lines.
  std::vector<std::string> run(const PhotoSet& set, const std::string& tree, RunOptions options) {
    const fs::path out = temp_.path() / tree;
    fs::create_directory(out);
    trees_.push_back(out);
    const TestStageFiles output(out);
    const crosswalk stages(settings_, output);
    // The records draw on the photo, so every run gets its own copy.
    options.read = [&set](std::size_t i, const PhotoFile&) { return set.images[i].clone(); };
    Lines lines;
    run_photos(stages, set.files, set.templates, methods[1], lines, options);
    return lines.lines();
  }

  // Every file and folder of two output folders, byte for byte; the first holds the records of
  // several photos, or the comparison proves little.
  void expect_same_tree(const fs::path& a, const fs::path& b) {
    const test_support::Tree first = snapshot(a);
    EXPECT_GE(test_support::files_under(a).size(), 8u);
    EXPECT_TRUE(test_support::same_tree(first, snapshot(b)));
  }

  Settings settings_;
  const test_support::TempFolder temp_{"cw_runner_"};
  std::vector<fs::path> trees_;
};

RunOptions workers(unsigned n) {
  RunOptions o;
  o.workers = n;
  return o;
}

TEST_F(RunnerTest, APhotoHeldBackStillGetsTheFirstLine) {
  const PhotoSet set = photo_set();
  const std::vector<std::string> one = run(set, "one", workers(1));
  ASSERT_EQ(one.size(), set.files.size());

  // Photo 0 may not start before every other photo is measured (but the second "same", which
  // waits for the first one's records), so they all finish first and wait for their lines.
  std::mutex m;
  std::condition_variable cv;
  std::size_t processed = 0;
  bool released_in_time = false;
  RunOptions held = workers(4);
  held.hooks.before_photo = [&](std::size_t i) {
    if (i != 0) return;
    std::unique_lock<std::mutex> lock(m);
    released_in_time = cv.wait_for(lock, std::chrono::seconds(120),
                                   [&] { return processed == set.files.size() - 2; });
  };
  held.hooks.photo_processed = [&](std::size_t i) {
    const std::lock_guard<std::mutex> lock(m);
    if (i != 0) ++processed;
    cv.notify_all();
  };
  const std::vector<std::string> four = run(set, "four", held);
  EXPECT_TRUE(released_in_time) << "the other photos did not all finish while photo 0 waited";
  EXPECT_EQ(four, one);
  expect_same_tree(trees_[0], trees_[1]);
}

TEST_F(RunnerTest, TheBudgetBoundsThePhotosInMemory) {
  const PhotoSet set = photo_set();
  const std::vector<std::string> one = run(set, "one", workers(1));

  // Room for two photos' working sets and the waiting photos: never more than two photos are
  // decoded and being processed at the same time, however many workers there are.
  const std::uint64_t photo = WorkingSetModel::photo(set.files[0].size);
  MemoryBudget budget(2 * photo + photo / 2);
  std::mutex m;
  int running = 0;
  int most = 0;
  RunOptions bounded = workers(8);
  bounded.budget = &budget;
  bounded.hooks.before_photo = [&](std::size_t) {
    const std::lock_guard<std::mutex> lock(m);
    most = std::max(most, ++running);
  };
  bounded.hooks.photo_processed = [&](std::size_t) {
    const std::lock_guard<std::mutex> lock(m);
    --running;
  };
  EXPECT_EQ(run(set, "eight", bounded), one);
  EXPECT_LE(most, 2);
  EXPECT_GE(most, 1);
  EXPECT_EQ(budget.held(), 0u) << "every grant is given back";
  expect_same_tree(trees_[0], trees_[1]);
}

TEST_F(RunnerTest, IdleWorkersShareTheTemplatesAndTheChoiceStaysTheSame) {
  // One photo and many templates: the workers beyond the first can only match templates. The
  // exact cut appears twice (a tie, which the earlier copy wins), a template larger than the
  // photo takes no part, and the others, cut from other photos, match worse.
  PhotoSet set;
  const BarScene scene = test_support::boxed_bars();
  set.add("only", test_support::draw_scene(scene));
  const cv::Mat exact = test_support::scene_template(scene);
  set.templates = {
      NamedImage{"other", test_support::scene_template(test_support::bars(3, 36, 30))},
      NamedImage{"too_big", cv::Mat(scene.size.height + 1, 10, CV_8UC3, cv::Scalar(9, 9, 9))},
      NamedImage{"exact", exact},
      NamedImage{"exact_again", exact.clone()},
      NamedImage{"bars", test_support::scene_template(BarScene{})},
      NamedImage{"asphalt", test_support::asphalt(cv::Size(120, 90), 1)},
  };
  const std::vector<std::string> one = run(set, "one", workers(1));
  for (int repeat = 0; repeat < 5; ++repeat) {
    EXPECT_EQ(run(set, "six_" + std::to_string(repeat), workers(6)), one);
    expect_same_tree(trees_[0], trees_.back());
  }
  const std::string corners = test_support::read_file(trees_[0] / kStageJsonAfter / "only.json");
  const cv::Rect box = scene.template_rect();
  const int mx = scene.size.width / 4;
  const int my = scene.size.height / 100;
  EXPECT_EQ(corners,
            test_support::corner_file(box.x - mx, box.y - my, box.br().x + mx, box.br().y + my));
}

TEST_F(RunnerTest, MemoryRunningOutEndsTheRunAfterTheSamePhotos) {
  const PhotoSet set = photo_set();
  const std::vector<std::string> full = run(set, "full", workers(1));
  for (const unsigned n : {1u, 6u}) {
    SCOPED_TRACE(std::to_string(n) + " workers");
    RunOptions options = workers(n);
    const std::string tree = "short_" + std::to_string(n);
    const fs::path out = temp_.path() / tree;
    fs::create_directory(out);
    const TestStageFiles output(out);
    const crosswalk stages(settings_, output);
    options.read = [&set](std::size_t i, const PhotoFile& f) -> cv::Mat {
      if (i == 3) throw OutOfMemory("decoding " + f.name);
      return set.images[i].clone();
    };
    Lines lines;
    EXPECT_THROW(run_photos(stages, set.files, set.templates, methods[1], lines, options),
                 OutOfMemory);
    EXPECT_EQ(lines.lines(), std::vector<std::string>(full.begin(), full.begin() + 3));
    for (std::size_t i = 0; i < set.files.size(); ++i) {
      const bool recorded = fs::exists(out / kStageJsonAfter / (set.files[i].name + ".json"));
      // Photo 2 has no crossing, so no window and no corner file.
      EXPECT_EQ(recorded, i < 3 && i != 2) << set.files[i].name;
    }
  }
}

TEST_F(RunnerTest, APhotoThatCanNoLongerBeReadGetsAnErrorLine) {
  // The check decoded the file; the worker's reader finds it changed and gives nothing. The
  // photos around it keep their lines.
  const PhotoSet set = photo_set();
  const std::vector<std::string> full = run(set, "full", workers(1));
  for (const unsigned n : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(n) + " workers");
    const fs::path out = temp_.path() / ("gone_" + std::to_string(n));
    fs::create_directory(out);
    const TestStageFiles output(out);
    const crosswalk stages(settings_, output);
    RunOptions options = workers(n);
    options.read = [&set](std::size_t i, const PhotoFile&) -> cv::Mat {
      return i == 3 ? cv::Mat() : set.images[i].clone();
    };
    std::vector<PhotoFile> files = set.files;
    files[3].path = "../input/crosswalk/p3.JPG";
    Lines lines;
    ::testing::internal::CaptureStderr();
    run_photos(stages, files, set.templates, methods[1], lines, options);
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> expected = full;
    expected[3] = test_support::error_line("p3");
    EXPECT_EQ(lines.lines(), expected);
    EXPECT_NE(err.find("p3: ../input/crosswalk/p3.JPG changed since it was checked and no longer "
                       "decodes; it gets an ERROR line"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(out / kStageJsonAfter / "p3.json"))
        << "a photo without pixels has no window";
  }
}

TEST_F(RunnerTest, TellsAsThePhotosFromTheFirstOnHaveTheirLinesAndFiles) {
  // Photo 0 is held back until the others are measured, so they wait for their lines and their
  // records come in a burst: nothing counts before photo 0's records, and then each count is
  // only told once every photo before it has its line and its files.
  const PhotoSet set = photo_set();
  const fs::path out = temp_.path() / "told";
  fs::create_directory(out);
  const TestStageFiles output(out);
  const crosswalk stages(settings_, output);
  Lines lines;
  std::mutex m;
  std::condition_variable cv;
  std::size_t processed = 0;
  std::vector<std::size_t> written;  // photos whose lines were written, in that order
  std::vector<std::size_t> told;
  RunOptions options = workers(4);
  options.read = [&set](std::size_t i, const PhotoFile&) { return set.images[i].clone(); };
  options.hooks.before_photo = [&](std::size_t i) {
    if (i != 0) return;
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::seconds(120), [&] { return processed == set.files.size() - 2; });
  };
  options.hooks.photo_processed = [&](std::size_t i) {
    const std::lock_guard<std::mutex> lock(m);
    if (i != 0) ++processed;
    cv.notify_all();
  };
  options.hooks.line_written = [&](std::size_t i) {
    const std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(lines.lines().size(), i + 1) << "told before its line was written";
    written.push_back(i);
  };
  options.recorded = [&](std::size_t n) {
    EXPECT_GE(lines.lines().size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i == 2) continue;  // no crossing: no window, so no outline and no corner file
      const std::string& name = set.files[i].name;
      EXPECT_TRUE(fs::exists(out / kStageJsonAfter / (name + ".json"))) << n << ": " << name;
      EXPECT_TRUE(fs::exists(out / kStageDetectedAfter / (name + ".jpg"))) << n << ": " << name;
    }
    const std::lock_guard<std::mutex> lock(m);
    told.push_back(n);
  };
  run_photos(stages, set.files, set.templates, methods[1], lines, options);
  std::vector<std::size_t> in_order(set.files.size());
  for (std::size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
  EXPECT_EQ(written, in_order);
  ASSERT_FALSE(told.empty());
  // Workers tell their counts as they finish, so two may come out of order; each is told once,
  // and the last is every photo.
  std::vector<std::size_t> sorted = told;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(sorted.back(), set.files.size());
  EXPECT_GE(sorted.front(), 1u);
}

}  // namespace
}  // namespace cw::locate
