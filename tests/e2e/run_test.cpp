// The crosswalk program run end to end on synthetic photos whose outcome is worked out by hand.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace cw::e2e {
namespace {

// The expected results of a scene, worked out from the counting and wear rules.
//
// Count: along the axis every bar gives one white run as wide as the bar. The crossing runs
// from the first bar's left edge to the last bar's right edge, `span` = bars x width +
// (bars - 1) x gap, and the count is ceil(span / (2 x width)) + 1. The crop is stretched in
// width by one factor, so the quotient does not depend on it; every scene keeps the quotient
// well away from a whole number, so a pixel more or less after the JPEG round trip and the
// stretch cannot change the count.
//
// Wear, for bars that run the full height: the band covers rows 0 to H - 1, the box counts rows
// 0 to H - 2, i.e. H - 1 rows, so the white count is (sum of widths) x (H - 1) while the
// expected area is (mean width) x (H - 1) x (count - 1). With count - 1 equal to the number of
// bars (and 4 bars, so that the mean is exact) both are equal: the double 0.0. With fewer
// (count - 1) than bars the white count is larger: the integer 0. With 2 bars and a count of 4
// the white count is 2/3 of the area: (1 - 2/3) x 100 = 33.33.
//
// Window: the template is found where it was cut out; the box is widened by W / 4 = 120 at the
// sides and H / 100 = 3 at the top and bottom, and cut at the border (W - 1, H - 1).
struct SceneCase {
  const char* name;
  BarScene scene;
  int count;
  const char* rate;
  int window[4];  // x_min, y_min, x_max, y_max
};

BarScene equal_bars() { return BarScene{}; }

BarScene narrow_gaps() {
  BarScene s;
  s.gap = 10;
  s.templ = {136, 0, 160, 0};
  return s;
}

BarScene two_bars() {
  BarScene s;
  s.bars = 2;
  s.gap = 84;
  s.templ = {136, 0, 152, 0};
  return s;
}

const SceneCase kScenes[] = {
    // span 196: 196 / 56 = 3.5 -> 4 -> count 5; 4 bars = count - 1 -> 0.0.
    {"equal", equal_bars(), 5, "0.0", {16, 0, 464, 359}},
    // span 142: 142 / 56 = 2.54 -> 3 -> count 4; 4 bars > count - 1 -> integer 0.
    {"narrow", narrow_gaps(), 4, "0", {16, 0, 416, 359}},
    // span 140: 140 / 56 = 2.5 -> 3 -> count 4; 2 bars of count - 1 = 3 -> 33.33.
    {"two", two_bars(), 4, "33.33", {16, 0, 408, 359}},
    // span 208: 208 / 64 = 3.25 -> 4 -> count 5. 5 bars of height h against an expected area
    // of 4 x (h + 1): white exceeds it -> integer 0. Window 128 - 120, 104 - 3, 352 + 120,
    // 256 + 3.
    {"boxed", boxed_bars(), 5, "0", {8, 101, 472, 259}},
};

std::string corner_file_of(const SceneCase& c) {
  return corner_file(c.window[0], c.window[1], c.window[2], c.window[3]);
}

void add_scene(const Workspace& ws, const SceneCase& c) {
  ws.write_photo(std::string(c.name) + ".JPG", draw_scene(c.scene));
  ws.write_template(std::string("t_") + c.name + ".JPG", scene_template(c.scene));
}

fs::path stage_file(const Workspace& ws, const char* stage, const std::string& file) {
  return ws.output() / stage / file;
}

TEST(Run, EachSceneGivesItsWorkedOutLineAndCorners) {
  for (const SceneCase& c : kScenes) {
    SCOPED_TRACE(c.name);
    const Workspace ws;
    ws.write_config(scene_settings());
    add_scene(ws, c);

    const RunResult r = ws.run();
    ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
    EXPECT_TRUE(is_six_messages(r.out));
    EXPECT_EQ(read_file(ws.results()), success_line(c.name, c.count, c.rate));
    EXPECT_EQ(read_file(stage_file(ws, "json_detected(after)", std::string(c.name) + ".json")),
              corner_file_of(c));
  }
}

TEST(Run, NoPhotosGiveAnEmptyResultsFileAndNoStageFolder) {
  struct Case {
    const char* what;
    bool remove_photo_folder;
  };
  const Case cases[] = {{"empty photo folder", false}, {"no photo folder", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Workspace ws;
    Settings s = scene_settings();
    s.save_image = true;
    ws.write_config(s);
    add_scene(ws, kScenes[0]);
    fs::remove_all(ws.photos());
    if (!c.remove_photo_folder) fs::create_directories(ws.photos());

    const RunResult r = ws.run();
    ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
    EXPECT_TRUE(is_six_messages(r.out));
    EXPECT_EQ(ws.output_entries(), (std::vector<std::string>{"details.jsonl", "results.txt"}));
    EXPECT_EQ(read_file(ws.results()), "");
    EXPECT_EQ(read_file(ws.output() / "details.jsonl"), "");
  }
}

TEST(Run, StageFoldersFollowTheTwoSaveSettings) {
  const std::vector<std::string> images = {
      "img_PCA/", "img_detected(after)/", "img_detected/", "img_gray/",
      "img_hsv/", "img_transformed/",     "img_width/"};
  struct Case {
    bool save_image;
    bool save_json;
  };
  const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "save_image " << c.save_image << ", save_json " << c.save_json);
    const Workspace ws;
    Settings s = scene_settings();
    s.save_image = c.save_image;
    s.save_json = c.save_json;
    ws.write_config(s);
    add_scene(ws, kScenes[0]);

    const RunResult r = ws.run();
    ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
    EXPECT_TRUE(is_six_messages(r.out));
    // The measurement does not depend on what is saved.
    EXPECT_EQ(read_file(ws.results()), success_line("equal", 5, "0.0"));

    std::vector<std::string> expected = {"details.jsonl", "results.txt"};
    if (c.save_image) expected.insert(expected.end(), images.begin(), images.end());
    if (c.save_json) expected.push_back("json_detected(after)/");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ws.output_entries(), expected);

