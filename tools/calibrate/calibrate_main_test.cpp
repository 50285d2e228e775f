// Runs crosswalk_calibrate in a workspace of small synthetic photos, then crosswalk with the
// settings it recommends.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings_reader.h"
#include "tests/support/test_files.h"
#include "tools/calibrate/search.h"
#include "tools/calibrate/test_scenes.h"

namespace cw::calibrate {
namespace {

namespace fs = std::filesystem;
using ::cw::test_support::read_file;
using ::cw::test_support::write_file;
using test_support::make_scene;
using test_support::TestScene;

std::string bin(const char* program) {
  const char* dir = std::getenv("CROSSWALK_BIN_DIR");
  if (dir == nullptr) throw std::runtime_error("CROSSWALK_BIN_DIR is not set; run through ctest");
  return std::string(dir) + "/" + program;
}

// Settings that merge the stripes and leave coloured paint as it is.
const char* kPoorConfig = R"({"gamma": 1.0, "num_morpho_iter": 3, "s_thresh": 255,
  "dif_white_line": 0.2, "standard_white_width": 0.5, "width_ratio": 0.5,
  "standard_white": 0.5, "save_json": false, "save_image": false})";

class Workspace {
 public:
  explicit Workspace(const std::string& tag)
      : root_(fs::temp_directory_path() /
              ("cw_calibrate_" + tag + "_" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    for (const char* d : {"input/crosswalk", "input/template", "output", "run"}) {
      fs::create_directories(root_ / d);
    }
  }
  ~Workspace() {
    if (std::getenv("CW_KEEP_WORKSPACE") == nullptr) fs::remove_all(root_);
  }

  const fs::path& root() const { return root_; }

  void add_photo(const std::string& name, const TestScene& s) {
    const std::vector<int> q{cv::IMWRITE_JPEG_QUALITY, 100};
    cv::imwrite((root_ / "input/crosswalk" / (name + ".JPG")).string(), s.photo, q);
    cv::imwrite((root_ / "input/template" / (name + "_t.JPG")).string(), s.templ, q);
  }

  // Runs a program in run/ and returns its exit status; its output goes to files.
  int run(const std::string& command) const {
    const std::string cmd = "cd '" + (root_ / "run").string() + "' && " + command + " >'" +
                            (root_ / "stdout.txt").string() + "' 2>'" +
                            (root_ / "stderr.txt").string() + "'";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string stdout_text() const { return read_file(root_ / "stdout.txt"); }
  std::string stderr_text() const { return read_file(root_ / "stderr.txt"); }

 private:
  fs::path root_;
};

// The rows of a per-photo table of the report: name -> {seen, count, rate}.
struct ReportedRow {
  int seen = 0;
  std::string count;
  std::string rate;
};
std::map<std::string, ReportedRow> table(const std::string& report, const std::string& title) {
  std::map<std::string, ReportedRow> rows;
  std::istringstream in(report.substr(report.find(title)));
  std::string line;
  while (std::getline(in, line) && line.rfind("  name ", 0) != 0) {
  }
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream f(line);
    std::string name, stripes, wear;
    ReportedRow r;
    f >> name >> stripes >> wear >> r.seen >> r.count >> r.rate;
    rows[name] = r;
  }
  return rows;
}

// The results file's lines: name -> {count, rate} as printed, "ERROR" for an error line.
std::map<std::string, std::pair<std::string, std::string>> results(const std::string& text) {
  std::map<std::string, std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  std::string line;
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  const std::string count_label = " => 横断歩道本数:";
  const std::string rate_label = "本　摩耗率:";
  while (std::getline(in, line)) {
    const std::size_t a = line.find(count_label);
    const std::size_t b = line.find(rate_label);
    const std::string name = line.substr(0, a);
    const std::string count = trim(line.substr(a + count_label.size(), b - a - count_label.size()));
    std::string rate = line.substr(b + rate_label.size());
    if (!rate.empty() && rate.back() == '%') rate.pop_back();
    out[name] = {count, trim(rate)};
  }
  return out;
}

TEST(CalibrateProgram, ImprovesPoorSettingsAndReportsWhatCrosswalkThenPrints) {
  Workspace ws("improve");
  std::string labels = "name,stripes,wear\n";
  for (int i = 0; i < 8; ++i) {
    const int stripes = 3 + i % 4;
    const std::string name = "road_" + std::to_string(i);
    ws.add_photo(name, make_scene(stripes, i % 2 == 0, i % 3 == 0, 3 * i));
    labels += name + "," + std::to_string(stripes) + "," + (i % 3 == 0 ? "15" : "") + "\n";
  }
  labels += "road_9,5,\n";     // no such photo
  labels += "road_1,many,\n";  // malformed
  write_file(ws.root() / "input/labels.csv", labels);
  write_file(ws.root() / "input/config.json", kPoorConfig);

  ASSERT_EQ(ws.run(bin("crosswalk_calibrate") + " --small-grid --threads 3"), 0)
      << ws.stderr_text();
  const std::string err = ws.stderr_text();
  EXPECT_NE(err.find("../input/labels.csv:10: no photo is named \"road_9\""), std::string::npos)
      << err;
  EXPECT_NE(err.find("../input/labels.csv:11: stripes must be"), std::string::npos) << err;
  EXPECT_NE(ws.stdout_text().find("\n[calibration]\ncross-validated: stripes agree on 8 of 8 "
                                  "labelled photos under settings chosen without them (current "
                                  "settings: 0; margin 2)\nfitted: the searched settings agree "
                                  "on 8 of the 8 photos they were chosen on\nrecommended: Change "
                                  "to the searched settings: "),
            std::string::npos)
      << ws.stdout_text();

  // Nothing but the two calibration files is written.
  std::vector<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(ws.root() / "output")) {
    written.push_back(fs::relative(e.path(), ws.root() / "output").string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"calibration", "calibration/config.json",
                                               "calibration/report.txt"}));

  const std::string config = read_file(ws.root() / "output/calibration/config.json");
  const Settings rec = app::parse_settings(config, "config.json");
  EXPECT_EQ(rec.num_morpho_iter, 1);
  EXPECT_LT(rec.s_thresh, 255.0);
  EXPECT_FALSE(rec.save_image);

  const std::string report = read_file(ws.root() / "output/calibration/report.txt");
  EXPECT_NE(report.find("line 10: no photo is named \"road_9\""), std::string::npos) << report;
  const auto reported = table(report, "Per photo under the recommended settings");
  const auto before = table(report, "Per photo under the current settings");
  ASSERT_EQ(reported.size(), 8u) << report;
  ASSERT_EQ(before.size(), 8u) << report;

  // crosswalk with the recommended settings prints exactly what the report says it measured.
  fs::copy_file(ws.root() / "output/calibration/config.json", ws.root() / "input/config.json",
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(ws.run(bin("crosswalk")), 0) << ws.stderr_text();
  const auto printed = results(read_file(ws.root() / "output/results.txt"));
  ASSERT_EQ(printed.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const std::string name = "road_" + std::to_string(i);
    ASSERT_TRUE(reported.count(name)) << name;
    const ReportedRow& r = reported.at(name);
    EXPECT_EQ(r.seen, 3 + i % 4) << name;
    EXPECT_EQ(printed.at(name).first, r.count) << name;
    EXPECT_EQ(printed.at(name).second, r.rate) << name;
    EXPECT_EQ(std::stoi(r.count), 3 + i % 4 + 1) << name;  // gaps as wide as the stripes
    EXPECT_EQ(before.at(name).count, "ERROR") << name;     // the poor closing merged them
  }

  // And so does it with the settings the calibration started from.
  write_file(ws.root() / "input/config.json", kPoorConfig);
  ASSERT_EQ(ws.run(bin("crosswalk")), 0) << ws.stderr_text();
  for (const auto& [name, p] : results(read_file(ws.root() / "output/results.txt"))) {
    EXPECT_EQ(p.first, before.at(name).count) << name;
    EXPECT_EQ(p.second, before.at(name).rate) << name;
  }
}

