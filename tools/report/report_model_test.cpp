#include "tools/report/report_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cw::tools {
namespace {

// ---- reading results lines ----

struct LineCase {
  const char* line;
  RecordStatus status;
  const char* name;
  const char* stripes_text;
  const char* wear_text;
  double wear;
};

TEST(ParseResultsLine, ReadsTheLinesTheMainProgramWrites) {
  const std::vector<LineCase> cases = {
      {"P1 => 横断歩道本数:  7本　摩耗率:  12.3%", RecordStatus::kOk, "P1", "7", "12.3", 12.3},
      {"road_12 => 横断歩道本数: 12本　摩耗率: 100.0%", RecordStatus::kOk, "road_12", "12", "100.0",
       100.0},
      {"big => 横断歩道本数:1234本　摩耗率:   5.0%", RecordStatus::kOk, "big", "1234", "5.0", 5.0},
      // The integer 0 has no decimal point and is padded to six characters.
      {"zero => 横断歩道本数:  3本　摩耗率:     0%", RecordStatus::kOk, "zero", "3", "0", 0.0},
      {"dzero => 横断歩道本数:  3本　摩耗率:   0.0%", RecordStatus::kOk, "dzero", "3", "0.0", 0.0},
      // Names may hold the separator and even a whole label; only the rightmost ones count.
      {"a => b => 横断歩道本数:  4本　摩耗率:  0.38%", RecordStatus::kOk, "a => b", "4", "0.38",
       0.38},
      {"n => 横断歩道本数:  2本　摩耗率:   1.0% => 横断歩道本数:  9本　摩耗率: 33.33%",
       RecordStatus::kOk, "n => 横断歩道本数:  2本　摩耗率:   1.0%", "9", "33.33", 33.33},
      {"a,\"b\" c => 横断歩道本数:  2本　摩耗率:  50.5%", RecordStatus::kOk, "a,\"b\" c", "2",
       "50.5", 50.5},
      {" -lead  => 横断歩道本数:  2本　摩耗率:  50.5%", RecordStatus::kOk, " -lead ", "2", "50.5",
       50.5},
      {"P2 => 横断歩道本数:ERROR本　摩耗率:ERROR ", RecordStatus::kError, "P2", "", "", 0.0},
      // An editor may have stripped the trailing space.
      {"P3 => 横断歩道本数:ERROR本　摩耗率:ERROR", RecordStatus::kError, "P3", "", "", 0.0},
      {"x => y => 横断歩道本数:ERROR本　摩耗率:ERROR ", RecordStatus::kError, "x => y", "", "",
       0.0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    const ResultRecord r = parse_results_line(c.line, 7);
    EXPECT_EQ(r.line_number, 7);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.stripes_text, c.stripes_text);
    EXPECT_EQ(r.wear_text, c.wear_text);
    if (c.status == RecordStatus::kOk) {
      EXPECT_EQ(r.stripes, std::stoll(c.stripes_text));
      EXPECT_EQ(r.wear_percent, c.wear);
    }
  }
}

TEST(ParseResultsLine, KeepsLinesItCannotReadAsRawText) {
  const std::vector<std::string> lines = {
      "",
      "just some text",
      "P1 => 横断歩道本数:  7本　摩耗率:  12.3",                    // no percent sign
      "P1 => 横断歩道本数:  x本　摩耗率:  12.3%",                   // count is not a number
      "P1 => 横断歩道本数:   本　摩耗率:  12.3%",                   // count is empty
      "P1 => 横断歩道本数:  7　摩耗率:  12.3%",                     // unit missing
      "P1 => 横断歩道本数:  7本 摩耗率:  12.3%",                    // ASCII space for U+3000
      "P1 => 横断歩道本数:  7本　摩耗率: 1.2.3%",                   // two points
      "P1 => 横断歩道本数:  7本　摩耗率:  12.%",                    // no digit after the point
      "P1 => 横断歩道本数:  7本　摩耗率:  -1.0%",                   // negative rate
      "P1 横断歩道本数:  7本　摩耗率:  12.3%",                      // separator missing
      "P1 => 横断歩道本数:99999999999999999999本　摩耗率:  12.3%",  // count out of range
      "P1 => 横断歩道本数:ERROR本　摩耗率:ERROR  x",                // junk after the error mark
      "P1 => 横断歩道本数:ERROR本　摩耗率:  12.3%",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const ResultRecord r = parse_results_line(line, 3);
    EXPECT_EQ(r.status, RecordStatus::kUnreadable);
    EXPECT_EQ(r.name, line);
    EXPECT_EQ(r.line_number, 3);
    EXPECT_TRUE(r.stripes_text.empty());
    EXPECT_TRUE(r.wear_text.empty());
  }
}

TEST(ParseResultsText, NumbersEveryLineAndDropsNone) {
  const std::string text =
      "\xEF\xBB\xBF"  // byte order mark of a file saved by an editor
      "a => 横断歩道本数:  7本　摩耗率:  12.3%\r\n"
      "\n"
      "b => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "c => 横断歩道本数:  2本　摩耗率:     0%";  // no line end after the last line
  const std::vector<ResultRecord> records = parse_results_text(text);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].status, RecordStatus::kOk);
  EXPECT_EQ(records[0].name, "a");
  EXPECT_EQ(records[0].wear_text, "12.3");
  EXPECT_EQ(records[1].status, RecordStatus::kUnreadable);
  EXPECT_EQ(records[1].line_number, 2);
  EXPECT_EQ(records[2].status, RecordStatus::kError);
  EXPECT_EQ(records[2].name, "b");
  EXPECT_EQ(records[3].status, RecordStatus::kOk);
  EXPECT_EQ(records[3].line_number, 4);

  EXPECT_TRUE(parse_results_text("").empty());
  EXPECT_EQ(parse_results_text("a => 横断歩道本数:  7本　摩耗率:  12.3%\n").size(), 1u);
}

