#include "tools/generate/workspace.h"
#include "common/numeric.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

namespace cw::tools {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

class WorkspaceTest : public test_support::TempFolderTest {
 protected:
  WorkspaceTest() : TempFolderTest("cw_generate_") {}
};

std::vector<std::string> lines(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(read_file(p));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string field; std::getline(in, field, ',');) out.push_back(field);
  return out;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Every file of a tree by relative path, with its content.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    out[rel] = e.is_regular_file() ? read_file(e.path()) : "<folder>";
  }
  return out;
}

TEST_F(WorkspaceTest, WritesTheCompleteTree) {
  const fs::path root = dir_ / "ws";
  std::vector<std::string> seen;
  const WorkspaceReport report =
      write_workspace(root.string(), 7, 4, [&](const std::string& p) { seen.push_back(p); });
  EXPECT_EQ(seen, report.files);
  for (const std::string& f : report.files) EXPECT_TRUE(fs::is_regular_file(f)) << f;

  EXPECT_EQ(names_in(root),
            (std::set<std::string>{"input", "output", "run", "truth.csv", kWorkspaceMarker}));
  EXPECT_EQ(names_in(root / "input"),
            (std::set<std::string>{"config.json", "crosswalk", "template", "labels.csv"}));
  EXPECT_TRUE(fs::is_empty(root / "output"));
  EXPECT_TRUE(fs::is_empty(root / "run"));
  EXPECT_EQ(
      names_in(root / "input" / "crosswalk"),
      (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"}));
  ASSERT_EQ(names_in(root / "input" / "template").size(),
            static_cast<std::size_t>(kWorkspaceTemplates));

  // Photos decode to the sizes reported; templates fit inside every photo.
  ASSERT_EQ(report.photos.size(), 4u);
  for (const WorkspacePhoto& p : report.photos) {
    const cv::Mat img =
        cv::imread((root / "input" / "crosswalk" / (p.truth.name + ".JPG")).string());
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(img.size(), p.size);
  }
  for (const std::string& name : names_in(root / "input" / "template")) {
    EXPECT_EQ(name.substr(name.size() - 4), ".JPG");
    const cv::Mat t = cv::imread((root / "input" / "template" / name).string());
    ASSERT_FALSE(t.empty());
    for (const WorkspacePhoto& p : report.photos) {
      EXPECT_LE(t.cols, p.size.width) << name;
      EXPECT_LE(t.rows, p.size.height) << name;
    }
  }
}

TEST_F(WorkspaceTest, SettingsHoldTheNineKeysWithTheirTypes) {
  write_workspace((dir_ / "ws").string(), 8, 1);
  const auto j = nlohmann::json::parse(read_file(dir_ / "ws" / "input" / "config.json"));
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j.size(), 9u);
  for (const char* key : {"gamma", "s_thresh", "dif_white_line", "standard_white_width",
                          "width_ratio", "standard_white"}) {
    ASSERT_TRUE(j.contains(key)) << key;
    EXPECT_TRUE(j[key].is_number()) << key;
  }
  EXPECT_GT(j["gamma"].get<double>(), 0.0);
  EXPECT_LT(j["width_ratio"].get<double>(), 1.0);
  ASSERT_TRUE(j.contains("num_morpho_iter"));
  EXPECT_TRUE(j["num_morpho_iter"].is_number_integer());
  for (const char* key : {"save_json", "save_image"}) {
    ASSERT_TRUE(j.contains(key)) << key;
    EXPECT_TRUE(j[key].is_boolean()) << key;
  }
}

TEST_F(WorkspaceTest, TruthAndLabelsAgreeWithTheReport) {
  const WorkspaceReport report = write_workspace((dir_ / "ws").string(), 9, 12);
  const std::vector<std::string> truth = lines(dir_ / "ws" / "truth.csv");
  const std::vector<std::string> labels = lines(dir_ / "ws" / "input" / "labels.csv");
  ASSERT_EQ(truth.size(), 13u);
  ASSERT_EQ(labels.size(), 13u);
  EXPECT_EQ(truth[0], "name,stripes,stripe_width_px,band_height_px,worn_fraction");
  EXPECT_EQ(labels[0], "name,stripes,wear");
  std::set<int> stripes;
  std::set<std::pair<int, int>> sizes;
  int fresh = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    const std::vector<std::string> t = split(truth[i + 1]);
    const std::vector<std::string> l = split(labels[i + 1]);
    const SceneTruth& r = report.photos[i].truth;
    ASSERT_EQ(t.size(), 5u);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(t[0], r.name);
    EXPECT_EQ(l[0], r.name);
    EXPECT_EQ(std::stoi(t[1]), r.stripes);
    EXPECT_EQ(std::stoi(l[1]), r.stripes);
    EXPECT_NEAR(std::stod(t[2]), r.stripe_width_px, 0.005);
    EXPECT_NEAR(std::stod(t[3]), r.band_height_px, 0.005);
    EXPECT_NEAR(std::stod(t[4]), r.worn_fraction, 0.00005);
    EXPECT_NEAR(std::stod(l[2]), r.worn_fraction * 100.0, 0.05);
    EXPECT_GE(r.stripes, 3);
    EXPECT_LE(r.stripes, 12);
    EXPECT_GE(r.worn_fraction, 0.0);
    EXPECT_LE(r.worn_fraction, 0.52);
    stripes.insert(r.stripes);
    sizes.insert({report.photos[i].size.width, report.photos[i].size.height});
    fresh += r.worn_fraction == 0.0 ? 1 : 0;
  }
  // A dozen photos cover every stripe count, every typical size, and fresh paint.
  EXPECT_EQ(stripes.size(), 10u);
  EXPECT_EQ(sizes.size(), typical_photo_sizes().size());
  EXPECT_EQ(fresh, 1);
}

