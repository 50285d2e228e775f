#include "tools/report/verified_result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cw::tools {
namespace {

ResultRecord record_of(const std::string& line) { return parse_results_text(line + "\n").at(0); }

const char* const kPrinted6 = "p => 横断歩道本数:  6本　摩耗率:  42.5%";  // means 5 painted
const char* const kError = "p => 横断歩道本数:ERROR本　摩耗率:ERROR ";

WholePhotoCount whole(std::optional<int> count) {
  WholePhotoCount w;
  w.count = count;
  w.in_window = count;
  if (!count) w.reason = "no crossing found";
  return w;
}

// A details line's evidence with the given counts; nullopt leaves a count out (not made).
struct Counts {
  std::optional<int> second;  // the second opinion's count; -1 for an opinion without a count
  std::optional<int> whole;   // -1 for a search that found nothing
  std::optional<int> learned;
  std::optional<int> strips = std::nullopt;  // the count along strips across the bars
};

PhotoEvidence evidence_of(const Counts& c) {
  PhotoEvidence e;
  if (c.second) {
    e.second_opinion = true;
    if (*c.second >= 0) e.second_count = *c.second;
    e.second_wear = 0.3125;
  }
  if (c.whole) e.whole_photo = whole(*c.whole >= 0 ? c.whole : std::nullopt);
  if (c.learned) e.whole_photo_learned = whole(*c.learned >= 0 ? c.learned : std::nullopt);
  if (c.strips) e.whole_photo_strips = whole(*c.strips >= 0 ? c.strips : std::nullopt);
  return e;
}

TEST(VerifiedResult, TwoIndependentCountsAgreeingOneOfThemOnTheWholePhoto) {
  struct Case {
    const char* what;
    const char* line;
    Counts counts;
    std::optional<int> stripes;  // verified painted bars; none when not verified
    const char* by;
  };
  const std::optional<int> none;
  const std::vector<Case> cases = {
      {"printed and whole photo agree", kPrinted6, {none, 5, none}, 5, "printed+whole_photo"},
      {"second and whole photo agree", kPrinted6, {4, 4, none}, 4, "second_opinion+whole_photo"},
      {"all three agree", kPrinted6, {5, 5, none}, 5, "printed+second_opinion+whole_photo"},
      {"printed and second alone: both see the window", kPrinted6, {5, none, none}, none, ""},
      {"printed and second agree, whole photo disagrees", kPrinted6, {5, 6, none}, none, ""},
      {"whole photo alone on an ERROR line", kError, {none, 5, none}, none, ""},
      {"every count different", kPrinted6, {4, 6, 7}, none, ""},
      {"the printed count is not read as painted bars", kPrinted6, {none, 6, none}, none, ""},
      {"whole photo found nothing", kPrinted6, {5, -1, none}, none, ""},
      {"second opinion without a count", kPrinted6, {-1, 4, none}, none, ""},
      {"learned and whole photo agree", kPrinted6, {3, 4, 4}, 4, "whole_photo+whole_photo_learned"},
      {"learned and printed agree", kPrinted6, {3, 7, 5}, 5, "printed+whole_photo_learned"},
      {"learned and second agree, classical found nothing",
       kPrinted6,
       {3, -1, 3},
       3,
       "second_opinion+whole_photo_learned"},
      {"two pairs, two numbers: a contradiction", kPrinted6, {6, 5, 6}, none, ""},
      {"all four agree",
       kPrinted6,
       {5, 5, 5},
       5,
       "printed+second_opinion+whole_photo+whole_photo_learned"},
      {"ERROR line verified by second and whole photo",
       kError,
       {4, 4, none},
       4,
       "second_opinion+whole_photo"},
      {"ERROR line, whole photo alone", kError, {3, 4, none}, none, ""},
      {"older details: no whole-photo key", kPrinted6, {5, none, none}, none, ""},
      {"whole photo counts zero bars with the second opinion", kPrinted6, {0, 0, none}, none, ""},
      {"strips and whole photo agree",
       kPrinted6,
       {3, 7, none, 7},
       7,
       "whole_photo+whole_photo_strips"},
      {"strips and printed alone", kPrinted6, {none, none, none, 5}, none, ""},
      {"strips and second opinion alone, whole photo elsewhere",
       kPrinted6,
       {4, 6, none, 4},
       none,
       ""},
      {"strips, whole photo and printed agree",
       kPrinted6,
       {none, 5, none, 5},
       5,
       "printed+whole_photo+whole_photo_strips"},
      {"ERROR line verified by strips and whole photo",
       kError,
       {none, 6, none, 6},
       6,
       "whole_photo+whole_photo_strips"},
      {"strips found nothing", kPrinted6, {none, 5, none, -1}, 5, "printed+whole_photo"},
      {"printed 1 means no bar",
       "p => 横断歩道本数:  1本　摩耗率:  42.5%",
       {none, 0, none},
       none,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PhotoEvidence e = evidence_of(c.counts);
    const VerifiedResult v = verify(record_of(c.line), &e);
    EXPECT_EQ(v.stripes, c.stripes);
    EXPECT_EQ(v.verified(), c.stripes.has_value());
    EXPECT_EQ(verified_by_text(v), c.by);
  }
}

TEST(VerifiedResult, TheSmallerCountsManyStripsGiveConfirmOnlyAWholePhotoCount) {
  // The count along strips is 8, and many of its strips give 7 as well.
  const char* const printed8 = "p => 横断歩道本数:  8本　摩耗率:  42.5%";  // 7 painted
  struct Case {
    const char* what;
    const char* line;
    Counts counts;
    std::vector<int> also_given;
    std::optional<int> stripes;
    const char* by;
  };
  const std::optional<int> none;
  const std::vector<Case> cases = {
      {"whole photo gives the smaller count",
       kPrinted6,
       {none, 7, none, 8},
       {7},
       7,
       "whole_photo+whole_photo_strips"},
      {"whole photo gives the count itself",
       kPrinted6,
       {none, 8, none, 8},
       {7},
       8,
       "whole_photo+whole_photo_strips"},
      {"whole photo gives a count the strips do not", kPrinted6, {none, 7, none, 8}, {6}, none, ""},
      {"printed gives the smaller count: the window",
       printed8,
       {none, none, none, 8},
       {7},
       none,
       ""},
      {"second opinion gives the smaller count", kPrinted6, {7, none, none, 8}, {7}, none, ""},
      {"the smaller count with the whole photo, the count with the learned route",
       kPrinted6,
       {none, 7, 8, 8},
       {7},
       none,
       ""},
      {"printed, whole photo and the smaller count agree",
       printed8,
       {none, 7, none, 8},
       {7},
       7,
       "printed+whole_photo+whole_photo_strips"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhotoEvidence e = evidence_of(c.counts);
    e.whole_photo_strips->also_given = c.also_given;
    const VerifiedResult v = verify(record_of(c.line), &e);
    EXPECT_EQ(v.stripes, c.stripes);
    EXPECT_EQ(verified_by_text(v), c.by);
  }
  // A route without a count gives no other count either.
  PhotoEvidence e = evidence_of({none, 7, none, -1});
  e.whole_photo_strips->also_given = {7};
  EXPECT_FALSE(verify(record_of(kPrinted6), &e).verified());
}

TEST(VerifiedResult, TheSecondCountInTheBandWindowConfirmsOnlyTheSecondOpinion) {
  // The printed 6 means 5 painted.
  struct Case {
    const char* what;
    const char* line;
    Counts counts;
    int in_band;
    std::optional<double> agreement;  // of the count in the band window's variants
    std::optional<int> stripes;
    const char* by;
  };
  const std::optional<int> none;
  const std::vector<Case> cases = {
      {"with the second opinion",
       kPrinted6,
       {4, none, none},
       4,
       0.9,
       4,
       "second_opinion+whole_photo_opinion"},
      {"with the second opinion and the printed count",
       kPrinted6,
       {5, none, none},
       5,
       1.0,
       5,
       "printed+second_opinion+whole_photo_opinion"},
      {"at the least agreement of its variants",
       kPrinted6,
       {4, none, none},
       4,
       kMinOpinionAgreement,
       4,
       "second_opinion+whole_photo_opinion"},
      {"its variants agree too little", kPrinted6, {4, none, none}, 4, 0.8, none, ""},
      {"no agreement written", kPrinted6, {4, none, none}, 4, none, none, ""},
      {"with the printed count alone", kPrinted6, {3, none, none}, 5, 1.0, none, ""},
      {"with the whole-photo search alone", kPrinted6, {3, 7, none}, 7, 1.0, none, ""},
      {"with the strips alone", kPrinted6, {3, none, none, 7}, 7, 1.0, none, ""},
      {"another number verified by printed and whole photo: a contradiction",
       kPrinted6,
       {4, 5, none},
       4,
       1.0,
       none,
       ""},
      {"the same number as printed and whole photo",
       kPrinted6,
       {5, 5, none},
       5,
       1.0,
       5,
       "printed+second_opinion+whole_photo+whole_photo_opinion"},
      {"an ERROR line", kError, {6, none, none}, 6, 0.9, 6, "second_opinion+whole_photo_opinion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhotoEvidence e = evidence_of(c.counts);
    e.whole_photo_opinion = whole(c.in_band);
    e.whole_photo_opinion->agreement = c.agreement;
    const VerifiedResult v = verify(record_of(c.line), &e);
    EXPECT_EQ(v.stripes, c.stripes);
    EXPECT_EQ(verified_by_text(v), c.by);
    // Agreeing with the second opinion, it has the second opinion's wear (0.3125).
    EXPECT_EQ(v.wear_percent.has_value(), v.verified());
    if (v.verified()) {
      EXPECT_NEAR(*v.wear_percent, 31.25, 0.051);
    }
  }
}

TEST(VerifiedResult, WithoutDetailsOrAsAnUnreadableLineNothingIsVerified) {
  EXPECT_FALSE(verify(record_of(kPrinted6), nullptr).verified());
  EXPECT_FALSE(verify(record_of(kError), nullptr).verified());
  const PhotoEvidence e = evidence_of({5, 5, std::nullopt});
  EXPECT_FALSE(verify(record_of("not a results line"), &e).verified());
}

TEST(VerifiedResult, TheWearIsTheSecondOpinionsForEveryVerifiedResult) {
  PhotoEvidence e = evidence_of({4, 5, std::nullopt});
  e.second_wear = 0.61249;
  // Verified by printed and whole photo: the second opinion's wear all the same.
  VerifiedResult v = verify(record_of(kPrinted6), &e);
  ASSERT_TRUE(v.verified());
  EXPECT_EQ(v.wear_percent, 61.2);
  EXPECT_EQ(verified_wear_text(v), "61.2");
  // No second wear estimate: a verified count without a verified wear.
  e.second_wear.reset();
  v = verify(record_of(kPrinted6), &e);
  EXPECT_TRUE(v.verified());
  EXPECT_FALSE(v.wear_percent.has_value());
  EXPECT_EQ(verified_wear_text(v), "");
  // Not verified: no verified wear, whatever the second opinion says.
  e.second_wear = 0.9;
  e.whole_photo = whole(7);
  v = verify(record_of(kPrinted6), &e);
  EXPECT_FALSE(v.verified());
  EXPECT_FALSE(v.wear_percent.has_value());
  // Verified by the whole photo's two counts alone: the window the wear was measured in may
  // not hold that crossing, so there is no verified wear.
  e.whole_photo_strips = whole(7);
  v = verify(record_of(kPrinted6), &e);
  EXPECT_EQ(verified_by_text(v), "whole_photo+whole_photo_strips");
  EXPECT_FALSE(v.wear_percent.has_value());
}

}  // namespace
}  // namespace cw::tools
