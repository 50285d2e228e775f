// Runs one photo set with one worker and with eight, each into its own output tree, and compares
// every file the two runs wrote byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/driver.h"
#include "app/output_tree.h"
#include "app/results_file.h"
#include "tests/e2e/workspace.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/road_photos.h"

namespace cw::e2e {
namespace {

using test_support::FileSizeLimit;
using test_support::road;
using test_support::road_template;

// About twenty small photos with every kind of outcome: measured crossings, photos the
// measurement rejects, a photo no template fits, a file that does not decode, and two groups of
// photos that share a base name ("a" twice, "d" three times), each of a different size so that
// the files left behind tell which one was written last.
void write_photo_set(const Workspace& ws) {
  for (int i = 0; i < 10; ++i) {
    const cv::Size size = i % 2 == 0 ? cv::Size(320, 240) : cv::Size(400, 300);
    ws.write_photo("road_" + std::to_string(i) + ".JPG", road(size, 11 + i));
  }
  ws.write_photo("bars_3.JPG", draw_scene(bars(3, 36, 30)));
  ws.write_photo("bars_4.jpg", draw_scene(bars(4, 28, 28)));
  ws.write_photo("bars_5.Jpg", draw_scene(bars(5, 22, 20)));
  ws.write_photo("grey.JPG", uniform(cv::Size(320, 240), 128));
  ws.write_photo("asphalt.JPG", asphalt(cv::Size(400, 300), 5));
  ws.write_photo("tiny.JPG", uniform(cv::Size(40, 30), 200));  // smaller than every template
  write_file(ws.photos() / "broken.JPG", "this is not a JPEG file");

  ws.write_photo("a.JPG", draw_scene(bars(4, 30, 26)));
  ws.write_photo("a.jpg", road(cv::Size(320, 240), 41));
  ws.write_photo("d.JPG", draw_scene(bars(6, 20, 18)));
  ws.write_photo("d.jpg", road(cv::Size(320, 240), 42));
  ws.write_photo("d.Jpg", road(cv::Size(400, 300), 43));

  ws.write_template("bars.JPG", scene_template(BarScene{}));
  ws.write_template("road_small.JPG", road_template(cv::Size(320, 240), 101, cv::Size(200, 80)));
  ws.write_template("road_large.JPG", road_template(cv::Size(400, 300), 102, cv::Size(260, 100)));
}

cv::Size photo_size(const Workspace& ws, const std::string& file_name) {
  return cv::imread((ws.photos() / file_name).string(), cv::IMREAD_COLOR).size();
}

// Runs the driver over the workspace's photos and templates into `out`, which must exist. Its
// exceptions come back to the caller. A run that never ends is a deadlock among the workers; as
// a stuck thread cannot be stopped, it ends the whole test program with a message instead of
// hanging it. The limit is far beyond any normal run, also under the sanitizers.
void run_driver(const Workspace& ws, const fs::path& out, const Settings& settings,
                unsigned workers, const locate::RunHooks& hooks) {
  const std::string photos = ws.photos().string() + "/";
  const std::string templates = ws.templates().string() + "/";
  const app::OutputTree tree(out.string() + "/");
  std::packaged_task<void()> run([&] {
    app::DriverOptions options;
    options.workers = workers;
    options.input_folder = photos.c_str();
    options.template_folder = templates.c_str();
    options.hooks = hooks;
    app::ResultsFile results(tree);
    app::main(settings, tree, results, options);
  });
  std::future<void> ended = run.get_future();
  std::thread runner(std::move(run));
  if (ended.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
    std::fprintf(stderr, "the run with %u workers into %s never ended: the workers deadlocked\n",
                 workers, out.c_str());
    std::_Exit(1);
  }
  runner.join();
  ended.get();
}

// Runs the driver into the new folder <root>/<tree>/ and returns it.
fs::path run_into(const Workspace& ws, const std::string& tree, const Settings& settings,
                  unsigned workers, const locate::RunHooks& hooks = {}) {
  const fs::path out = ws.root() / tree;
  fs::create_directory(out);
  run_driver(ws, out, settings, workers, hooks);
  return out;
}

// Holds photo 0 back until a later photo has been measured, so that a run with several workers
// finishes photos out of listing order on purpose rather than by chance.
class FirstPhotoHeld {
 public:
  // The hooks refer to this object, which must outlive the run.
  locate::RunHooks hooks() {
    locate::RunHooks h;
    h.before_photo = [this](std::size_t i) {
      if (i != 0) return;
      std::unique_lock<std::mutex> lock(mutex_);
      released_in_time_ =
          changed_.wait_for(lock, std::chrono::seconds(120), [this] { return later_ > 0; });
    };
    h.photo_processed = [this](std::size_t i) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (i != 0) ++later_;
      changed_.notify_all();
    };
    return h;
  }