TEST_F(WorkspaceTest, SameSeedGivesIdenticalFiles) {
  write_workspace((dir_ / "a").string(), 10, 3);
  write_workspace((dir_ / "b").string(), 10, 3);
  write_workspace((dir_ / "c").string(), 11, 3);
  const auto a = tree(dir_ / "a");
  EXPECT_EQ(a, tree(dir_ / "b"));
  const auto c = tree(dir_ / "c");
  EXPECT_NE(a.at("input/crosswalk/IMG_0001.JPG"), c.at("input/crosswalk/IMG_0001.JPG"));
  EXPECT_NE(a.at("truth.csv"), c.at("truth.csv"));
}

// The photos as OpenCV decodes them, by file name.
std::map<std::string, cv::Mat> decoded(const fs::path& folder) {
  std::map<std::string, cv::Mat> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    out[e.path().filename().string()] = cv::imread(e.path().string());
  }
  return out;
}

bool same_time(const ClockTime& a, const ClockTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST_F(WorkspaceTest, DefaultOptionsGiveThePlainSurvey) {
  write_workspace((dir_ / "a").string(), 10, 2);
  write_workspace((dir_ / "b").string(), 10, 2, WorkspaceOptions());
  EXPECT_EQ(tree(dir_ / "a"), tree(dir_ / "b"));
  WorkspaceOptions bad;
  bad.later_survey_days = 3651;
  EXPECT_THROW(write_workspace((dir_ / "c").string(), 10, 1, bad), std::invalid_argument);
  bad.later_survey_days = 0;
  bad.clutter_percent = 101;
  EXPECT_THROW(write_workspace((dir_ / "c").string(), 10, 1, bad), std::invalid_argument);
}

TEST_F(WorkspaceTest, EachPhotoCarriesItsFixAlongTheRoute) {
  const WorkspaceReport report = write_workspace((dir_ / "ws").string(), 21, 4);
  const std::vector<SurveyFix> route = survey_route(21, 4);
  ASSERT_EQ(report.photos.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(report.photos[i].fix.latitude, route[i].latitude);
    EXPECT_EQ(report.photos[i].fix.longitude, route[i].longitude);
    const std::string bytes =
        read_file(dir_ / "ws" / "input" / "crosswalk" / (report.photos[i].truth.name + ".JPG"));
    // The Exif block comes right after the start-of-image marker.
    EXPECT_EQ(bytes.substr(0, 4), "\xFF\xD8\xFF\xE1");
    EXPECT_EQ(bytes.substr(6, 6), std::string("Exif\0\0", 6));
  }
}

TEST_F(WorkspaceTest, ALaterSurveyShowsTheSameCrossingsWornFurther) {
  WorkspaceOptions later;
  later.later_survey_days = 365;
  const WorkspaceReport first = write_workspace((dir_ / "first").string(), 5, 6);
  const WorkspaceReport again = write_workspace((dir_ / "later").string(), 5, 6, later);
  ASSERT_EQ(again.photos.size(), first.photos.size());
  for (std::size_t i = 0; i < first.photos.size(); ++i) {
    SCOPED_TRACE(first.photos[i].truth.name);
    const SceneTruth& a = first.photos[i].truth;
    const SceneTruth& b = again.photos[i].truth;
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.stripes, a.stripes);
    EXPECT_EQ(b.stripe_width_px, a.stripe_width_px);
    EXPECT_EQ(b.band_height_px, a.band_height_px);
    EXPECT_EQ(again.photos[i].size, first.photos[i].size);
    EXPECT_EQ(again.photos[i].crossing_box, first.photos[i].crossing_box);
    // A year wears 10 to 40 points off, as far as the renderer's limit of 90 %.
    EXPECT_GT(b.worn_fraction, a.worn_fraction + 0.05);
    EXPECT_LE(b.worn_fraction, 0.9);
    // The same place a few metres off, 365 days later on both clocks.
    const SurveyFix& f = first.photos[i].fix;
    const SurveyFix& g = again.photos[i].fix;
    const double north = (g.latitude - f.latitude) * 111320.0;
    const double east = (g.longitude - f.longitude) * 111320.0 * std::cos(f.latitude * kPi / 180.0);
    const double moved = std::sqrt(north * north + east * east);
    EXPECT_GE(moved, 1.0 - 1e-6);
    EXPECT_LE(moved, 5.0 + 1e-6);
    EXPECT_TRUE(same_time(g.utc, add_seconds(f.utc, 365 * 86400)));
    EXPECT_TRUE(same_time(g.local, add_seconds(f.local, 365 * 86400)));
  }
  // The templates belong to the crossings, not to the survey.
  EXPECT_EQ(tree(dir_ / "first" / "input" / "template"),
            tree(dir_ / "later" / "input" / "template"));
  EXPECT_EQ(read_file(dir_ / "first" / "input" / "config.json"),
            read_file(dir_ / "later" / "input" / "config.json"));
}

