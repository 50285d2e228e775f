// The details file of a run: a line for each results line, in the same order, that reads back as
// JSON and names the same photo, whatever the photo's outcome and whatever bytes its name holds.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/utf8_text.h"
#include "tests/e2e/workspace.h"

namespace cw::e2e {
namespace {

using nlohmann::json;

fs::path details_file(const Workspace& ws) { return ws.output() / "details.jsonl"; }

// The details lines of the run, parsed; each must be one complete JSON object.
std::vector<json> details_of(const Workspace& ws) {
  std::vector<json> out;
  for (const std::string& line : split_lines(read_file(details_file(ws)))) {
    EXPECT_EQ(line.back(), '\n') << "a details line without its line end: " << line;
    const json j = json::parse(line, nullptr, false);
    EXPECT_TRUE(j.is_object()) << "not a JSON object: " << line;
    out.push_back(j);
  }
  return out;
}

TEST(Details, EveryResultsLineHasItsDetailsLine) {
  const Workspace ws;
  ws.write_config(scene_settings());
  const cv::Mat crossing = draw_scene(BarScene{});
  // Measured photos, hostile names among them (the file system takes any byte but '/' and NUL),
  // a photo whose mask is black, and one no template fits.
  const std::vector<std::string> measured = {"equal.JPG",
                                             "quote\"d\\back\\slash.JPG",
                                             "ctl\x01\x1f\x7f tab\t.JPG",
                                             "bad \xff\xfe.JPG",
                                             "cut \xe6\x9c.JPG",
                                             "\xe6\xa8\xaa\xe6\x96\xad.JPG",
                                             "{\"name\": \"x\"}.JPG"};
  for (const std::string& f : measured) ws.write_photo(f, crossing);
  ws.write_photo("black.JPG", uniform(cv::Size(480, 360), 0));
  ws.write_photo("tiny.JPG", uniform(cv::Size(40, 30), 200));
  ws.write_template("t_equal.JPG", scene_template(BarScene{}));
  // Wider than every photo: it takes no part, and its entry says so.
  ws.write_template("t_wide.JPG", asphalt(cv::Size(500, 40), 3));

  RunResult r = ws.run();
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
  const std::vector<std::string> listed = ws.listed_photos();
  const std::vector<std::string> lines = split_lines(read_file(ws.results()));
  ASSERT_EQ(lines.size(), listed.size());
  const std::vector<json> details = details_of(ws);
  ASSERT_EQ(details.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string base = base_name_of(listed[i]);
    SCOPED_TRACE(listed[i]);
    const json& d = details[i];
    // Paired by the name as the results line begins, its bad bytes read as U+FFFD.
    ASSERT_EQ(lines[i].rfind(base + " => ", 0), 0u);
    EXPECT_EQ(d["name"].get<std::string>(), valid_utf8(base));
    EXPECT_EQ(d["templates"].size(), 2u);
    if (base == "tiny") {
      EXPECT_EQ(lines[i], error_line(base));
      EXPECT_EQ(d["status"], "error");
      EXPECT_EQ(d["reason"], "no template fits inside the photo");
      EXPECT_TRUE(d["templates"][0].is_null() && d["templates"][1].is_null());
      EXPECT_TRUE(d["window"].is_null());
      EXPECT_TRUE(d["second_opinion"].is_null()) << "it never had a stretched window";
    } else if (base == "black") {
      EXPECT_EQ(lines[i], error_line(base));
      EXPECT_EQ(d["status"], "error");
      EXPECT_EQ(d["reason"], "the closed mask has no white pixel, so there is no axis");
      EXPECT_TRUE(d["axis"].is_null());
      EXPECT_EQ(d["white_share"], 0.0);
      EXPECT_TRUE(d["second_opinion"]["confidence"].is_null()) << "no printed count to back";
      EXPECT_TRUE(d["second_opinion"]["reason"].is_string());
    } else {
      EXPECT_EQ(lines[i], success_line(base, 5, "0.0"));
      EXPECT_EQ(d["status"], "ok");
      EXPECT_TRUE(d["reason"].is_null());
      EXPECT_EQ(d["stripes"], 5);
      EXPECT_EQ(d["wear_rate"], 0.0);
      // The template cut from the photo wins, where it was cut from; the wide one has no match.
      const std::size_t k = d["templates"][0].is_null() ? 1 : 0;
      EXPECT_TRUE(d["templates"][1 - k].is_null());
      EXPECT_EQ(d["best_template"], k);
      EXPECT_EQ(d["templates"][k]["top_left"], json::array({136, 0}));
      EXPECT_EQ(d["templates"][k]["bottom_right"], json::array({344, 360}));
      EXPECT_GT(d["templates"][k]["score"].get<double>(), 0.99);
      EXPECT_EQ(d["window"], json::parse(R"({"x_min":16,"y_min":0,"x_max":464,"y_max":359})"));
      EXPECT_EQ(d["white_runs"].size(), 4u);
      EXPECT_EQ(d["white_count"].get<double>(), d["expected_white"].get<double>());
      ASSERT_TRUE(d["second_opinion"].is_object());
      EXPECT_EQ(d["second_opinion"]["variant_counts"].size(), 27u);
    }
  }
  // The same photos give the same details, byte for byte; a second run empties the file first.
  const std::string first = read_file(details_file(ws));
  fs::remove(ws.photos() / "tiny.JPG");
  r = ws.run();
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
  const std::vector<std::string> again = split_lines(read_file(details_file(ws)));
  ASSERT_EQ(again.size(), split_lines(read_file(ws.results())).size());
  std::string kept;
  for (const std::string& line : split_lines(first)) {
    if (line.rfind("{\"name\":\"tiny\"", 0) != 0) kept += line;
  }
  EXPECT_EQ(read_file(details_file(ws)), kept);
}

}  // namespace
}  // namespace cw::e2e
