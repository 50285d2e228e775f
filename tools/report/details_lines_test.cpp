#include "tools/report/details_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cw::tools {
namespace {

constexpr const char* kPath = "../output/details.jsonl";

std::string ok_line(const std::string& name) {
  return name + " => 横断歩道本数:  6本　摩耗率:  12.5%\n";
}

std::string details(const std::string& name, const std::string& more = "") {
  return "{\"name\":\"" + name + "\",\"status\":\"ok\"" + more + "}\n";
}

// Which records got evidence.
std::vector<bool> paired(const DetailsReading& d) {
  std::vector<bool> out;
  for (const auto& e : d.evidence) out.push_back(e.has_value());
  return out;
}

TEST(DetailsLines, TakeTheEvidenceOfEachPhotoFromItsLine) {
  const std::vector<ResultRecord> records =
      parse_results_text(ok_line("a") + "b => 横断歩道本数:ERROR本　摩耗率:ERROR \n");
  const std::string text =
      details("a",
              ",\"templates\":[{\"score\":0.25},null,{\"score\":0.75}],\"best_template\":2,"
              "\"axis\":{\"angle\":-7.5},\"white_share\":0.125,"
              "\"second_opinion\":{\"count\":5,\"confidence\":0.5185,\"wear\":0.25,"
              "\"reason\":null}") +
      details("b",
              ",\"best_template\":null,\"axis\":null,\"second_opinion\":{\"count\":null,"
              "\"confidence\":null,\"wear\":null,\"reason\":\"no band of regular stripes\"}");
  const DetailsReading d = read_details(text, kPath, records);
  EXPECT_TRUE(d.file_read);
  EXPECT_EQ(d.warning, "");
  ASSERT_TRUE(d.evidence[0].has_value());
  const PhotoEvidence& a = *d.evidence[0];
  EXPECT_EQ(a.template_score, 0.75);
  EXPECT_EQ(a.axis_angle, -7.5);
  EXPECT_EQ(a.white_share, 0.125);
  EXPECT_TRUE(a.second_opinion);
  EXPECT_EQ(a.second_count, 5);
  EXPECT_EQ(a.second_confidence, 0.5185);
  EXPECT_EQ(a.second_wear, 0.25);
  ASSERT_TRUE(d.evidence[1].has_value());
  const PhotoEvidence& b = *d.evidence[1];
  EXPECT_FALSE(b.template_score || b.axis_angle || b.second_count || b.second_confidence);
  EXPECT_TRUE(b.second_opinion);
  EXPECT_EQ(b.second_reason, "no band of regular stripes");
  // A details line of a run before the whole-photo search has neither of its keys.
  EXPECT_FALSE(a.whole_photo || a.whole_photo_learned || b.whole_photo);
}

TEST(DetailsLines, TakeTheWholePhotoCountsWhereTheRunMadeThem) {
  const std::vector<ResultRecord> records =
      parse_results_text(ok_line("a") + ok_line("b") + ok_line("c"));
  const std::string text =
      details("a",
              ",\"whole_photo\":{\"count\":6,\"cut_by_edge\":1,\"in_window\":3,\"outline\":"
              "[[10,20],[300.5,22],[310,90],[5,88]],\"reason\":null},\"whole_photo_learned\":{"
              "\"count\":5,\"cut_by_edge\":0,\"in_window\":null,\"outline\":null,\"reason\":null},"
              // From a run before the strips gave their smaller counts.
              "\"whole_photo_strips\":{\"count\":7,\"reason\":null}") +
      details("b",
              ",\"whole_photo\":{\"count\":null,\"cut_by_edge\":null,\"in_window\":null,"
              "\"outline\":null,\"reason\":\"no band of bars\"},\"whole_photo_strips\":{"
              "\"count\":8,\"also_given\":[6,\"x\",-1,7.5,7],\"reason\":null},"
              "\"whole_photo_opinion\":{\"count\":9,\"agreement\":0.8888888888888888,"
              "\"rows\":[310,560],\"reason\":null}") +
      // An outline that is not four points is no outline; the counts still stand.
      details("c",
              ",\"whole_photo\":{\"count\":4,\"cut_by_edge\":0,\"in_window\":4,\"outline\":"
              "[[1,2],[3,\"x\"],[5,6],[7,8]],\"reason\":null}");
  const DetailsReading d = read_details(text, kPath, records);
  ASSERT_TRUE(d.evidence[0] && d.evidence[0]->whole_photo && d.evidence[0]->whole_photo_learned);
  const WholePhotoCount& a = *d.evidence[0]->whole_photo;
  EXPECT_EQ(a.count, 6);
  EXPECT_EQ(a.cut_by_edge, 1);
  EXPECT_EQ(a.in_window, 3);
  ASSERT_EQ(a.outline.size(), 4u);
  EXPECT_EQ(a.outline[1][0], 300.5);
  EXPECT_EQ(a.outline[3][1], 88.0);
  const WholePhotoCount& learned = *d.evidence[0]->whole_photo_learned;
  EXPECT_EQ(learned.count, 5);
  EXPECT_FALSE(learned.in_window.has_value());
  EXPECT_TRUE(learned.outline.empty());
  ASSERT_TRUE(d.evidence[1] && d.evidence[1]->whole_photo);
  EXPECT_FALSE(d.evidence[1]->whole_photo->count.has_value());
  EXPECT_EQ(d.evidence[1]->whole_photo->reason, "no band of bars");
  EXPECT_FALSE(d.evidence[1]->whole_photo_learned.has_value());
  // The smaller counts along strips: only whole numbers of bars are read.
  ASSERT_TRUE(d.evidence[0]->whole_photo_strips && d.evidence[1]->whole_photo_strips);
  EXPECT_EQ(d.evidence[0]->whole_photo_strips->count, 7);
  EXPECT_TRUE(d.evidence[0]->whole_photo_strips->also_given.empty());
  EXPECT_EQ(d.evidence[1]->whole_photo_strips->also_given, (std::vector<int>{6, 7}));
  ASSERT_TRUE(d.evidence[2] && d.evidence[2]->whole_photo);
  EXPECT_EQ(d.evidence[2]->whole_photo->count, 4);
  EXPECT_TRUE(d.evidence[2]->whole_photo->outline.empty());
  // The second count in the band window, with how far its variants agree; absent before it.
  ASSERT_TRUE(d.evidence[1]->whole_photo_opinion);
  EXPECT_EQ(d.evidence[1]->whole_photo_opinion->count, 9);
  EXPECT_EQ(d.evidence[1]->whole_photo_opinion->agreement, 0.8888888888888888);
  EXPECT_FALSE(d.evidence[0]->whole_photo_opinion || d.evidence[2]->whole_photo_opinion);
  EXPECT_FALSE(d.evidence[0]->whole_photo->agreement);
}

TEST(DetailsLines, ABadFileLeavesThePhotosConcernedWithoutDetailsAndSaysSoOnce) {
  const std::string results =
      ok_line("a") + ok_line("b") + "not a results line\n" + ok_line("c") + ok_line("d");
  const std::vector<ResultRecord> records = parse_results_text(results);
  struct Case {
    const char* what;
    std::optional<std::string> text;
    std::vector<bool> paired;
    std::string warning;
  };
  const std::string a = details("a"), b = details("b"), c = details("c"), d = details("d");
  const std::string raw = details("not a results line");
  const std::vector<Case> cases = {
      {"every line paired; one left over after a stop is no problem",
       a + b + raw + c + d + details("e"),
       {true, true, false, true, true},
       ""},
      {"no details file",
       std::nullopt,
       {false, false, false, false, false},
       "cannot read the details file ../output/details.jsonl; 4 photos are shown without "
       "details"},
      {"cut part way through line 4",
       a + b + raw + "{\"name\":\"c\",\"sta",
       {true, true, false, false, false},
       "../output/details.jsonl line 4 is missing or incomplete: the file ends there; 2 photos "
       "are shown without details"},
      {"an empty file",
       std::string(),
       {false, false, false, false, false},
       "../output/details.jsonl line 1 is missing or incomplete: the file ends there; 4 photos "
       "are shown without details"},
      {"line 2 does not parse",
       a + "{\"name\":\"b\",,}\n" + raw + c + d,
       {true, false, false, true, true},
       "../output/details.jsonl line 2: not a details line; 1 photo is shown without details"},
      {"line 1 is no object",
       "[1,2]\n" + b + raw + c + d,
       {false, true, false, true, true},
       "../output/details.jsonl line 1: not a details line; 1 photo is shown without details"},
      {"line 2 missing: from there the lines are other photos'",
       a + raw + c + d,
       {true, false, false, false, false},
       "../output/details.jsonl line 2: the details of \"not a results line\", but results line "
       "2 is of \"b\"; 3 photos are shown without details"},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    const DetailsReading r = read_details(cs.text, kPath, records);
    EXPECT_EQ(r.file_read, cs.text.has_value());
    EXPECT_EQ(paired(r), cs.paired);
    EXPECT_EQ(r.warning, cs.warning);
  }
}

TEST(DetailsLines, ANameIsComparedWithItsBadBytesAsReplacementCharacters) {
  const std::vector<ResultRecord> records = parse_results_text(ok_line("bad\xff\xfe"));
  EXPECT_TRUE(read_details(details("bad\xef\xbf\xbd\xef\xbf\xbd"), kPath, records).evidence[0]);
  // One replacement character for two bad bytes is another name.
  const DetailsReading one = read_details(details("bad\xef\xbf\xbd"), kPath, records);
  EXPECT_FALSE(one.evidence[0]);
  EXPECT_NE(one.warning.find("line 1: the details of"), std::string::npos) << one.warning;
}

}  // namespace
}  // namespace cw::tools