// ---- corner files and settings ----

TEST(ParseCornerFile, TakesTheTopLeftAndBottomRightRecords) {
  const std::string file =
      "[\n    {\n        \"x\": 100,\n        \"y\": 194\n    },\n    {\n        \"x\": 700,\n"
      "        \"y\": 194\n    },\n    {\n        \"x\": 700,\n        \"y\": 406\n    },\n"
      "    {\n        \"x\": 100,\n        \"y\": 406\n    }\n]";
  const std::optional<WindowCorners> c = parse_corner_file(file);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->x_min, 100);
  EXPECT_EQ(c->y_min, 194);
  EXPECT_EQ(c->x_max, 700);
  EXPECT_EQ(c->y_max, 406);

  const std::vector<std::string> bad = {
      "",
      "not json",
      "{\"x\": 1, \"y\": 2}",
      "[{\"x\": 1, \"y\": 2}, {\"x\": 3, \"y\": 2}]",
      "[{\"x\": 1, \"y\": 2}, {\"x\": 3, \"y\": 2}, {\"x\": 3.5, \"y\": 4}]",
      "[{\"x\": 1, \"y\": 2}, {\"x\": 3, \"y\": 2}, {\"x\": 3}]",
      "[{\"x\": 1, \"y\": 2}, {\"x\": 3, \"y\": 2}, [3, 4]]",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_corner_file(text).has_value());
  }
}

TEST(ReadSettings, ShowsTheFileAsItStandsOrWhyNot) {
  const SettingsView missing = read_settings(std::nullopt);
  EXPECT_EQ(missing.state, SettingsView::State::kMissing);

  const SettingsView broken = read_settings(std::string("{\"gamma\": "));
  EXPECT_EQ(broken.state, SettingsView::State::kUnreadable);
  EXPECT_FALSE(broken.problem.empty());
  EXPECT_EQ(read_settings(std::string("[1, 2]")).state, SettingsView::State::kUnreadable);

  // Keys keep the file's order and values their JSON form, extra keys included.
  const SettingsView ok = read_settings(std::string(
      "{\"save_json\": true, \"gamma\": 1.5, \"num_morpho_iter\": 3, \"note\": \"x\"}"));
  ASSERT_EQ(ok.state, SettingsView::State::kReady);
  ASSERT_EQ(ok.entries.size(), 4u);
  EXPECT_EQ(ok.entries[0].key, "save_json");
  EXPECT_EQ(ok.entries[0].value, "true");
  EXPECT_EQ(ok.entries[1].key, "gamma");
  EXPECT_EQ(ok.entries[1].value, "1.5");
  EXPECT_EQ(ok.entries[2].value, "3");
  EXPECT_EQ(ok.entries[3].value, "\"x\"");
}

