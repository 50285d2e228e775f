#include "tools/report/review_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cw::tools {
namespace {

FlagValue::State state(const ReviewFlags& f, Flag which) {
  return f[static_cast<std::size_t>(which)].state;
}
const std::string& reason(const ReviewFlags& f, Flag which) {
  return f[static_cast<std::size_t>(which)].reason;
}

// A results line with what its details say, and the state and whole reason one flag should get.
struct EvidenceCase {
  const char* line;
  bool details_file;
  std::optional<PhotoEvidence> evidence;
  FlagValue::State want;
  const char* reason;  // the whole reason
};

void expect_flag(Flag which, const std::vector<EvidenceCase>& cases) {
  for (const EvidenceCase& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " " + c.reason);
    const ResultRecord r = parse_results_line(c.line, 1);
    FlagInputs in;
    in.record = &r;
    in.details_file = c.details_file;
    if (c.evidence) in.evidence = &*c.evidence;
    const ReviewFlags flags = review_flags(in, {});
    EXPECT_EQ(state(flags, which), c.want);
    EXPECT_EQ(reason(flags, which), c.reason);
  }
}

TEST(SurveyFigures, MedianOfTheMeasuredCounts) {
  EXPECT_FALSE(survey_figures({}).median_count.has_value());
  const auto records = parse_results_text(
      "a => 横断歩道本数:  4本　摩耗率:   5.0%\n"
      "b => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "c => 横断歩道本数:  9本　摩耗率:  80.5%\n"
      "???\n");
  EXPECT_DOUBLE_EQ(*survey_figures(records).median_count, 6.5);
  // The usual wear of a survey needs a few results to speak of.
  EXPECT_FALSE(survey_figures(records).median_wear.has_value());
  const auto five = parse_results_text(
      "a => 横断歩道本数:  4本　摩耗率:   5.0%\n"
      "b => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "c => 横断歩道本数:  4本　摩耗率:  80.5%\n"
      "d => 横断歩道本数:  4本　摩耗率:     0%\n"
      "e => 横断歩道本数:  4本　摩耗率:  20.0%\n");
  EXPECT_DOUBLE_EQ(*survey_figures(five).median_wear, 10.0);
}