TEST_F(WorkspaceTest, ChippingsAreOptInAndChangeOnlyTheirOwnPhotos) {
  WorkspaceOptions some;
  some.clutter_percent = 50;
  const WorkspaceReport plain = write_workspace((dir_ / "plain").string(), 8, 8);
  const WorkspaceReport strewn = write_workspace((dir_ / "strewn").string(), 8, 8, some);
  const auto a = decoded(dir_ / "plain" / "input" / "crosswalk");
  const auto b = decoded(dir_ / "strewn" / "input" / "crosswalk");
  int with = 0;
  for (std::size_t i = 0; i < plain.photos.size(); ++i) {
    const std::string file = plain.photos[i].truth.name + ".JPG";
    SCOPED_TRACE(file);
    EXPECT_FALSE(plain.photos[i].clutter);
    EXPECT_EQ(same_pixels(a.at(file), b.at(file)), !strewn.photos[i].clutter);
    with += strewn.photos[i].clutter ? 1 : 0;
  }
  EXPECT_GT(with, 0);
  EXPECT_LT(with, 8);
  // Chippings lie on the road, not on the paint: the truth stays that of the plain survey.
  EXPECT_EQ(read_file(dir_ / "plain" / "truth.csv"), read_file(dir_ / "strewn" / "truth.csv"));
  EXPECT_EQ(tree(dir_ / "plain" / "input" / "template"),
            tree(dir_ / "strewn" / "input" / "template"));
}

TEST_F(WorkspaceTest, HardPhotosReplaceSomePhotosAndKeepTheRest) {
  WorkspaceOptions some;
  some.hard_percent = 50;
  const WorkspaceReport plain = write_workspace((dir_ / "plain").string(), 4, 4);
  const WorkspaceReport hard = write_workspace((dir_ / "hard").string(), 4, 4, some);
  const auto a = decoded(dir_ / "plain" / "input" / "crosswalk");
  const auto b = decoded(dir_ / "hard" / "input" / "crosswalk");
  const std::vector<std::string> plain_truth = lines(dir_ / "plain" / "truth.csv");
  const std::vector<std::string> hard_truth = lines(dir_ / "hard" / "truth.csv");
  ASSERT_EQ(hard_truth.size(), 5u);
  EXPECT_EQ(hard_truth[0], plain_truth[0] + ",kind,stripes_in_photo,stripes_partly_in_photo");
  int kinds = 0;
  for (std::size_t i = 0; i < plain.photos.size(); ++i) {
    const WorkspacePhoto& photo = hard.photos[i];
    const std::string file = photo.truth.name + ".JPG";
    SCOPED_TRACE(file);
    const std::vector<std::string> row = split(hard_truth[i + 1]);
    ASSERT_EQ(row.size(), 8u);
    EXPECT_EQ(row[5], photo.kind ? hard_kind_name(*photo.kind) : "plain");
    EXPECT_EQ(std::stoi(row[6]), photo.truth.stripes_in_photo);
    EXPECT_LE(photo.truth.stripes_in_photo, photo.truth.stripes);
    EXPECT_EQ(std::stoi(row[7]), photo.truth.stripes_partly_in_photo);
    EXPECT_GE(photo.truth.stripes_partly_in_photo, photo.truth.stripes_in_photo);
    EXPECT_LE(photo.truth.stripes_partly_in_photo, photo.truth.stripes);
    if (photo.kind) {
      ++kinds;
      continue;
    }
    // A photo that shows no hard case is the plain survey's photo with the plain survey's truth.
    EXPECT_TRUE(same_pixels(a.at(file), b.at(file)));
    EXPECT_EQ(hard_truth[i + 1], plain_truth[i + 1] + ",plain," + row[1] + "," + row[1]);
  }
  EXPECT_GT(kinds, 0);
  EXPECT_LT(kinds, 4);
  // The templates are cut from the plain scenes, so the other photos are matched as before.
  EXPECT_EQ(tree(dir_ / "plain" / "input" / "template"),
            tree(dir_ / "hard" / "input" / "template"));

  WorkspaceOptions bad;
  bad.hard_percent = 101;
  EXPECT_THROW(write_workspace((dir_ / "bad").string(), 4, 1, bad), std::invalid_argument);
}