// ---- text encodings ----

TEST(Escaping, HtmlEscapesEveryMarkupCharacter) {
  EXPECT_EQ(html_escape("<script>&\"'"), "&lt;script&gt;&amp;&quot;&#39;");
  EXPECT_EQ(html_escape("plain 横断 name"), "plain 横断 name");
  EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
}

TEST(Escaping, DisplayableTextReplacesBrokenUtf8AndControls) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"横断歩道 ok\t", "横断歩道 ok\t"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xC0\xAF", fffd + fffd},             // overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd},  // surrogate
      {"\xE6\xA8", fffd + fffd},             // cut-off sequence
      {"a\x01\x7F", "a" + fffd + fffd},
      {"\xC2\x85", fffd},  // C1 control
      {std::string("a\0b", 3), "a" + fffd + "b"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(displayable_text(in), want);
  }
}

TEST(Escaping, UrlEncodingKeepsOnlyUnreservedBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"road_12-a.b~", "road_12-a.b~"},
      {"road 12", "road%2012"},
      {"-dash", "-dash"},
      {"a\"b'c", "a%22b%27c"},
      {"50%#?&=+", "50%25%23%3F%26%3D%2B"},
      {"img_detected(after)", "img_detected%28after%29"},
      {"横", "%E6%A8%AA"},
      {"a/b\\c", "a%2Fb%5Cc"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(url_encode_segment(in), want);
  }
  EXPECT_EQ(thumbnail_url("img_PCA", "a b"), "thumbs/img_PCA/a%20b.jpg");
  EXPECT_EQ(stage_image_url("img_detected(after)", "x#1"), "../img_detected%28after%29/x%231.jpg");
}

TEST(Escaping, CsvQuotesOnlyWhenNeeded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" -=lead", " -=lead"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(csv_field(in), want);
  }
}

// ---- the CSV table ----

std::vector<ReportRow> rows_of(const std::string& results_text) {
  std::vector<ReportRow> rows;
  for (const ResultRecord& r : parse_results_text(results_text)) {
    ReportRow row;
    row.record = r;
    rows.push_back(row);
  }
  return rows;
}

TEST(BuildCsv, OneRowPerResultsLineWithTheNumbersAsPrinted) {
  std::vector<ReportRow> rows = rows_of(
      "P1 => 横断歩道本数:  7本　摩耗率:  12.3%\n"
      "zero => 横断歩道本数: 12本　摩耗率:     0%\n"
      "bad => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "a,\"b\" => 横断歩道本数:1234本　摩耗率: 100.0%\n"
      "garbage, \"quoted\"\n"
      "dz => 横断歩道本数:  2本　摩耗率:   0.0%\n");
  ASSERT_EQ(rows.size(), 6u);
  rows[0].corner_state = ReportRow::CornerState::kReady;
  rows[0].corners = {100, 194, 700, 406};
  rows[2].corner_state = ReportRow::CornerState::kReady;
  rows[2].corners = {0, 5, 639, 479};
  rows[5].corner_state = ReportRow::CornerState::kUnreadable;

  EXPECT_EQ(build_csv(rows),
            "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max\r\n"
            "P1,7,12.3,ok,100,194,700,406\r\n"
            "zero,12,0,ok,,,,\r\n"
            "bad,,,error,0,5,639,479\r\n"
            "\"a,\"\"b\"\"\",1234,100.0,ok,,,,\r\n"
            "\"garbage, \"\"quoted\"\"\",,,unreadable,,,,\r\n"
            "dz,2,0.0,ok,,,,\r\n");
  EXPECT_EQ(build_csv({}), "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max\r\n");
}

