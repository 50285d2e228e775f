// Runs the built crosswalk_report on small output trees made in a temporary folder.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

struct RunOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A workspace laid out like a real one: <root>/input, <root>/output and the working folder
// <root>/run the programs are started in.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "cw_report_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directories(root_ / "input");
    fs::create_directories(root_ / "output");
    fs::create_directories(root_ / "run");
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  fs::path output() const { return root_ / "output"; }

  RunOutcome run_report() const {
    const char* bin = std::getenv("CROSSWALK_BIN_DIR");
    if (bin == nullptr) throw std::runtime_error("CROSSWALK_BIN_DIR is not set");
    const fs::path exe = fs::path(bin) / "crosswalk_report";
    const std::string command = "cd '" + (root_ / "run").string() + "' && '" + exe.string() +
                                "' >'" + (root_ / "stdout.txt").string() + "' 2>'" +
                                (root_ / "stderr.txt").string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    RunOutcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = read_all(root_ / "stdout.txt");
    outcome.err = read_all(root_ / "stderr.txt");
    return outcome;
  }

 private:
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
  write_all(ws.output() / "results.txt", kOddName + " => 横断歩道本数:  7本　摩耗率:  12.3%\n" +
                                             "plain => 横断歩道本数:ERROR本　摩耗率:ERROR \n" +
                                             "this line is damaged\n" +
                                             "zero => 横断歩道本数: 12本　摩耗率:     0%\n");
  write_all(ws.root() / "input" / "config.json", "{\"gamma\": 1.2, \"save_image\": true}");
  fs::create_directories(ws.output() / "json_detected(after)");
  write_all(ws.output() / "json_detected(after)" / (kOddName + ".json"), kCorners);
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
  EXPECT_EQ(read_all(report / "results.csv"),
            "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max,latitude,longitude,taken,"
            "check,flag_count_high,flag_error,flag_zero_wear,flag_window_edge\r\n"
            "\"-road 1, \"\"東\"\" <&>\",7,12.3,ok,10,20,600,400,,,,no,,,,not available: "
            "photo height unknown\r\n"
            "plain,,,error,,,,,,,,yes,,the run could not measure the photo (ERROR line),,"
            "not available: no corner file\r\n"
            "this line is damaged,,,unreadable,,,,,,,,,,,,\r\n"
            "zero,12,0,ok,,,,,,,,yes,,,wear printed as 0: more white found than the crossing can "
            "hold,not available: no corner file\r\n");

  // The thumbnail is a scaled-down copy under the original's name, not the image itself.
  const cv::Mat thumb =
      cv::imread((report / "thumbs" / "img_detected(after)" / (kOddName + ".jpg")).string());
  ASSERT_FALSE(thumb.empty());
  EXPECT_EQ(thumb.cols, 320);
  EXPECT_EQ(thumb.rows, 240);

  const std::string page = read_all(report / "index.html");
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
  write_all(ws.output() / "results.txt", "a => 横断歩道本数:  3本　摩耗率:  40.0%\n");
  const RunOutcome run = ws.run_report();
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = read_all(ws.output() / "report" / "index.html");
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
    write_all(ws.output() / "results.txt", "a => 横断歩道本数:  3本　摩耗率:  40.0%\n");
    write_all(ws.output() / "report", "a file where the folder should be");
    const RunOutcome run = ws.run_report();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("report"), std::string::npos);
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
