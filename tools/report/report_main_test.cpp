// Runs the built crosswalk_report on small output trees made in a temporary folder.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/required_component.h"
#include "tests/support/test_files.h"
#include "tools/generate/gps_exif.h"
#include "tools/generate/survey_route.h"
#include "tools/report/csv_reader.h"
#include "tools/report/exif_test_jpeg.h"
#include "tools/report/pairing.h"
#include "tools/report/priority_test_layers.h"

namespace {

namespace fs = std::filesystem;

using cw::test_support::count_of;
using cw::test_support::read_file;
using cw::test_support::write_file;

struct RunOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A workspace laid out like a real one: <root>/input, <root>/output and the working folder
// <root>/run the programs are started in.
class Workspace {
 public:
  // With `empty`, the workspace folder is left for crosswalk_generate to create.
  explicit Workspace(bool empty = false) : folder_("cw_report_"), temp_(folder_.path()) {
    root_ = temp_ / "ws";
    if (empty) return;
    fs::create_directories(root_ / "input");
    fs::create_directories(root_ / "output");
    fs::create_directories(root_ / "run");
  }
  const fs::path& root() const { return root_; }
  fs::path output() const { return root_ / "output"; }

  // Starts a built program in the working folder; `args` are passed as they stand.
  RunOutcome run(const char* program, const std::string& args = "") const {
    // Before a workspace exists (crosswalk_generate is to write it) there is no run/ folder.
    std::error_code ec;
    const fs::path cwd = fs::is_directory(root_ / "run", ec) ? root_ / "run" : temp_;
    const char* bin = std::getenv("CROSSWALK_BIN_DIR");
    if (bin == nullptr) throw std::runtime_error("CROSSWALK_BIN_DIR is not set");
    const fs::path exe = fs::path(bin) / program;
    const std::string command = "cd '" + cwd.string() + "' && '" + exe.string() + "' " + args +
                                " >'" + (temp_ / "stdout.txt").string() + "' 2>'" +
                                (temp_ / "stderr.txt").string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    RunOutcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = read_file(temp_ / "stdout.txt");
    outcome.err = read_file(temp_ / "stderr.txt");
    return outcome;
  }
  bool generated = false;  // crosswalk_generate wrote the workspace
  bool ran = false;        // crosswalk ran in it
  RunOutcome run_report(const std::string& args = "") const {
    return run("crosswalk_report", args);
  }