// ---- order and summary ----

TEST(DefaultOrder, WorstWearFirstThenErrorsThenUnreadable) {
  const std::vector<ResultRecord> records = parse_results_text(
      "a => 横断歩道本数:  4本　摩耗率:   5.0%\n"    // 0
      "b => 横断歩道本数:ERROR本　摩耗率:ERROR \n"   // 1
      "c => 横断歩道本数:  4本　摩耗率:  80.5%\n"    // 2
      "???\n"                                        // 3
      "e => 横断歩道本数:  4本　摩耗率:     0%\n"    // 4
      "f => 横断歩道本数:  4本　摩耗率:  80.5%\n"    // 5
      "g => 横断歩道本数:ERROR本　摩耗率:ERROR \n"   // 6
      "h => 横断歩道本数:  4本　摩耗率: 100.0%\n"    // 7
      "i => 横断歩道本数:  4本　摩耗率:   0.0%\n");  // 8
  const std::vector<std::size_t> want = {7, 2, 5, 0, 4, 8, 1, 6, 3};
  EXPECT_EQ(default_order(records), want);
}

TEST(Summary, CountsAndBinsTheWearRates) {
  const std::vector<std::pair<double, int>> bins = {{0.0, 0},   {9.99, 0}, {10.0, 1},  {45.5, 4},
                                                    {89.99, 8}, {90.0, 9}, {100.0, 9}, {250.0, 9}};
  for (const auto& [wear, bin] : bins) {
    SCOPED_TRACE(wear);
    EXPECT_EQ(wear_bin(wear), bin);
  }

  const Summary s =
      summarize(parse_results_text("a => 横断歩道本数:  4本　摩耗率:   5.0%\n"
                                   "b => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
                                   "c => 横断歩道本数:  4本　摩耗率:  95.5%\n"
                                   "???\n"
                                   "e => 横断歩道本数:  4本　摩耗率:     0%\n"));
  EXPECT_EQ(s.photos, 5);
  EXPECT_EQ(s.measured, 3);
  EXPECT_EQ(s.errors, 1);
  EXPECT_EQ(s.unreadable, 1);
  const std::array<int, 10> want = {2, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(s.wear_histogram, want);
}

// ---- the page ----

std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

SettingsView some_settings() { return read_settings(std::string("{\"gamma\": 1.5}")); }

TEST(BuildPage, HostileNamesAreEscapedInTextAndEncodedInUrls) {
  std::vector<ReportRow> rows = rows_of(
      "<script>&\"' => 横断歩道本数:  7本　摩耗率:  12.3%\n"
      "<b>bad</b> => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "<i>raw line</i>\n");
  rows[0].thumbs[0] = {Thumbnail::State::kReady, 320, 240};
  rows[1].linked_stages = {"img_gray"};
  const std::string page = build_page(rows, some_settings());

  EXPECT_EQ(page.find("<script>&"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;&amp;&quot;&#39;"), std::string::npos);
  EXPECT_NE(page.find("src=\"thumbs/img_detected%28after%29/%3Cscript%3E%26%22%27.jpg\""),
            std::string::npos);
  EXPECT_NE(page.find("href=\"../img_gray/%3Cb%3Ebad%3C%2Fb%3E.jpg\""), std::string::npos);
  // The page's own script is the only one.
  EXPECT_EQ(count_of(page, "<script"), 1u);
}

TEST(BuildPage, EveryLineIsARowInItsGroupInDefaultOrder) {
  std::vector<ReportRow> rows = rows_of(
      "low => 横断歩道本数:  4本　摩耗率:   5.0%\n"
      "err => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "high => 横断歩道本数:  6本　摩耗率:  80.5%\n"
      "???\n");
  const std::string page = build_page(rows, some_settings());

  EXPECT_EQ(count_of(page, "<tr data-row=\""), rows.size());
  const std::size_t measured = page.find("data-group=\"measured\"");
  const std::size_t errors = page.find("data-group=\"error\"");
  const std::size_t unreadable = page.find("data-group=\"unreadable\"");
  const std::size_t high = page.find("<tr data-row=\"3\"");
  const std::size_t low = page.find("<tr data-row=\"1\"");
  const std::size_t err = page.find("<tr data-row=\"2\"");
  const std::size_t raw = page.find("<tr data-row=\"4\"");
  ASSERT_NE(unreadable, std::string::npos);
  EXPECT_LT(measured, high);
  EXPECT_LT(high, low);
  EXPECT_LT(low, errors);
  EXPECT_LT(errors, err);
  EXPECT_LT(err, unreadable);
  EXPECT_LT(unreadable, raw);
  // Sort keys ride on the rows; an ERROR row has none.
  EXPECT_NE(page.find("data-name=\"high\" data-stripes=\"6\" data-wear=\"80.5\""),
            std::string::npos);
  EXPECT_NE(page.find("data-name=\"err\" class=\"st-error\""), std::string::npos);
}

TEST(BuildPage, MissingImagesAndCornersShowPlaceholders) {
  std::vector<ReportRow> rows = rows_of("p => 横断歩道本数:  4本　摩耗率:   5.0%\n");
  rows[0].thumbs[0] = {Thumbnail::State::kReady, 320, 180};
  rows[0].thumbs[1] = {Thumbnail::State::kUnreadable, 0, 0};
  const std::string page = build_page(rows, some_settings());

  EXPECT_NE(page.find("<img src=\"thumbs/img_detected%28after%29/p.jpg\" width=\"320\" "
                      "height=\"180\""),
            std::string::npos);
  EXPECT_NE(page.find("href=\"../img_detected%28after%29/p.jpg\""), std::string::npos);
  EXPECT_NE(page.find("cannot be decoded"), std::string::npos);
  EXPECT_NE(page.find("no img_width image"), std::string::npos);
  EXPECT_NE(page.find("no corner file"), std::string::npos);
  EXPECT_EQ(page.find("thumbs/img_PCA/"), std::string::npos);
  EXPECT_EQ(count_of(page, "<img "), 1u);
}

TEST(BuildPage, NeedsNothingFromTheNetwork) {
  std::vector<ReportRow> rows = rows_of("p => 横断歩道本数:  4本　摩耗率:   5.0%\n");
  rows[0].thumbs[2] = {Thumbnail::State::kReady, 160, 120};
  const std::string page = build_page(rows, some_settings());
  for (const char* remote :
       {"http:", "https:", "src=\"//", "href=\"//", "<link", "@import", "url(", "<script src"}) {
    SCOPED_TRACE(remote);
    EXPECT_EQ(page.find(remote), std::string::npos);
  }
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<svg"), std::string::npos);
}

TEST(BuildPage, ShowsTheSettingsOrWhyTheyAreMissing) {
  const std::vector<ReportRow> rows = rows_of("p => 横断歩道本数:  4本　摩耗率:   5.0%\n");
  const std::string ready =
      build_page(rows, read_settings(std::string("{\"s_thresh\": 120, \"save_image\": true}")));
  EXPECT_NE(ready.find("<td>s_thresh</td><td>120</td>"), std::string::npos);
  EXPECT_NE(ready.find("<td>save_image</td><td>true</td>"), std::string::npos);

  EXPECT_NE(build_page(rows, read_settings(std::nullopt)).find("../input/config.json not found"),
            std::string::npos);
  EXPECT_NE(build_page(rows, read_settings(std::string("{oops")))
                .find("../input/config.json could not be read: not valid JSON"),
            std::string::npos);
}

TEST(BuildPage, AnEmptyRunStillGivesAPage) {
  const std::string page = build_page({}, read_settings(std::nullopt));
  EXPECT_EQ(count_of(page, "<tr data-row=\""), 0u);
  EXPECT_NE(page.find("No measured photo."), std::string::npos);
  EXPECT_NE(page.find("</html>"), std::string::npos);
}

}  // namespace
}  // namespace cw::tools
