// The crosswalk program run end to end on inputs it cannot use: every one must end in a clear
// message or an "ERROR" line, never in a crash, a hang or a lost line.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/workspace.h"
#include "tests/support/required_component.h"

namespace cw::e2e {
namespace {

using nlohmann::json;

// The reference photo of these tests: four equal bars, worked out in run_test.cpp to give a
// count of 5 and the double 0.0, in the window 16, 0, 464, 359 of a 480 x 360 photo.
const std::string kEqualLine = success_line("equal", 5, "0.0");
const std::string kEqualCorners = corner_file(16, 0, 464, 359);

void add_equal_scene(const Workspace& ws, const std::string& photo_name = "equal.JPG") {
  ws.write_photo(photo_name, draw_scene(BarScene{}));
  ws.write_template("t_equal.JPG", scene_template(BarScene{}));
}

std::string corners_of(const Workspace& ws, const std::string& base) {
  return read_file(ws.output() / "json_detected(after)" / (base + ".json"));
}

bool has_line_starting(const std::string& text, const std::string& prefix) {
  for (const std::string& line : split_lines(text)) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

json settings_json() { return json::parse(config_text(scene_settings())); }

// ---------------------------------------------------------------------------------------------
// Settings that cannot start a run: one error line naming the problem, exit status 2, nothing on
// standard output, and the output tree exactly as it was.

TEST(BadSettings, StopBeforeTheRunWithOneMessage) {
  struct Case {
    const char* what;
    bool write;        // false: no settings file at all
    std::string text;  // the settings file
    const char* says;  // part of the message
  };
  auto without = [](const char* key) {
    json j = settings_json();
    j.erase(key);
    return j.dump();
  };
  auto with = [](const char* key, const json& value) {
    json j = settings_json();
    j[key] = value;
    return j.dump();
  };
  const Case cases[] = {
      {"missing file", false, "", "cannot open"},
      {"empty file", true, "", "not valid JSON"},
      {"not JSON", true, "gamma = 1.0\n", "not valid JSON"},
      {"top level an array", true, json::array({settings_json()}).dump(), "top level"},
      {"gamma missing", true, without("gamma"), "\"gamma\" is missing"},
      {"num_morpho_iter missing", true, without("num_morpho_iter"),
       "\"num_morpho_iter\" is missing"},
      {"save_image missing", true, without("save_image"), "\"save_image\" is missing"},
      {"gamma a string", true, with("gamma", "1.0"), "\"gamma\""},
      {"gamma 0", true, with("gamma", 0), "\"gamma\" must be greater than 0"},
      {"gamma -1", true, with("gamma", -1), "\"gamma\" must be greater than 0"},
      {"num_morpho_iter 2.0", true, with("num_morpho_iter", 2.0), "\"num_morpho_iter\""},
      {"flag \"yes\"", true, with("save_json", "yes"), "\"save_json\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Workspace ws;
    add_equal_scene(ws);
    if (c.write) ws.write_config_text(c.text);
    // Leftovers of an earlier run, which a run that does not start must leave alone.
    write_file(ws.results(), "from an earlier run\n");
    fs::create_directories(ws.output() / "img_gray");

    const RunResult r = ws.run();
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.exit_code, 2) << r.describe();
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> err = split_lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].rfind("crosswalk: error: ../input/config.json: ", 0), 0u) << err[0];
    EXPECT_NE(err[0].find(c.says), std::string::npos) << err[0];
    EXPECT_EQ(err[0].back(), '\n');
    EXPECT_EQ(ws.output_entries(), (std::vector<std::string>{"img_gray/", "results.txt"}));
    EXPECT_EQ(read_file(ws.results()), "from an earlier run\n");
  }
}

TEST(BadSettings, WidthRatioOfOneOrMoreFailsEachPhotoNotTheRun) {
  const Workspace ws;
  Settings s = scene_settings();
  s.width_ratio = 1.2;  // the mean stripe width is then taken over no run at all
  ws.write_config(s);
  add_equal_scene(ws);

  const RunResult r = ws.run();
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
  EXPECT_TRUE(is_six_messages(r.out));
  EXPECT_EQ(read_file(ws.results()), error_line("equal"));
  EXPECT_TRUE(has_line_starting(r.err, "crosswalk: warning: equal")) << r.err;
  EXPECT_EQ(corners_of(ws, "equal"), kEqualCorners);
}

// ---------------------------------------------------------------------------------------------
// Photos that cannot be decoded or measured. Each case runs beside the reference photo, whose
// line must come out unchanged.

enum class Outcome {
  kSkipped,    // not decoded: a warning and no line
  kErrorLine,  // decoded but not measurable: the "ERROR" line
  kSomeLine,   // decoded: a complete line of either kind
  kExactLine,  // decoded and measured: `line`, with the corners `corners`
};

struct PhotoCase {
  const char* what;
  std::string file;   // file name in the photo folder
  std::string bytes;  // its content
  Outcome outcome;
  std::string line = "";
  std::string corners = "";
  bool corner_file = true;  // a window was found, so a corner file is written
  const char* warning = nullptr;
  cv::Mat own_template = cv::Mat();  // added to the reference template when not empty
};

// A 480 x 64 crossing: four bars of 24 with gaps of 24 from column 150, the template the
// columns 144 to 327 at full height. span 168: 168 / 48 = 3.5 -> 4 -> count 5, 4 bars ->
// 0.0. Under 100 rows high the top margin is 0: window 144 - 120, 0, 328 + 120, 64 - 1.
BarScene short_scene() {
  BarScene s;
  s.size = {480, 64};
  s.bar_width = 24;
  s.gap = 24;
  s.first_bar_x = 150;
  s.templ = {144, 0, 184, 0};
  return s;
}

// The reference crossing moved 8 columns to the right, stored turned a quarter turn
// anticlockwise with the orientation tag 6, "turn clockwise to view". Loaded upright, the
// reference template matches at column 144: window 24, 0, 472, 359. Turned the wrong way the
// bars would lie at columns 134 to 329 and the window would start at 8.
std::string exif_photo() {
  BarScene s;
  s.first_bar_x = 150;
  cv::Mat stored;
  cv::rotate(draw_scene(s), stored, cv::ROTATE_90_COUNTERCLOCKWISE);
  return with_exif_orientation(jpeg_bytes(stored), 6);
}

std::vector<PhotoCase> photo_cases() {
  const std::string reference = jpeg_bytes(draw_scene(BarScene{}));
  cv::Mat grey;
  cv::extractChannel(draw_scene(BarScene{}), grey, 0);
  std::vector<PhotoCase> cases = {
      {"zero bytes", "empty.JPG", "", Outcome::kSkipped},
      {"cut in the header", "cut_header.JPG", reference.substr(0, 200), Outcome::kSkipped},
      // The decoder keeps the rows it could read; such a photo is measured like any other.
      {"cut in the image data", "cut.JPG", reference.substr(0, reference.size() / 2),
       Outcome::kSomeLine},
      {"text named .JPG", "notes.JPG", "these are not pixels\n", Outcome::kSkipped},
      {"single channel", "grey.JPG", jpeg_bytes(grey), Outcome::kExactLine,
       success_line("grey", 5, "0.0"), corner_file(16, 0, 464, 359)},
      {"orientation tag", "exif.JPG", exif_photo(), Outcome::kExactLine,
       success_line("exif", 5, "0.0"), corner_file(24, 0, 472, 359)},
      {"1 x 1", "tiny.JPG", jpeg_bytes(uniform({1, 1}, 128)), Outcome::kErrorLine, "", "", false,
       "crosswalk: warning: tiny: no template fits"},
      {"under 100 rows", "short.JPG", jpeg_bytes(draw_scene(short_scene())), Outcome::kExactLine,
       success_line("short", 5, "0.0"), corner_file(24, 0, 448, 63), true, nullptr,
       scene_template(short_scene())},
      {"smaller than every template", "small.JPG", jpeg_bytes(asphalt({100, 80}, 3)),
       Outcome::kErrorLine, "", "", false, "crosswalk: warning: small: no template fits"},
      {"all black", "black.JPG", jpeg_bytes(uniform({480, 360}, 0)), Outcome::kErrorLine},
      {"all white", "white.JPG", jpeg_bytes(uniform({480, 360}, 255)), Outcome::kErrorLine},
      {"asphalt without a crossing", "asphalt.JPG", jpeg_bytes(asphalt({480, 360}, 11)),
       Outcome::kErrorLine},
  };
  // A photo that is not loaded has no outputs at all.
  for (PhotoCase& c : cases) {
    if (c.outcome == Outcome::kSkipped) c.corner_file = false;
  }
  return cases;
}

TEST(BadPhotos, EachEndsInAWarningOrALineAndTheRunGoesOn) {
  for (const PhotoCase& c : photo_cases()) {
    SCOPED_TRACE(c.what);
    const Workspace ws;
    Settings s = scene_settings();
    s.save_image = true;
    ws.write_config(s);
    add_equal_scene(ws);
    if (!c.own_template.empty()) ws.write_template("t_" + c.file, c.own_template);
    write_file(ws.photos() / c.file, c.bytes);

    const RunResult r = ws.run();
    ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
    EXPECT_TRUE(is_six_messages(r.out));

    const std::string base = base_name_of(c.file);
    std::string expected;
    for (const std::string& file : ws.listed_photos()) {
      if (file == "equal.JPG") {
        expected += kEqualLine;
      } else if (c.outcome == Outcome::kErrorLine) {
        expected += error_line(base);
      } else if (c.outcome == Outcome::kExactLine) {
        expected += c.line;
      } else if (c.outcome == Outcome::kSomeLine) {
        // Stands for the line, checked below.
        expected += "?\n";
      }
    }
    std::vector<std::string> lines = split_lines(read_file(ws.results()));
    if (c.outcome == Outcome::kSomeLine) {
      for (std::string& line : lines) {
        if (line.rfind(base + " => ", 0) == 0) {
          EXPECT_TRUE(is_results_line(line)) << line;
          line = "?\n";
        }
      }
    }
    std::string got;
    for (const std::string& line : lines) got += line;
    EXPECT_EQ(got, expected);

    EXPECT_EQ(corners_of(ws, "equal"), kEqualCorners);
    EXPECT_EQ(fs::exists(ws.output() / "json_detected(after)" / (base + ".json")), c.corner_file);
    if (c.outcome == Outcome::kExactLine) {
      EXPECT_EQ(corners_of(ws, base), c.corners);
    }
    if (c.outcome == Outcome::kSkipped) {
      EXPECT_TRUE(has_line_starting(
          r.err, "crosswalk: warning: cannot decode ../input/crosswalk/" + c.file))
          << r.err;
    }
    if (c.warning != nullptr) {
      EXPECT_TRUE(has_line_starting(r.err, c.warning)) << r.err;
    }
  }
}

TEST(BadPhotos, OrientationTagTurnsThePhotoUprightOnLoading) {
  const Workspace ws;
  Settings s = scene_settings();
  s.save_image = true;
  ws.write_config(s);
  add_equal_scene(ws, "reference.JPG");
  write_file(ws.photos() / "exif.JPG", exif_photo());

  const RunResult r = ws.run();
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
  // Stored 360 wide and 480 high; every image made from it is 480 wide and 360 high.
  const cv::Mat stored = cv::imread((ws.photos() / "exif.JPG").string(),
                                    cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
  EXPECT_EQ(stored.size(), cv::Size(360, 480));
  for (const char* stage : {"img_detected", "img_transformed", "img_gray", "img_detected(after)"}) {
    const cv::Mat image = cv::imread((ws.output() / stage / "exif.jpg").string());
    EXPECT_EQ(image.size(), cv::Size(480, 360)) << stage;
  }
}

TEST(BadPhotos, VeryLargePhotoWithASmallTemplate) {
  const Workspace ws;
  ws.write_config(scene_settings());
  // 8000 x 6000 with a marked patch at (3000, 2000): the margins are 2000 and 60, so the
  // window is 1000, 1940, 3064 + 2000, 2064 + 60.
  const MarkedPhoto big = marked_photo({8000, 6000}, {3000, 2000});
  ws.write_photo("big.JPG", big.photo);
  ws.write_template("patch.JPG", big.templ);

  const RunResult r = ws.run(std::chrono::seconds(900));
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
  EXPECT_TRUE(is_six_messages(r.out));
  const std::vector<std::string> lines = split_lines(read_file(ws.results()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("big => ", 0), 0u) << lines[0];
  EXPECT_TRUE(is_results_line(lines[0])) << lines[0];
  EXPECT_EQ(corners_of(ws, "big"), corner_file(1000, 1940, 5064, 2124));
}

// ---------------------------------------------------------------------------------------------
// File names: every output keeps the base name byte for byte.

TEST(Names, OddNamesKeepTheirBaseNameEverywhere) {
  const Workspace ws;
  ws.write_config(scene_settings());
  const cv::Mat photo = draw_scene(BarScene{});
  const std::vector<std::string> files = {"with space.JPG", "横断歩道_é.JPG", "quote\"d'.JPG",
                                          "-dash.JPG", "a.b.JPG"};
  for (const std::string& f : files) ws.write_photo(f, photo);
  ws.write_template("t_equal.JPG", scene_template(BarScene{}));

  const RunResult r = ws.run();
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
  EXPECT_TRUE(is_six_messages(r.out));
  std::string expected;
  for (const std::string& f : ws.listed_photos()) {
    expected += success_line(base_name_of(f), 5, "0.0");
    EXPECT_EQ(corners_of(ws, base_name_of(f)), kEqualCorners) << f;
  }
  EXPECT_EQ(read_file(ws.results()), expected);
  EXPECT_EQ(ws.listed_photos().size(), files.size());
}

TEST(Names, SameBaseNameInTwoCasesGivesTwoLinesAndTheLaterFiles) {
  const Workspace ws;
  Settings s = scene_settings();
  s.save_image = true;
  ws.write_config(s);
  // The reference crossing and one with narrow gaps (count 4, integer 0, window ending at
  // 296 + 120), told apart by their lines and their corner files.
  BarScene narrow;
  narrow.gap = 10;
  narrow.templ = {136, 0, 160, 0};
  ws.write_photo("Same.JPG", draw_scene(BarScene{}));
  ws.write_photo("Same.jpg", draw_scene(narrow));
  ws.write_template("t_equal.JPG", scene_template(BarScene{}));
  ws.write_template("t_narrow.JPG", scene_template(narrow));

  const RunResult r = ws.run();
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
  EXPECT_TRUE(is_six_messages(r.out));
  const std::vector<std::string> listed = ws.listed_photos();
  ASSERT_EQ(listed.size(), 2u);
  auto line_of = [](const std::string& file) {
    return file == "Same.JPG" ? success_line("Same", 5, "0.0") : success_line("Same", 4, "0");
  };
  auto corners = [](const std::string& file) {
    return file == "Same.JPG" ? corner_file(16, 0, 464, 359) : corner_file(16, 0, 416, 359);
  };
  EXPECT_EQ(read_file(ws.results()), line_of(listed[0]) + line_of(listed[1]));
  EXPECT_EQ(corners_of(ws, "Same"), corners(listed[1]));
  EXPECT_TRUE(fs::is_regular_file(ws.output() / "img_detected(after)" / "Same.jpg"));
}

// ---------------------------------------------------------------------------------------------
// The output tree.

// Output trees that stop the run at its first write, the emptying of the results file, after
// the photos are loaded: status 1, the five loading messages, one error line naming what cannot
// be written, and the tree left as it was.
struct StoppingTree {
  const char* name;
  const char* error_start;  // the error line starts with this
  const char* names;        // and the messages name this
  // Spoils the tree; returns who runs the program, or nothing when the case cannot be set up.
  std::function<std::optional<RunAs>(const Workspace&)> spoil;
  std::function<void(const Workspace&)> expect_after;
};

void PrintTo(const StoppingTree& c, std::ostream* out) { *out << c.name; }

class OutputTreeStops : public ::testing::TestWithParam<StoppingTree> {};

TEST_P(OutputTreeStops, TheRunAndNamesWhatCannotBeWritten) {
  const StoppingTree& c = GetParam();
  const Workspace ws;
  ws.write_config(scene_settings());
  add_equal_scene(ws);
  const std::optional<RunAs> who = c.spoil(ws);
  if (!who)
    CW_COMPONENT_MISSING("running as root and no setpriv to run the program as another user");

  const RunResult r = ws.run(std::chrono::seconds(240), *who);
  ASSERT_TRUE(r.exited) << r.describe();
  EXPECT_EQ(r.exit_code, 1) << r.describe();
  EXPECT_TRUE(is_five_messages(r.out));
  EXPECT_TRUE(has_line_starting(r.err, c.error_start)) << r.err;
  EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
  c.expect_after(ws);
}

const StoppingTree kStoppingTrees[] = {
    {"MissingOutputFolder", "crosswalk: error: ", "../output/",
     [](const Workspace& ws) -> std::optional<RunAs> {
       fs::remove_all(ws.output());
       return RunAs::kSelf;
     },
     [](const Workspace& ws) { EXPECT_FALSE(fs::exists(ws.output())); }},
    {"ReadOnlyOutputFolder", "crosswalk: error: cannot create ../output/results.txt",
     "../output/results.txt",
     [](const Workspace& ws) -> std::optional<RunAs> {
       RunAs who = RunAs::kSelf;
       if (::geteuid() == 0) {
         // Permissions do not bind root; the program runs as an unprivileged user instead.
         if (!fs::exists("/usr/bin/setpriv")) return std::nullopt;
         who = RunAs::kUnprivileged;
         ws.open_to_everyone();
       }
       fs::permissions(ws.output(), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
       return who;
     },
     [](const Workspace& ws) { EXPECT_TRUE(ws.output_entries().empty()); }},
    {"FolderInPlaceOfTheResultsFile", "crosswalk: error: cannot create ../output/results.txt",
     "../output/results.txt",
     [](const Workspace& ws) -> std::optional<RunAs> {
       fs::create_directories(ws.results());
       return RunAs::kSelf;
     },
     [](const Workspace& ws) {
       EXPECT_TRUE(fs::is_directory(ws.results()));
       EXPECT_TRUE(fs::is_empty(ws.results()));
     }},
};

std::string stopping_tree_name(const ::testing::TestParamInfo<StoppingTree>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(OutputTree, OutputTreeStops, ::testing::ValuesIn(kStoppingTrees),
                         stopping_tree_name);

TEST(OutputTree, PlainFileInPlaceOfAStageFolderLosesOnlyThatStage) {
  const char* const stages[] = {"img_gray", "img_detected(after)", "json_detected(after)"};
  for (const char* stage : stages) {
    SCOPED_TRACE(stage);
    const Workspace ws;
    Settings s = scene_settings();
    s.save_image = true;
    ws.write_config(s);
    add_equal_scene(ws);
    write_file(ws.output() / stage, "not a folder\n");

    const RunResult r = ws.run();
    ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
    EXPECT_TRUE(is_six_messages(r.out));
    EXPECT_EQ(read_file(ws.results()), kEqualLine);
    EXPECT_EQ(read_file(ws.output() / stage), "not a folder\n");
    EXPECT_TRUE(has_line_starting(
        r.err, std::string("crosswalk: warning: cannot write ../output/") + stage + "/equal."))
        << r.err;
    // The stages that do not depend on the blocked one are all written.
    for (const char* other : {"img_detected", "img_transformed", "img_hsv"}) {
      EXPECT_TRUE(fs::is_regular_file(ws.output() / other / "equal.jpg")) << other;
    }
    if (std::string(stage) != "json_detected(after)") {
      EXPECT_EQ(corners_of(ws, "equal"), kEqualCorners);
    }
    if (std::string(stage) != "img_detected(after)") {
      EXPECT_TRUE(fs::is_regular_file(ws.output() / "img_detected(after)" / "equal.jpg"));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// A run killed part way keeps one complete line per finished photo, in listing order.

TEST(Interruption, KilledRunLeavesOnlyCompleteLinesInOrder) {
  const Workspace ws;
  ws.write_config(scene_settings());
  // Large enough photos that the run lasts well beyond the first lines.
  BarScene scene;
  scene.size = {1920, 1440};
  scene.bar_width = 112;
  scene.gap = 112;
  scene.first_bar_x = 568;
  scene.templ = {544, 0, 832, 0};
  const cv::Mat photo = draw_scene(scene);
  // The photos are measured several at a time, one per core: enough of them that the first
  // lines come well before the last.
  const unsigned photos = 4 * std::max(15u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < photos; ++i) ws.write_photo("p" + std::to_string(i) + ".JPG", photo);
  ws.write_template("t.JPG", scene_template(scene));

  Process p = ws.start();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  std::size_t seen = 0;
  while (!p.finished() && std::chrono::steady_clock::now() < give_up) {
    seen = split_lines(read_file(ws.results())).size();
    if (seen >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  p.kill(SIGKILL);
  const RunResult r = p.wait(std::chrono::seconds(60));
  ASSERT_GE(seen, 2u) << "the run never wrote two lines\n" << r.describe();
  ASSERT_FALSE(r.exited) << "the run ended before it was killed; make it longer\n" << r.describe();
  EXPECT_EQ(r.term_signal, SIGKILL);

  const std::string text = read_file(ws.results());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "a partial line was left";
  const std::vector<std::string> lines = split_lines(text);
  const std::vector<std::string> listed = ws.listed_photos();
  ASSERT_GE(lines.size(), seen);
  ASSERT_LT(lines.size(), listed.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Every line is whole and belongs to the photo in that place of the listing.
    EXPECT_EQ(lines[i], success_line(base_name_of(listed[i]), 5, "0.0")) << i;
  }
  // Every results line has its details line, whole; at most one more was written before the
  // kill came between it and its results line.
  const std::string details_text = read_file(ws.output() / "details.jsonl");
  ASSERT_FALSE(details_text.empty());
  EXPECT_EQ(details_text.back(), '\n') << "a partial details line was left";
  const std::vector<std::string> details = split_lines(details_text);
  ASSERT_GE(details.size(), lines.size());
  EXPECT_LE(details.size(), lines.size() + 1);
  for (std::size_t i = 0; i < details.size(); ++i) {
    const json d = json::parse(details[i], nullptr, false);
    ASSERT_FALSE(d.is_discarded()) << "details line " << i << ": " << details[i];
    EXPECT_EQ(d["name"], base_name_of(listed[i])) << i;
    EXPECT_EQ(d["stripes"], 5) << i;
  }
}

}  // namespace
}  // namespace cw::e2e