  // Whether a later photo had finished before photo 0 was let go.
  bool released_in_time() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return released_in_time_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t later_ = 0;
  bool released_in_time_ = false;
};

Settings all_outputs() {
  Settings s = scene_settings();
  s.save_image = true;
  s.save_json = true;
  return s;
}

// The listed photos that decode, in listing order.
std::vector<std::string> decodable_photos(const Workspace& ws) {
  std::vector<std::string> names = ws.listed_photos();
  names.erase(std::remove(names.begin(), names.end(), "broken.JPG"), names.end());
  return names;
}

// The listed photos whose base name is `base`, in listing order.
std::vector<std::string> named(const std::vector<std::string>& listed, const std::string& base) {
  std::vector<std::string> group;
  for (const std::string& name : listed) {
    if (base_name_of(name) == base) group.push_back(name);
  }
  return group;
}

TEST(Workers, EightWorkersWriteExactlyWhatOneWorkerWrites) {
  Workspace ws;
  write_photo_set(ws);
  const Settings settings = all_outputs();
  const fs::path one = run_into(ws, "output_one", settings, 1);
  const Tree one_tree = snapshot(one);

  // The set must really hold every kind of outcome, or the comparison proves little.
  const std::vector<std::string> listed = decodable_photos(ws);
  const std::vector<std::string> lines = split_lines(read_file(one / "results.txt"));
  ASSERT_EQ(lines.size(), listed.size());
  // The details file is among the files compared, a line for each results line.
  ASSERT_EQ(one_tree.count(app::kDetailsFileName), 1u);
  EXPECT_EQ(split_lines(one_tree.at(app::kDetailsFileName)).size(), lines.size());
  int errors = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(base_name_of(listed[i]) + " => ", 0), 0u)
        << "line " << i << " is not the line of " << listed[i] << ": " << lines[i];
    EXPECT_TRUE(is_results_line(lines[i])) << lines[i];
    if (lines[i] == error_line(base_name_of(listed[i]))) ++errors;
  }
  EXPECT_GE(errors, 2) << "at least grey and tiny cannot be measured";
  EXPECT_GE(static_cast<int>(lines.size()) - errors, 5) << "most crossings should be measured";
  for (const char* stage :
       {app::kStageDetected, app::kStageTransformed, app::kStageHsv, app::kStageGray,
        app::kStagePca, app::kStageWidth, app::kStageDetectedAfter, app::kStageJsonAfter}) {
    EXPECT_TRUE(fs::is_directory(one / stage)) << stage;
  }
  for (const char* base : {"a", "d"}) {
    const std::vector<std::string> group = named(listed, base);
    ASSERT_GE(group.size(), 2u) << base;
    for (std::size_t i = 0; i + 1 < group.size(); ++i) {
      ASSERT_NE(photo_size(ws, group[i]), photo_size(ws, group.back())) << group[i];
    }
  }

  // Several runs with eight workers. In the first, photo 0 is held back until a later photo
  // has finished, so that a later photo's line and files wait for an earlier one for certain;
  // the others run freely, giving a race that shows only now and then more chances.
  for (int repeat = 0; repeat < 3; ++repeat) {
    SCOPED_TRACE("eight-worker run " + std::to_string(repeat));
    FirstPhotoHeld held;
    const fs::path eight = run_into(ws, "output_eight_" + std::to_string(repeat), settings, 8,
                                    repeat == 0 ? held.hooks() : locate::RunHooks{});
    if (repeat == 0) {
      EXPECT_TRUE(held.released_in_time()) << "no later photo finished while photo 0 waited";
    }
    EXPECT_TRUE(same_tree(one_tree, snapshot(eight)));
    // Photos sharing a base name ran one after the other, in listing order: the files left
    // behind are the last one's.
    for (const char* base : {"a", "d"}) {
      const cv::Mat transformed =
          cv::imread((eight / app::kStageTransformed / (std::string(base) + ".jpg")).string());
      EXPECT_EQ(transformed.size(), photo_size(ws, named(listed, base).back())) << base;
    }
  }
}

TEST(Workers, AResultsFileThatStopsGrowingEndsTheRunAfterTheSamePhotos) {
  // The results file may hold the first `lines` lines and no more, so appending the next one
  // fails and ends the run. Every photo before it keeps its line and its corner file, no photo
  // after it gets either, and eight workers leave exactly what one worker leaves.
  Workspace ws;
  write_photo_set(ws);
  Settings settings = scene_settings();
  settings.save_image = false;  // the limit would cut the diagnostic images too
  settings.save_json = true;
  const fs::path full_run = run_into(ws, "output_full", settings, 1);
  const std::vector<std::string> full = split_lines(read_file(full_run / "results.txt"));
  const std::vector<std::string> full_details =
      split_lines(read_file(full_run / app::kDetailsFileName));
  ASSERT_EQ(full_details.size(), full.size());
  for (const std::size_t lines : {std::size_t{0}, std::size_t{5}}) {
    ASSERT_LT(lines, full.size());
    // The limit holds for every file: the details file, whose first line is longer than the
    // limit, stops before it and takes no line; the results lines go on to the limit.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < lines; ++i) bytes += full[i].size();
    std::vector<fs::path> trees;
    for (const unsigned workers : {1u, 8u}) {
      SCOPED_TRACE(std::to_string(lines) + " lines, " + std::to_string(workers) + " workers");
      const fs::path out =
          ws.root() / ("output_" + std::to_string(lines) + "_" + std::to_string(workers));
      fs::create_directory(out);
      {
        const FileSizeLimit limit(bytes);
        EXPECT_THROW(run_driver(ws, out, settings, workers, {}), app::RunAborted);
      }
      const std::vector<std::string> written = split_lines(read_file(out / "results.txt"));
      EXPECT_EQ(written, std::vector<std::string>(full.begin(), full.begin() + lines));
      EXPECT_EQ(read_file(out / app::kDetailsFileName), "") << "no part of a details line stays";
      trees.push_back(out);
    }
    const std::vector<std::string> files = files_under(trees[0]);
    if (lines == 0) {
      EXPECT_EQ(files, (std::vector<std::string>{app::kDetailsFileName, "results.txt"}));
    } else {
      EXPECT_GT(files.size(), 1u) << "the first photos should have corner files";
    }
    EXPECT_TRUE(same_tree(snapshot(trees[0]), snapshot(trees[1])));
  }
}

}  // namespace
}  // namespace cw::e2e
