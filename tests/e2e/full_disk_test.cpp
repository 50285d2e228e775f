// The run with its output tree on a file system that fills up part way: the results file stays
// complete and correct, and the console gets a few warnings and one count, not one warning per
// file.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/output_tree.h"
#include "app/write_failures.h"
#include "common/command_line.h"
#include "tests/e2e/small_file_system.h"
#include "tests/e2e/workspace.h"
#include "tests/support/required_component.h"

namespace cw::e2e {
namespace {

// Runs the driver with one worker, so that the photos are written one after the other, into
// the output tree at `out` (which must exist); returns what it wrote on standard error.
std::string run_one_worker(const Workspace& ws, const fs::path& out, const Settings& settings) {
  const std::string photos = ws.photos().string() + "/";
  const std::string templates = ws.templates().string() + "/";
  app::DriverOptions options;
  options.workers = 1;
  options.input_folder = photos.c_str();
  options.template_folder = templates.c_str();
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const app::OutputTree tree(out.string() + "/");
  app::ResultsFile results(tree);
  app::main(settings, tree, results, options);
  ::testing::internal::GetCapturedStdout();
  return ::testing::internal::GetCapturedStderr();
}

std::uintmax_t bytes_of_photo(const fs::path& out, const std::string& base) {
  std::uintmax_t bytes = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(out)) {
    if (e.is_regular_file() && e.path().stem() == base) bytes += e.file_size();
  }
  return bytes;
}

TEST(FullDisk, KeepsTheResultsAndCountsTheFilesItCannotWrite) {
  quiet_opencv_log();
  const Workspace ws;
  const int photos = 16;
  const cv::Mat photo = draw_scene(BarScene{});
  for (int i = 0; i < photos; ++i) {
    ws.write_photo("p" + std::to_string(10 + i) + ".JPG", photo);
  }
  ws.write_template("t.JPG", scene_template(BarScene{}));
  Settings settings = scene_settings();
  settings.save_image = true;
  settings.save_json = true;

  // With room: what the run writes, and how much one photo takes.
  const fs::path roomy = ws.root() / "roomy";
  fs::create_directory(roomy);
  const std::string roomy_err = run_one_worker(ws, roomy, settings);
  EXPECT_EQ(roomy_err.find("warning"), std::string::npos) << roomy_err;
  const std::string results = read_file(roomy / "results.txt");
  ASSERT_EQ(split_lines(results).size(), static_cast<std::size_t>(photos));

  // Room for the first photo's files, in whole pages, and the results file's page, and then
  // for about one more photo: every later photo fails to write its files.
  const std::uintmax_t page = 4096;
  const std::uintmax_t one_photo = bytes_of_photo(roomy, "p10");
  const std::uintmax_t room = (one_photo / page + 16) * page * 2;
  const fs::path full = ws.root() / "full";
  const SmallFileSystem small(full, room);
  if (!small.error().empty()) CW_COMPONENT_MISSING(small.error());
  const std::string err = run_one_worker(ws, full, settings);

  EXPECT_EQ(read_file(full / "results.txt"), results);
  std::size_t warned = 0;
  std::string last;
  for (const std::string& line : split_lines(err)) {
    // The progress, one line per display off a terminal.
    if (line.rfind("loading ", 0) == 0 || line.rfind("detecting: ", 0) == 0) continue;
    EXPECT_EQ(line.rfind("crosswalk: warning: ", 0), 0u) << "not the program's own: " << line;
    if (line.rfind("crosswalk: warning: cannot write ../", 0) == 0 ||
        line.rfind("crosswalk: warning: cannot write " + full.string(), 0) == 0) {
      ++warned;
    }
    last = line;
  }
  EXPECT_EQ(warned, app::WriteFailures::kShown) << err;
  // Eight files a photo (seven images and the corner file); most photos lose them all.
  const std::string count_start = "crosswalk: warning: ";
  ASSERT_EQ(last.rfind(count_start, 0), 0u) << err;
  const std::size_t failed = std::stoul(last.substr(count_start.size()));
  EXPECT_GT(failed, 8u * (photos - 4)) << err;
  EXPECT_NE(last.find(" output files could not be written ("), std::string::npos) << last;
  EXPECT_NE(last.find(std::strerror(ENOSPC)), std::string::npos) << last;
}

}  // namespace
}  // namespace cw::e2e