 private:
  cw::test_support::TempFolder folder_;
  fs::path temp_;  // holds the workspace and the programs' captured output
  fs::path root_;
};

const char* const kCorners =
    "[\n    {\n        \"x\": 10,\n        \"y\": 20\n    },\n    {\n        \"x\": 600,\n"
    "        \"y\": 20\n    },\n    {\n        \"x\": 600,\n        \"y\": 400\n    },\n"
    "    {\n        \"x\": 10,\n        \"y\": 400\n    }\n]";

// A name that needs every kind of care: a leading dash, spaces, a quote, a comma, markup and
// non-ASCII characters.
const std::string kOddName = "-road 1, \"東\" <&>";

TEST(ReportProgram, WritesPageCsvAndThumbnailsForARun) {
  Workspace ws;
  write_file(ws.output() / "results.txt", kOddName + " => 横断歩道本数:  7本　摩耗率:  12.3%\n" +
                                              "plain => 横断歩道本数:ERROR本　摩耗率:ERROR \n" +
                                              "this line is damaged\n" +
                                              "zero => 横断歩道本数: 12本　摩耗率:     0%\n");
  write_file(ws.root() / "input" / "config.json", "{\"gamma\": 1.2, \"save_image\": true}");
  fs::create_directories(ws.output() / "json_detected(after)");
  write_file(ws.output() / "json_detected(after)" / (kOddName + ".json"), kCorners);
  fs::create_directories(ws.output() / "img_detected(after)");
  cv::Mat photo(480, 640, CV_8UC3, cv::Scalar(40, 80, 120));
  photo(cv::Rect(100, 100, 200, 50)).setTo(cv::Scalar(255, 255, 255));
  ASSERT_TRUE(
      cv::imwrite((ws.output() / "img_detected(after)" / (kOddName + ".jpg")).string(), photo));
  fs::create_directories(ws.output() / "img_gray");
  ASSERT_TRUE(cv::imwrite((ws.output() / "img_gray" / "plain.jpg").string(),
                          cv::Mat(30, 40, CV_8UC1, cv::Scalar(255))));

  const RunOutcome run = ws.run_report();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_of(run.out, "\n"), 1u) << run.out;
  EXPECT_NE(run.err.find("line 3"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("this line is damaged"), std::string::npos) << run.err;

  const fs::path report = ws.output() / "report";
  EXPECT_EQ(read_file(report / "results.csv"),
            "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max,latitude,longitude,taken,"
            "check,flag_count_high,flag_error,flag_zero_wear,flag_window_edge,flag_wear_apart,"
            "wear_class,second_count,second_confidence,second_wear_percent,flag_disagree,"
            "flag_window_misses,verified_stripes,verified_wear_percent,verified_by,checked_verdict,"
            "checked_stripes,checked_wear_class\r\n"
            // Without a details file nothing is verified: every result is to be checked.
            "\"-road 1, \"\"東\"\" <&>\",7,12.3,ok,10,20,600,400,,,,yes,,,,not available: "
            "photo height unknown,not available: fewer than 5 measured results,1,,,,"
            "not available: no details file,not available: no details file,,,,,,\r\n"
            "plain,,,error,,,,,,,,yes,,the run could not measure the photo (ERROR line),,"
            "not available: no corner file,,,,,,,not available: no details file,,,,,,\r\n"
            "this line is damaged,,,unreadable,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
            "zero,12,0,ok,,,,,,,,yes,,,wear printed as 0: more white found than the crossing can "
            "hold,not available: no corner file,not available: fewer than 5 measured results,1,,,,"
            "not available: no details file,not available: no details file,,,,,,\r\n");

  // The thumbnail is a scaled-down copy under the original's name, not the image itself.
  const cv::Mat thumb =
      cv::imread((report / "thumbs" / "img_detected(after)" / (kOddName + ".jpg")).string());
  ASSERT_FALSE(thumb.empty());
  EXPECT_EQ(thumb.cols, 320);
  EXPECT_EQ(thumb.rows, 240);

  const std::string page = read_file(report / "index.html");
  EXPECT_EQ(count_of(page, "<tr data-row=\""), 4u);
  const std::string encoded = "-road%201%2C%20%22%E6%9D%B1%22%20%3C%26%3E.jpg";
  EXPECT_NE(page.find("src=\"thumbs/img_detected%28after%29/" + encoded +
                      "\" width=\"320\" "
                      "height=\"240\""),
            std::string::npos);
  EXPECT_NE(page.find("no img_PCA image"), std::string::npos);
  EXPECT_NE(page.find("href=\"../img_gray/plain.jpg\""), std::string::npos);
  EXPECT_NE(page.find("<td>gamma</td><td>1.2</td>"), std::string::npos);
  EXPECT_NE(page.find("-road 1, &quot;東&quot; &lt;&amp;&gt;"), std::string::npos);
  EXPECT_NE(page.find("(10, 20)<br>to (600, 400)"), std::string::npos);
}

TEST(ReportProgram, MissingSettingsAreShownNotFatal) {
  Workspace ws;
  write_file(ws.output() / "results.txt", "a => 横断歩道本数:  3本　摩耗率:  40.0%\n");
  const RunOutcome run = ws.run_report();
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = read_file(ws.output() / "report" / "index.html");
  EXPECT_NE(page.find("../input/config.json not found"), std::string::npos);
  EXPECT_NE(page.find("no img_detected(after) image"), std::string::npos);
}

TEST(ReportProgram, FailsWithoutResultsOrWhenTheReportCannotBeWritten) {
  {
    Workspace ws;
    const RunOutcome run = ws.run_report();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("results.txt"), std::string::npos);
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(fs::exists(ws.output() / "report"));
  }
  {
    Workspace ws;
    write_file(ws.output() / "results.txt", "a => 横断歩道本数:  3本　摩耗率:  40.0%\n");
    write_file(ws.output() / "report", "a file where the folder should be");
    const RunOutcome run = ws.run_report();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("report"), std::string::npos);
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace

namespace {

const char* const kTwoLines =
    "a => 横断歩道本数:  3本　摩耗率:  40.0%\n"
    "b => 横断歩道本数:  5本　摩耗率:  10.0%\n";

TEST(ReportProgram, UsageErrorsExitWithTwoAndWriteNothing) {
  for (const char* args : {"--bogus", "--compare", "--radius 5", "--compare x.csv --radius 0",
                           "--compare x.csv --radius -3", "--compare x.csv --radius 1e3",
                           "--compare x.csv --radius 10001", "extra"}) {
    SCOPED_TRACE(args);
    Workspace ws;
    write_file(ws.output() / "results.txt", kTwoLines);
    const RunOutcome run = ws.run_report(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: crosswalk_report"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(ws.output() / "report"));
  }
}

TEST(ReportProgram, AnEarlierTableThatCannotBeUsedStopsBeforeAnythingIsWritten) {
  struct Case {
    const char* table;  // nullptr: no file
    const char* message;
  };
  const std::vector<Case> cases = {
      {nullptr, "old.csv: cannot read the file"},
      {"name,status\na,ok\n", "old.csv: no column 'wear_percent'"},
      {"name,wear_percent,status\na,lots,ok\n", "old.csv line 2: column 'wear_percent'"},
      {"name,wear_percent,status\n\"a,1,ok\n", "old.csv line 2: not a CSV table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Workspace ws;
    write_file(ws.output() / "results.txt", kTwoLines);
    if (c.table != nullptr) write_file(ws.root() / "old.csv", c.table);
    const RunOutcome run = ws.run_report("--compare ../old.csv");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(count_of(run.err, "\n"), 1u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(ws.output() / "report"));
  }
}

// The earlier table is often the very table this run replaces.
TEST(ReportProgram, ComparesWithTheTableItReplaces) {
  Workspace ws;
  write_file(ws.output() / "results.txt", kTwoLines);
  ASSERT_EQ(ws.run_report().status, 0);
  write_file(ws.output() / "results.txt",
             "a => 横断歩道本数:  3本　摩耗率:  52.5%\n"
             "c => 横断歩道本数:  5本　摩耗率:  10.0%\n");
  const RunOutcome run = ws.run_report("--compare ../output/report/results.csv --radius 20");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("1 paired with the earlier survey"), std::string::npos) << run.out;
  const std::string csv = read_file(ws.output() / "report" / "results.csv");
  const std::string no_details =
      "not available: no details file,not available: no details file,,,,,,";
  EXPECT_NE(csv.find(",a,40.0,12.5,,name,,3,,,," + no_details + "\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",,,,,none,,1,,,," + no_details + "\r\n"), std::string::npos) << csv;
  const std::string page = read_file(ws.output() / "report" / "index.html");
  EXPECT_NE(page.find("<li data-unpaired-earlier=\"3\">b"), std::string::npos);
  // Every file was written through a temporary one that is gone now.
  for (const auto& e : fs::directory_iterator(ws.output() / "report")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// A program that may be missing from a developer's machine but must run in CI.
bool available(const char* program) {
  const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// The sample workspace of the demo: a generated survey, the real run, then the report. Each
// workspace is made when a test first asks for it, as each test runs in a process of its own.
class SampleSurvey : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete sample_;
    delete later_;
    sample_ = later_ = nullptr;
  }
  static Workspace* sample() { return made(sample_, "--seed 7"); }
  static Workspace* later() { return made(later_, "--seed 7 --later-survey 90"); }

 private:
  static Workspace* made(Workspace*& ws, const std::string& args) {
    if (ws == nullptr) {
      ws = new Workspace(true);
      ws->generated =
          ws->run("crosswalk_generate", "'" + ws->root().string() + "' " + args).status == 0;
      ws->ran = ws->generated && ws->run("crosswalk").status == 0;
    }
    return ws;
  }
  static Workspace* sample_;
  static Workspace* later_;
};
Workspace* SampleSurvey::sample_ = nullptr;
Workspace* SampleSurvey::later_ = nullptr;

TEST_F(SampleSurvey, GeojsonHoldsEveryPhotoInsideTheTownLongitudeFirst) {
  ASSERT_TRUE(sample()->generated && sample()->ran);
  const RunOutcome run = sample()->run_report();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("12 with a position"), std::string::npos) << run.out;
  const nlohmann::json doc =
      nlohmann::json::parse(read_file(sample()->output() / "report" / "crossings.geojson"));
  const cw::tools::Town& town = cw::tools::town_for_seed(7);
  ASSERT_EQ(doc["features"].size(), 12u);
  for (const nlohmann::json& f : doc["features"]) {
    SCOPED_TRACE(f.dump());
    const double lon = f["geometry"]["coordinates"][0], lat = f["geometry"]["coordinates"][1];
    EXPECT_GE(lon, town.min_longitude);
    EXPECT_LE(lon, town.max_longitude);
    EXPECT_GE(lat, town.min_latitude);
    EXPECT_LE(lat, town.max_latitude);
    EXPECT_EQ(f["properties"]["taken"].get<std::string>().back(), 'Z');
  }
  const std::string page = read_file(sample()->output() / "report" / "index.html");
  EXPECT_EQ(count_of(page, "<circle class=\"pt"), 12u);
}

TEST_F(SampleSurvey, GeojsonOpensInGdal) {
  ASSERT_TRUE(sample()->generated && sample()->ran);
  if (!available("ogrinfo"))
    CW_COMPONENT_MISSING("ogrinfo (Debian package gdal-bin) is not installed");
  ASSERT_EQ(sample()->run_report().status, 0);
  const fs::path geojson = sample()->output() / "report" / "crossings.geojson";
  const fs::path out = sample()->root() / "ogrinfo.txt";
  const std::string command =
      "ogrinfo -ro -al -so '" + geojson.string() + "' >'" + out.string() + "' 2>&1";
  const int raw = std::system(command.c_str());
  const std::string text = read_file(out);
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text;
  EXPECT_NE(text.find("using driver `GeoJSON' successful"), std::string::npos) << text;
  EXPECT_NE(text.find("Geometry: Point"), std::string::npos) << text;
  EXPECT_NE(text.find("Feature Count: 12"), std::string::npos) << text;
  EXPECT_NE(text.find("wear_percent: Real"), std::string::npos) << text;
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
}

TEST_F(SampleSurvey, ALaterSurveyPairsEveryCrossingByPosition) {
  ASSERT_TRUE(sample()->generated && sample()->ran && later()->generated && later()->ran);
  ASSERT_EQ(sample()->run_report().status, 0);
  const fs::path earlier = sample()->output() / "report" / "results.csv";
  const RunOutcome run = later()->run_report("--compare '" + earlier.string() + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("12 paired with the earlier survey"), std::string::npos) << run.out;
  const nlohmann::json doc =
      nlohmann::json::parse(read_file(later()->output() / "report" / "crossings.geojson"));
  for (const nlohmann::json& f : doc["features"]) {
    SCOPED_TRACE(f.dump());
    const nlohmann::json& p = f["properties"];
    EXPECT_EQ(p["paired_by"], "position");
    EXPECT_EQ(p["earlier_name"], p["name"]);
    EXPECT_LE(p["distance_m"].get<double>(), 6.0);
    EXPECT_DOUBLE_EQ(p["days_between"].get<double>(), 90.0);
  }
}

TEST_F(SampleSurvey, TheSecondOpinionFromTheDetailsFileFillsItsColumns) {
  ASSERT_TRUE(sample()->generated && sample()->ran);
  const fs::path details = sample()->output() / "details.jsonl";
  const std::string kept = read_file(details);
  const auto table = [&] {
    return cw::tools::read_csv(read_file(sample()->output() / "report" / "results.csv")).table;
  };

  RunOutcome run = sample()->run_report();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("details"), std::string::npos) << run.err;
  std::optional<cw::tools::CsvTable> csv = table();
  ASSERT_TRUE(csv.has_value());
  const auto cell = [&](const std::vector<std::string>& row, const char* column) {
    return row.at(static_cast<std::size_t>(cw::tools::column_of(*csv, column)));
  };
  ASSERT_EQ(csv->rows.size(), 12u);
  int measured = 0, doubted = 0;
  for (const std::vector<std::string>& row : csv->rows) {
    SCOPED_TRACE(cell(row, "name"));
    if (cell(row, "status") != "ok") continue;
    ++measured;
    // Every measured photo has a second opinion: at least the share of variants backing it.
    EXPECT_FALSE(cell(row, "second_confidence").empty());
    const std::string flag = cell(row, "flag_disagree");
    if (flag.empty()) continue;
    ++doubted;
    // Flagged, it is checked by eye unless two other counts verify it.
    EXPECT_EQ(cell(row, "check"), cell(row, "verified_stripes").empty() ? "yes" : "no");
    const std::string printed = cell(row, "stripes");
    const std::string painted = std::to_string(std::stoi(printed) - 1);
    const std::string second = cell(row, "second_count");
    if (!second.empty() && second != painted) {
      EXPECT_EQ(flag, "the independent count finds " + second +
                          " painted stripes where the printed " + printed + " means " + painted);
    }
  }
  EXPECT_GT(measured, 0);
  EXPECT_GT(doubted, 0) << "the sample should hold a count the second opinion doubts";

  // A details line that names another photo: the lines no longer pair from there on, which is
  // told once, and those photos are shown without details.
  std::string damaged = kept;
  const std::size_t third = damaged.find("{\"name\":\"IMG_0003\"");
  ASSERT_NE(third, std::string::npos);
  damaged.replace(third, 18, "{\"name\":\"IMG_9999\"");
  write_file(details, damaged);
  run = sample()->run_report();
  write_file(details, kept);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_of(run.err, "details.jsonl"), 1u) << run.err;
  const std::size_t at = run.err.find("details.jsonl line ");
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::size_t line = std::stoul(run.err.substr(at + 19));
  csv = table();
  ASSERT_TRUE(csv.has_value());
  for (std::size_t i = 0; i < csv->rows.size(); ++i) {
    const std::vector<std::string>& row = csv->rows[i];
    if (cell(row, "status") != "ok") continue;
    EXPECT_EQ(cell(row, "second_confidence").empty(), i + 1 >= line) << i;
    if (i + 1 >= line) {
      EXPECT_EQ(cell(row, "flag_disagree"), "not available: no details for this photo");
    }
  }
}

}  // namespace

namespace {

namespace pt = cw::tools::priority_test;

TEST(ReportProgram, RepaintOptionsThatCannotBeUsedAreUsageErrors) {
  for (const char* args :
       {"--classes", "--classes ''", "--classes 50,25", "--classes 25,25", "--classes 25,,75",
        "--classes 25,101", "--classes '25, 50'", "--classes 2.5e1", "--repaint-at",
        "--repaint-at 100.5", "--repaint-at -1", "--repaint-at fifty", "--repaint-at 50%",
        "--priority", "--priority ''", "--priority-distance 10",
        "--priority a.geojson --priority-distance -1",
        "--priority a.geojson --priority-distance 10001",
        "--priority a.geojson --priority-distance 1e2"}) {
    SCOPED_TRACE(args);
    Workspace ws;
    write_file(ws.output() / "results.txt", kTwoLines);
    const RunOutcome run = ws.run_report(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("usage: crosswalk_report"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(ws.output() / "report"));
  }
}

// A layer that cannot be used stops the report before anything is written; a single invalid
// feature among good ones does too, since dropping it would quietly take crossings out of their
// priority area.
TEST(ReportProgram, APriorityLayerThatCannotBeUsedStopsBeforeAnythingIsWritten) {
  const std::string gate = "{\"type\":\"Feature\",\"properties\":{\"name\":\"Gate\"},\"geometry\":";
  const std::string point = "{\"type\":\"Point\",\"coordinates\":[11.575,48.137]}}";
  struct Case {
    const char* what;
    const char* file;     // under the workspace root
    std::string geojson;  // written when not empty
    int shapefile_epsg;   // a Shapefile of one road is written when not -1 (0: no .prj)
    const char* prj;      // replaces the Shapefile's .prj when set
    const char* message;
  };
  const std::vector<Case> cases = {
      {"missing", "none.geojson", "", -1, nullptr,
       "none.geojson: GDAL cannot open it as a vector layer: "},
      {"not a layer", "words.geojson", "hello", -1, nullptr,
       "words.geojson: GDAL cannot open it as a vector layer: "},
      {"no features", "empty.geojson", "{\"type\":\"FeatureCollection\",\"features\":[]}", -1,
       nullptr, "empty.geojson: no features"},
      {"no reference system", "roads.shp", "", 0, nullptr,
       "roads.shp, layer 'roads': no coordinate reference system"},
      {"a reference system with no way to WGS 84", "roads.shp", "", 0,
       "LOCAL_CS[\"site grid\",UNIT[\"metre\",1]]",
       "roads.shp, layer 'roads': its coordinate reference system cannot be transformed to WGS 84"},
      {"no geometry", "gate.geojson",
       "{\"type\":\"FeatureCollection\",\"features\":[" + gate + "null}]}", -1, nullptr,
       "gate.geojson, layer 'gate', feature 0 ('Gate'): no geometry"},
      {"an empty geometry", "gate.geojson",
       "{\"type\":\"FeatureCollection\",\"features\":[" + gate +
           "{\"type\":\"LineString\",\"coordinates\":[]}}]}",
       -1, nullptr, "gate.geojson, layer 'gate', feature 0 ('Gate'): empty geometry"},
      {"one invalid feature among good ones", "blocks.geojson",
       "{\"type\":\"FeatureCollection\",\"features\":[" + gate + point +
           ",{\"type\":\"Feature\",\"properties\":{\"name\":\"Bow\"},\"geometry\":{\"type\":"
           "\"Polygon\",\"coordinates\":[[[11,48],[11.01,48.01],[11.01,48],[11,48.01],[11,48]]]"
           "}}]}",
       -1, nullptr, "blocks.geojson, layer 'blocks', feature 1 ('Bow'): invalid Polygon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace ws;
    write_file(ws.output() / "results.txt", kTwoLines);
    const fs::path layer = ws.root() / c.file;
    if (!c.geojson.empty()) write_file(layer, c.geojson);
    if (c.shapefile_epsg >= 0) {
      pt::write_layer(layer.string(), "ESRI Shapefile", "roads", c.shapefile_epsg,
                      {{"Ring road", "LINESTRING (500 500, 600 600)"}});
      if (c.prj != nullptr) write_file(fs::path(layer).replace_extension(".prj"), c.prj);
    }
    const RunOutcome run = ws.run_report(std::string("--priority ../") + c.file);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(count_of(run.err, "\n"), 1u) << run.err;
    EXPECT_EQ(run.err.rfind(std::string("crosswalk_report: ../") + c.message, 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(ws.output() / "report"));
  }
}

// A small run with photos that carry their positions, a layer with a school and the chosen
// classes and threshold.
TEST(ReportProgram, RanksTheRepaintListByPriorityAreaAndWear) {
  Workspace ws;
  write_file(ws.output() / "results.txt",
             "near => 横断歩道本数:  7本　摩耗率:  62.5%\n"
             "far => 横断歩道本数:  5本　摩耗率:  80.0%\n"
             "light => 横断歩道本数:  5本　摩耗率:  40.0%\n"
             "lane => 横断歩道本数: 31本　摩耗率:  70.0%\n"
             "lost => 横断歩道本数:ERROR本　摩耗率:ERROR \n");
  // Positions whole in thousandths of a second of arc, as the Exif block holds them.
  const cw::tools::LatLon near{48.137, 11.575}, far{48.14, 11.58};
  fs::create_directories(ws.root() / "input" / "crosswalk");
  for (const auto& [name, at] : {std::pair{"near", near}, std::pair{"far", far},
                                 std::pair{"light", far}, std::pair{"lane", near}}) {
    cw::tools::SurveyFix fix;
    fix.latitude = at.latitude;
    fix.longitude = at.longitude;
    fix.utc = {2024, 5, 1, 9, 12, 30};
    fix.local = fix.utc;
    write_file(ws.root() / "input" / "crosswalk" / (std::string(name) + ".JPG"),
               cw::tools::exif_test::jpeg_with(cw::tools::gps_exif_segment(fix)));
  }
  pt::write_layer((ws.root() / "schools.geojson").string(), "GeoJSON", "schools", 4326,
                  {{"Elm school", "POINT (" + pt::wkt_xy(pt::ground_step(near, 0.0, 30.0)) + ")"}});
  // The details: the whole photo confirms near, far and light; lane's runaway count and lost's
  // ERROR line stay unverified, and light is below the threshold.
  const auto details = [](const char* name, const char* second, const char* whole) {
    return std::string("{\"name\":\"") + name +
           "\",\"status\":\"ok\",\"second_opinion\":" + second + ",\"whole_photo\":" + whole +
           "}\n";
  };
  const auto opinion = [](int count, double wear) {
    return "{\"count\":" + std::to_string(count) +
           ",\"confidence\":1.0,\"wear\":" + std::to_string(wear) + ",\"reason\":null}";
  };
  const auto found = [](int count) {
    return "{\"count\":" + std::to_string(count) +
           ",\"cut_by_edge\":0,\"in_window\":" + std::to_string(count) +
           ",\"outline\":null,\"reason\":null}";
  };
  write_file(ws.output() / "details.jsonl",
             details("near", opinion(6, 0.625).c_str(), found(6).c_str()) +
                 details("far", opinion(3, 0.8).c_str(), found(4).c_str()) +
                 details("light", opinion(4, 0.4).c_str(), found(4).c_str()) +
                 details("lane", opinion(5, 0.7).c_str(), found(6).c_str()) +
                 details("lost", "null",
                         "{\"count\":null,\"cut_by_edge\":null,\"in_window\":null,"
                         "\"outline\":null,\"reason\":\"no band of bars\"}"));

  const std::string options = "--classes 30,60 --repaint-at 50 --priority ../schools.geojson";
  const RunOutcome run = ws.run_report(options + " --priority-distance 40");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("2 to repaint"), std::string::npos) << run.out;
  const fs::path report = ws.output() / "report";
  const std::string header =
      "rank,name,latitude,longitude,wear_percent,wear_class,priority_area,priority_distance_m,"
      "wear_change_per_year,printed_wear_percent,checked_by_eye\r\n";
  EXPECT_EQ(read_file(report / "repaint.csv"),
            header +
                "1,near,48.137,11.575,62.5,3,Elm school,30,,62.5,\r\n"
                "2,far,48.14,11.58,80,3,,,,80.0,\r\n");
  const std::string csv = read_file(report / "results.csv");
  for (const std::string& row :
       {std::string(
            "near,7,62.5,ok,,,,,48.137,11.575,2024-05-01T09:12:30Z,no,,,,not available: "
            "no corner file,,3,6,1,62.5,,,6,62.5,printed+second_opinion+whole_photo,,,\r\n"),
        std::string("far,5,80.0,ok,,,,,48.14,11.58,2024-05-01T09:12:30Z,no,,,,not available: no "
                    "corner file,,3,3,1,80,,,4,80,printed+whole_photo,,,\r\n"),
        std::string("light,5,40.0,ok,,,,,48.14,11.58,2024-05-01T09:12:30Z,no,,,,not available: "
                    "no corner file,,2,4,1,40,,,4,40,printed+second_opinion+whole_photo,,,\r\n"),
        std::string("lane,31,70.0,ok,,,,,48.137,11.575,2024-05-01T09:12:30Z,yes,31 stripes "
                    "printed: above 20,,,not available: no corner file,,3,5,1,70,,,,,,,,\r\n"),
        std::string("lost,,,error,,,,,,,,yes,,the run could not measure the photo (ERROR line),,"
                    "not available: no corner file,,,,,,,not available: the whole-photo search "
                    "finds no crossing (no band of bars),,,,,,\r\n")}) {
    EXPECT_NE(csv.find(row), std::string::npos) << row << "\n" << csv;
  }
  const std::string page = read_file(report / "index.html");
  EXPECT_NE(page.find("<tr data-check-first=\"4\">"), std::string::npos);
  EXPECT_EQ(count_of(read_file(report / "repaint.html"), "<tr data-repaint=\""), 2u);

  // Beyond the distance the school's crossing ranks by its wear alone.
  ASSERT_EQ(ws.run_report(options + " --priority-distance 29.9").status, 0);
  EXPECT_EQ(read_file(report / "repaint.csv"), header +
                                                   "1,far,48.14,11.58,80,3,,,,80.0,\r\n"
                                                   "2,near,48.137,11.575,62.5,3,,,,62.5,\r\n");
}

}  // namespace