// Pavement views are drawn only when named; they keep the plain survey's templates, and their
// truth counts the bars partly in the photo beside those wholly in it.
TEST_F(WorkspaceTest, PavementViewsAreHardPhotosOfTheirOwn) {
  WorkspaceOptions pavement;
  pavement.hard_percent = 100;
  pavement.hard_kinds = {HardKind::kPavement};
  const WorkspaceReport report = write_workspace((dir_ / "pavement").string(), 9, 2, pavement);
  write_workspace((dir_ / "plain").string(), 9, 2);
  const std::vector<std::string> truth = lines(dir_ / "pavement" / "truth.csv");
  ASSERT_EQ(truth.size(), 3u);
  for (std::size_t i = 0; i < report.photos.size(); ++i) {
    const std::vector<std::string> row = split(truth[i + 1]);
    ASSERT_EQ(row.size(), 8u);
    EXPECT_EQ(row[5], "pavement");
    const int stripes = std::stoi(row[1]), whole = std::stoi(row[6]), partly = std::stoi(row[7]);
    EXPECT_LE(whole, partly);
    EXPECT_LE(partly, stripes);
    EXPECT_GE(partly, std::max(std::min(3, stripes), stripes - 2));
  }
  EXPECT_EQ(tree(dir_ / "plain" / "input" / "template"),
            tree(dir_ / "pavement" / "input" / "template"));
}

TEST_F(WorkspaceTest, RefusesAFolderThatIsNotAGeneratedWorkspace) {
  const fs::path root = dir_ / "mine";
  fs::create_directories(root);
  std::ofstream(root / "notes.txt") << "keep me";
  EXPECT_THROW(write_workspace(root.string(), 1, 1), std::runtime_error);
  EXPECT_EQ(names_in(root), (std::set<std::string>{"notes.txt"}));

  const fs::path file = dir_ / "plain_file";
  std::ofstream(file) << "x";
  EXPECT_THROW(write_workspace(file.string(), 1, 1), std::runtime_error);
  EXPECT_EQ(read_file(file), "x");

  EXPECT_THROW(write_workspace((dir_ / "ws").string(), 1, 0), std::invalid_argument);
  EXPECT_FALSE(fs::exists(dir_ / "ws"));
}

TEST_F(WorkspaceTest, ReplacesAPreviousGeneratedWorkspace) {
  const fs::path root = dir_ / "ws";
  write_workspace(root.string(), 12, 3);
  std::ofstream(root / "output" / "results.txt") << "old results\n";
  std::ofstream(root / "notes.txt") << "mine";
  write_workspace(root.string(), 13, 1);
  EXPECT_EQ(names_in(root / "input" / "crosswalk"), (std::set<std::string>{"IMG_0001.JPG"}));
  EXPECT_TRUE(fs::is_empty(root / "output"));
  EXPECT_EQ(lines(root / "truth.csv").size(), 2u);
  EXPECT_EQ(read_file(root / "notes.txt"), "mine");

  // A video drive generated there before leaves nothing behind either.
  fs::create_directories(root / "video");
  std::ofstream(root / "video" / "drive.avi") << "frames";
  std::ofstream(root / "video_truth.csv") << "frame,crossing\n";
  write_workspace(root.string(), 13, 1);
  EXPECT_FALSE(fs::exists(root / "video"));
  EXPECT_FALSE(fs::exists(root / "video_truth.csv"));

  // An existing empty folder is fine too.
  fs::create_directories(dir_ / "empty");
  EXPECT_NO_THROW(write_workspace((dir_ / "empty").string(), 14, 1));
}

}  // namespace
}  // namespace cw::tools
