#include "tools/generate/workspace.h"

#include <algorithm>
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

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           (std::string("cw_generate_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(read(p));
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
    out[rel] = e.is_regular_file() ? read(e.path()) : "<folder>";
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
  const auto j = nlohmann::json::parse(read(dir_ / "ws" / "input" / "config.json"));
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

TEST_F(WorkspaceTest, RefusesAFolderThatIsNotAGeneratedWorkspace) {
  const fs::path root = dir_ / "mine";
  fs::create_directories(root);
  std::ofstream(root / "notes.txt") << "keep me";
  EXPECT_THROW(write_workspace(root.string(), 1, 1), std::runtime_error);
  EXPECT_EQ(names_in(root), (std::set<std::string>{"notes.txt"}));

  const fs::path file = dir_ / "plain_file";
  std::ofstream(file) << "x";
  EXPECT_THROW(write_workspace(file.string(), 1, 1), std::runtime_error);
  EXPECT_EQ(read(file), "x");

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
  EXPECT_EQ(read(root / "notes.txt"), "mine");

  // An existing empty folder is fine too.
  fs::create_directories(dir_ / "empty");
  EXPECT_NO_THROW(write_workspace((dir_ / "empty").string(), 14, 1));
}

}  // namespace
}  // namespace cw::tools