TEST(CalibrateProgram, KeepsTheCurrentSettingsWhenCrossValidationDoesNotSupportAChange) {
  // Settings that fit these scenes. With five labels nothing is cross-validated; with eight
  // that are off by one to three stripes, up or down, no setting explains them. Either way the
  // settings file repeats the current settings, and the report and console say why.
  const char* good = R"({"gamma": 1.0, "num_morpho_iter": 1, "s_thresh": 60,
  "dif_white_line": 0.2, "standard_white_width": 0.5, "width_ratio": 0.5,
  "standard_white": 0.5, "save_json": true, "save_image": false})";
  struct Case {
    const char* what;
    std::vector<int> off;  // label minus painted stripes, per photo
    const char* why;
  };
  const Case cases[] = {
      {"five labels",
       {0, 0, 0, 0, 0},
       "Keep the current settings: with 5 photos labelled there is no cross-validation, so no "
       "change can be checked; label at least 3 more (8 in all)."},
      // The yellow box on even photos adds one stripe without colour suppression: never +1
      // there.
      {"labels nothing explains", {2, -2, -2, 2, 3, -3, -1, 1}, "Keep the current settings: "},
  };
  for (const Case& c : cases) {
    Workspace ws("keep");
    std::string labels = "name,stripes,wear\n";
    for (std::size_t i = 0; i < c.off.size(); ++i) {
      const int stripes = 3 + static_cast<int>(3 * i % 4);
      const std::string name = "road_" + std::to_string(i);
      ws.add_photo(name, make_scene(stripes, i % 2 == 0, false, 2 * static_cast<int>(i)));
      labels += name + "," + std::to_string(stripes + c.off[i]) + ",\n";
    }
    write_file(ws.root() / "input/labels.csv", labels);
    write_file(ws.root() / "input/config.json", good);
    ASSERT_EQ(ws.run(bin("crosswalk_calibrate") + " --small-grid --threads 2"), 0)
        << c.what << ": " << ws.stderr_text();
    const Settings written =
        app::parse_settings(read_file(ws.root() / "output/calibration/config.json"), "config.json");
    EXPECT_TRUE(candidate_of(written) == candidate_of(app::parse_settings(good, "good"))) << c.what;
    EXPECT_TRUE(written.save_json) << c.what;
    const std::string report = read_file(ws.root() / "output/calibration/report.txt");
    std::string flat = report;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    EXPECT_NE(flat.find(std::string("Recommendation: ") + c.why), std::string::npos)
        << c.what << "\n"
        << report;
    EXPECT_NE(ws.stdout_text().find(std::string("recommended: ") + c.why), std::string::npos)
        << c.what << "\n"
        << ws.stdout_text();
    EXPECT_EQ(report.find("(changed)"), std::string::npos) << c.what;
  }
}