TEST(ReviewFlags, EachFlagMarksItsCaseWithItsReason) {
  SurveyFigures survey;
  survey.median_count = 6.0;
  survey.median_wear = 25.0;
  const WindowCorners inside{10, 100, 600, 300};
  struct Case {
    const char* line;
    std::optional<WindowCorners> corners;
    int height;
    Flag flag;
    FlagValue::State want;
    const char* reason;  // part of the reason
  };
  const FlagValue::State raised = FlagValue::State::kRaised, clear = FlagValue::State::kClear,
                         na = FlagValue::State::kNotAvailable;
  const std::vector<Case> cases = {
      {"p => 横断歩道本数:236本　摩耗率:  20.0%", inside, 480, Flag::kCountHigh, raised,
       "above 20"},
      {"p => 横断歩道本数: 21本　摩耗率:  20.0%", inside, 480, Flag::kCountHigh, raised,
       "above 20"},
      {"p => 横断歩道本数: 13本　摩耗率:  20.0%", inside, 480, Flag::kCountHigh, raised,
       "above twice the survey's median of 6"},
      {"p => 横断歩道本数: 12本　摩耗率:  20.0%", inside, 480, Flag::kCountHigh, clear, ""},
      {"p => 横断歩道本数:ERROR本　摩耗率:ERROR ", inside, 480, Flag::kErrorLine, raised, "ERROR"},
      {"p => 横断歩道本数:  7本　摩耗率:  20.0%", inside, 480, Flag::kErrorLine, clear, ""},
      {"p => 横断歩道本数:  7本　摩耗率:     0%", inside, 480, Flag::kZeroWear, raised,
       "printed as 0"},
      {"p => 横断歩道本数:  7本　摩耗率:   0.0%", inside, 480, Flag::kZeroWear, clear, ""},
      {"p => 横断歩道本数:  7本　摩耗率:  20.0%", WindowCorners{0, 0, 600, 300}, 480,
       Flag::kWindowEdge, raised, "top edge"},
      {"p => 横断歩道本数:  7本　摩耗率:  20.0%", WindowCorners{0, 100, 639, 479}, 480,
       Flag::kWindowEdge, raised, "bottom edge"},
      {"p => 横断歩道本数:  7本　摩耗率:  20.0%", WindowCorners{0, 0, 639, 479}, 480,
       Flag::kWindowEdge, raised, "top and bottom"},
      // The left and right edges tell nothing: the window is widened to them on most photos.
      {"p => 横断歩道本数:  7本　摩耗率:  20.0%", WindowCorners{0, 1, 639, 478}, 480,
       Flag::kWindowEdge, clear, ""},
      {"p => 横断歩道本数:  7本　摩耗率:  20.0%", std::nullopt, 480, Flag::kWindowEdge, na,
       "no corner file"},
      {"p => 横断歩道本数:  7本　摩耗率:  20.0%", inside, 0, Flag::kWindowEdge, na,
       "photo height unknown"},
      {"p => 横断歩道本数:ERROR本　摩耗率:ERROR ", WindowCorners{0, 0, 639, 300}, 480,
       Flag::kWindowEdge, raised, "top edge"},
      // The survey's median wear is 25 here.
      {"p => 横断歩道本数:  7本　摩耗率:  55.5%", inside, 480, Flag::kWearApart, raised,
       "wear 55.5% is 30.5 points from the survey's median of 25%"},
      {"p => 横断歩道本数:  7本　摩耗率:  55.0%", inside, 480, Flag::kWearApart, clear, ""},
      {"p => 横断歩道本数:  7本　摩耗率:   0.0%", inside, 480, Flag::kWearApart, clear, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ResultRecord r = parse_results_line(c.line, 1);
    FlagInputs in;
    in.record = &r;
    in.corners = c.corners;
    in.photo_height = c.height;
    const ReviewFlags flags = review_flags(in, survey);
    EXPECT_EQ(state(flags, c.flag), c.want);
    EXPECT_NE(reason(flags, c.flag).find(c.reason), std::string::npos) << reason(flags, c.flag);
    EXPECT_EQ(needs_check(flags), c.want == raised || r.status == RecordStatus::kError);
  }
}

TEST(ReviewFlags, AnUnreadableLineIsNoResultAndReasonsJoin) {
  const ResultRecord raw = parse_results_line("garbage", 4);
  FlagInputs in;
  in.record = &raw;
  const ReviewFlags none = review_flags(in, {});
  EXPECT_FALSE(needs_check(none));
  for (const FlagValue& f : none) EXPECT_EQ(f.state, FlagValue::State::kClear);

  const ResultRecord both = parse_results_line("p => 横断歩道本数: 99本　摩耗率:     0%", 1);
  in.record = &both;
  const ReviewFlags flags = review_flags(in, {});
  EXPECT_EQ(raised_reasons(flags),
            "99 stripes printed: above 20; wear printed as 0: more white found than the crossing "
            "can hold");
}

TEST(ReviewFlags, TheIndependentCountBacksOrDoubtsThePrintedCount) {
  const FlagValue::State raised = FlagValue::State::kRaised, clear = FlagValue::State::kClear,
                         na = FlagValue::State::kNotAvailable;
  const auto opinion = [](std::optional<int> count, double confidence, const char* reason = "") {
    PhotoEvidence e;
    e.second_opinion = true;
    e.second_count = count;
    e.second_confidence = confidence;
    e.second_reason = reason;
    return e;
  };
  PhotoEvidence no_window;  // a details line without a second opinion
  const char* six = "p => 横断歩道本数:  6本　摩耗率:  20.0%";
  const std::vector<EvidenceCase> cases = {
      {six, true, opinion(5, 0.8), clear, ""},
      {six, true, opinion(5, 0.5), clear, ""},
      {six, true, opinion(4, 0.0), raised,
       "the independent count finds 4 painted stripes where the printed 6 means 5"},
      {six, true, opinion(5, 14.0 / 27.0 - 0.04), raised,
       "only 48% of the independent count's variants find the 5 painted stripes that the printed "
       "6 means"},
      {six, true, opinion(std::nullopt, 0.0, "no band of regular stripes"), raised,
       "the independent count finds no stripes to count (no band of regular stripes); the "
       "printed 6 means 5"},
      {six, false, std::nullopt, na, "no details file"},
      {six, true, std::nullopt, na, "no details for this photo"},
      {six, true, no_window, na, "no second opinion in the details"},
      {"p => 横断歩道本数:ERROR本　摩耗率:ERROR ", true, opinion(std::nullopt, 0.0), clear, ""},
  };
  expect_flag(Flag::kDisagree, cases);
}

TEST(ReviewFlags, TheWearFlagsStandInOnlyWhereThereIsNoSecondOpinion) {
  // Printed 0 and far from the survey's median wear: both flags, unless a second opinion judges
  // the count; it backs this one, so nothing is raised then.
  SurveyFigures survey;
  survey.median_count = 6.0;
  survey.median_wear = 45.0;
  const ResultRecord r = parse_results_line("p => 横断歩道本数:  6本　摩耗率:     0%", 1);
  PhotoEvidence backed;
  backed.second_opinion = true;
  backed.second_count = 5;
  backed.second_confidence = 1.0;
  backed.whole_photo = WholePhotoCount{5, 0, 5, {}, "", {}, std::nullopt};
  FlagInputs in;
  in.record = &r;
  in.corners = WindowCorners{10, 100, 600, 300};
  in.photo_height = 480;
  in.details_file = true;
  EXPECT_EQ(state(review_flags(in, survey), Flag::kZeroWear), FlagValue::State::kRaised);
  EXPECT_EQ(state(review_flags(in, survey), Flag::kWearApart), FlagValue::State::kRaised);
  in.evidence = &backed;
  const ReviewFlags with = review_flags(in, survey);
  EXPECT_FALSE(needs_check(with)) << raised_reasons(with);
  for (const FlagValue& f : with) EXPECT_EQ(f.state, FlagValue::State::kClear) << f.reason;
}

// The whole-photo search against the window: raised when the window holds fewer of the bars it
// finds, not available where the details cannot say.
TEST(ReviewFlags, TheWindowMissesBarsThatTheWholePhotoSearchFinds) {
  const FlagValue::State raised = FlagValue::State::kRaised, clear = FlagValue::State::kClear,
                         na = FlagValue::State::kNotAvailable;
  const auto found = [](std::optional<int> count, std::optional<int> in_window,
                        const char* why = "") {
    PhotoEvidence e;
    e.whole_photo = WholePhotoCount{count, 0, in_window, {}, why, {}, std::nullopt};
    return e;
  };
  PhotoEvidence older;  // a details line of a run without the whole-photo search
  older.second_opinion = true;
  older.second_count = 5;
  const char* six = "p => 横断歩道本数:  6本　摩耗率:  20.0%";
  const char* error = "p => 横断歩道本数:ERROR本　摩耗率:ERROR ";
  const std::vector<EvidenceCase> cases = {
      {six, true, found(6, 3), raised, "the window holds 3 of the 6 bars found in the photo"},
      {six, true, found(1, 0), raised, "the window holds 0 of the 1 bar found in the photo"},
      {error, true, found(5, 2), raised, "the window holds 2 of the 5 bars found in the photo"},
      {six, true, found(5, 5), clear, ""},
      {six, true, found(std::nullopt, std::nullopt, "no band of bars"), na,
       "the whole-photo search finds no crossing (no band of bars)"},
      {six, true, found(5, std::nullopt), na, "no window"},
      {six, true, older, na, "no whole-photo search in the details"},
      {six, true, std::nullopt, na, "no details for this photo"},
      {six, false, std::nullopt, na, "no details file"},
  };
  expect_flag(Flag::kWindowMisses, cases);
}

}  // namespace
}  // namespace cw::tools