    for (const std::string& folder : expected) {
      if (folder.back() != '/') continue;
      const std::string stage = folder.substr(0, folder.size() - 1);
      const bool json = stage == "json_detected(after)";
      const fs::path file = stage_file(ws, stage.c_str(), json ? "equal.json" : "equal.jpg");
      EXPECT_TRUE(fs::is_regular_file(file)) << file;
      if (json) continue;
      // Every diagnostic image has the photo's size.
      const cv::Mat image = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
      EXPECT_EQ(image.size(), cv::Size(480, 360)) << file;
    }
  }
}

TEST(Run, OneLinePerPhotoInListingOrderAndSecondRunStartsAfresh) {
  const Workspace ws;
  ws.write_config(scene_settings());
  for (const SceneCase& c : kScenes) add_scene(ws, c);
  // Photos the measurement cannot handle: no crossing, and nothing at all.
  ws.write_photo("asphalt.JPG", asphalt({480, 360}, 7));
  ws.write_photo("black.JPG", uniform({480, 360}, 0));
  // Results in name order must not pass for results in listing order: black photos (ERROR
  // lines) are added, each named to sort before the last, until the folder lists its files in
  // an order other than their names'. A file system that keeps name order whatever is added
  // cannot tell the two apart.
  const auto in_name_order = [](std::vector<std::string> names) {
    return std::is_sorted(names.begin(), names.end());
  };
  int extra = 0;
  for (; in_name_order(ws.listed_photos()) && extra < 40; ++extra) {
    ws.write_photo("0_extra_" + std::to_string(99 - extra) + ".JPG", uniform({480, 360}, 0));
  }
  const std::vector<std::string> listed_first = ws.listed_photos();
  ASSERT_FALSE(in_name_order(listed_first))
      << "this file system lists the photo folder in name order even after " << extra
      << " files were added out of that order, so the test cannot tell listing order from name "
         "order here";

  auto expected_line = [](const std::string& file) {
    const std::string base = base_name_of(file);
    for (const SceneCase& c : kScenes) {
      if (base == c.name) return success_line(base, c.count, c.rate);
    }
    return error_line(base);
  };
  auto expected_results = [&](const std::vector<std::string>& listed) {
    std::string text;
    for (const std::string& file : listed) text += expected_line(file);
    return text;
  };

  const RunResult first = ws.run();
  ASSERT_TRUE(first.exited && first.exit_code == 0) << first.describe();
  EXPECT_TRUE(is_six_messages(first.out));
  EXPECT_EQ(read_file(ws.results()), expected_results(listed_first));
  // An error outcome still has a window, so its corner file is written.
  EXPECT_TRUE(fs::is_regular_file(stage_file(ws, "json_detected(after)", "black.json")));

  // The second run empties the results file first: one line per photo, not two. A photo that
  // has gone keeps its earlier files but loses its line.
  fs::remove(ws.photos() / "two.JPG");
  const RunResult second = ws.run();
  ASSERT_TRUE(second.exited && second.exit_code == 0) << second.describe();
  EXPECT_TRUE(is_six_messages(second.out));
  const std::vector<std::string> listed = ws.listed_photos();
  ASSERT_EQ(listed.size(), listed_first.size() - 1);
  EXPECT_EQ(read_file(ws.results()), expected_results(listed));
  EXPECT_EQ(read_file(stage_file(ws, "json_detected(after)", "two.json")),
            corner_file_of(kScenes[2]));
}

}  // namespace
}  // namespace cw::e2e