TEST(CalibrateProgram, InputsThatCannotStartACalibration) {
  struct Case {
    const char* what;
    const char* labels;  // nullptr: no labels file
    const char* config;  // nullptr: no settings file
    bool output;         // ../output/ exists
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"no labels file", nullptr, kPoorConfig, true, 2, "../input/labels.csv: cannot open"},
      {"no header", "road_0,3,\n", kPoorConfig, true, 2, "line 1: the header must be"},
      {"no label names a photo", "name,stripes,wear\nelsewhere,3,\n", kPoorConfig, true, 2,
       "no labelled photo"},
      {"no settings", "name,stripes,wear\nroad_0,3,\n", nullptr, true, 2, "../input/config.json"},
      {"bad settings", "name,stripes,wear\nroad_0,3,\n", "{\"gamma\": 1}", true, 2,
       "num_morpho_iter"},
      {"no output folder", "name,stripes,wear\nroad_0,3,\n", kPoorConfig, false, 1, "../output/"},
  };
  for (const Case& c : cases) {
    Workspace ws("bad");
    ws.add_photo("road_0", make_scene(3, false, false));
    if (c.labels) write_file(ws.root() / "input/labels.csv", c.labels);
    if (c.config) write_file(ws.root() / "input/config.json", c.config);
    if (!c.output) fs::remove_all(ws.root() / "output");
    EXPECT_EQ(ws.run(bin("crosswalk_calibrate") + " --small-grid"), c.status) << c.what;
    EXPECT_NE(ws.stderr_text().find(c.message), std::string::npos)
        << c.what << ": " << ws.stderr_text();
    EXPECT_EQ(ws.stdout_text(), "") << c.what;
    if (c.output) {
      EXPECT_TRUE(fs::is_empty(ws.root() / "output")) << c.what;
    }
  }
}

TEST(CalibrateProgram, AnOutputThatCannotBeWrittenStopsWithStatusOneAndLeavesNoPart) {
  Workspace ws("blocked");
  ws.add_photo("road_0", make_scene(3, false, false));
  write_file(ws.root() / "input/labels.csv", "name,stripes,wear\nroad_0,3,\n");
  write_file(ws.root() / "input/config.json", kPoorConfig);
  // A folder where the recommended settings belong.
  fs::create_directories(ws.root() / "output/calibration/config.json");
  EXPECT_EQ(ws.run(bin("crosswalk_calibrate") + " --small-grid"), 1);
  EXPECT_NE(ws.stderr_text().find("cannot write ../output/calibration/config.json: "),
            std::string::npos)
      << ws.stderr_text();
  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::directory_iterator(ws.root() / "output/calibration")) {
    left.push_back(e.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"config.json"}) << "a temporary file stayed";
}

}  // namespace
}  // namespace cw::calibrate
