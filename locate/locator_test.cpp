#include "locate/locator.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace cw::locate {
namespace {

// A dark photo with a bright textured patch whose top-left corner is `at`.
cv::Mat photo_with_patch(cv::Point at) {
  cv::Mat photo(60, 80, CV_8UC3, cv::Scalar(20, 20, 20));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) {
      photo.at<cv::Vec3b>(at.y + y, at.x + x) =
          cv::Vec3b(static_cast<uchar>(100 + 10 * x), static_cast<uchar>(50 + 15 * y), 200);
    }
  }
  return photo;
}

NamedImage cut(const cv::Mat& photo, cv::Rect r, const char* name) {
  return NamedImage{name, photo(r).clone()};
}

TEST(Locator, NormalisedAndSquaredMeasuresFindTheExactPatch) {
  const cv::Point at(37, 21);
  const cv::Mat photo = photo_with_patch(at);
  const std::vector<NamedImage> templates = {cut(photo, cv::Rect(at, cv::Size(12, 10)), "t")};
  // The raw correlations (TM_CCORR, TM_CCOEFF) favour bright areas and need not peak on the patch.
  for (int m : {cv::TM_CCOEFF_NORMED, cv::TM_CCORR_NORMED, cv::TM_SQDIFF, cv::TM_SQDIFF_NORMED}) {
    const auto box = locate_crossing(photo, templates, m);
    ASSERT_TRUE(box) << m;
    EXPECT_EQ(box->top_left, at) << "method " << m;
    EXPECT_EQ(box->bottom_right, at + cv::Point(12, 10)) << "method " << m;
  }
}

TEST(Locator, SquaredDifferenceTakesTheSmallestScore) {
  EXPECT_TRUE(smaller_is_better(cv::TM_SQDIFF));
  EXPECT_TRUE(smaller_is_better(cv::TM_SQDIFF_NORMED));
  EXPECT_FALSE(smaller_is_better(cv::TM_CCOEFF));
  EXPECT_FALSE(smaller_is_better(cv::TM_CCORR));
  const cv::Point at(5, 30);
  const cv::Mat photo = photo_with_patch(at);
  // The first template does not occur in the photo; the second is an exact cut.
  cv::Mat foreign(10, 12, CV_8UC3, cv::Scalar(0, 255, 0));
  const std::vector<NamedImage> templates = {NamedImage{"foreign", foreign},
                                             cut(photo, cv::Rect(at, cv::Size(12, 10)), "exact")};
  const auto sq = locate_crossing(photo, templates, cv::TM_SQDIFF);
  ASSERT_TRUE(sq);
  EXPECT_EQ(sq->top_left, at);
  EXPECT_EQ(match_template(photo, templates[1].image, cv::TM_SQDIFF).score, 0.0);
}

TEST(Locator, EqualScoresGoToTheEarlierTemplate) {
  const cv::Point at(40, 12);
  const cv::Mat photo = photo_with_patch(at);
  // Two exact cuts of different sizes both score 1 under the normalised measure.
  const std::vector<NamedImage> templates = {cut(photo, cv::Rect(at, cv::Size(6, 5)), "small"),
                                             cut(photo, cv::Rect(at, cv::Size(12, 10)), "large")};
  const double s0 = match_template(photo, templates[0].image, cv::TM_CCORR_NORMED).score;
  const double s1 = match_template(photo, templates[1].image, cv::TM_CCORR_NORMED).score;
  ASSERT_EQ(s0, s1);
  const auto box = locate_crossing(photo, templates, cv::TM_CCORR_NORMED);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->bottom_right - box->top_left, cv::Point(6, 5));
}

TEST(Locator, UniformResultPutsTheBoxAtTheOrigin) {
  const cv::Mat photo(20, 30, CV_8UC3, cv::Scalar(90, 90, 90));
  const std::vector<NamedImage> templates = {
      NamedImage{"t", cv::Mat(4, 5, CV_8UC3, cv::Scalar(90, 90, 90))}};
  for (int m : {cv::TM_CCORR, cv::TM_SQDIFF}) {
    const auto box = locate_crossing(photo, templates, m);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->top_left, cv::Point(0, 0)) << m;
  }
}

TEST(Locator, TemplatesLargerThanThePhotoTakeNoPart) {
  const cv::Mat photo = photo_with_patch({3, 4});
  const std::vector<NamedImage> too_big = {NamedImage{"wide", cv::Mat(10, 81, CV_8UC3)},
                                           NamedImage{"high", cv::Mat(61, 10, CV_8UC3)}};
  EXPECT_FALSE(locate_crossing(photo, too_big, cv::TM_CCOEFF_NORMED));
  EXPECT_FALSE(locate_crossing(photo, {}, cv::TM_CCOEFF_NORMED));
  std::vector<NamedImage> mixed = too_big;
  mixed.push_back(cut(photo, cv::Rect(3, 4, 12, 10), "fits"));
  const auto box = locate_crossing(photo, mixed, cv::TM_CCOEFF_NORMED);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->top_left, cv::Point(3, 4));
}

TEST(Locator, TheRunsMeasureIsEntryOneAndEveryEntryIsOneTheLocatorTakes) {
  // The driver passes methods[1]; its scores grow with the match.
  EXPECT_EQ(methods[1], cv::TM_CCOEFF_NORMED);
  EXPECT_FALSE(smaller_is_better(methods[1]));
  // Any entry may be asked for: each locates the exact cut of a uniform patch at the origin
  // of equal results, and the squared differences score that cut 0.
  const cv::Mat photo(20, 30, CV_8UC3, cv::Scalar(90, 90, 90));
  const std::vector<NamedImage> templates = {
      NamedImage{"t", cv::Mat(4, 5, CV_8UC3, cv::Scalar(90, 90, 90))}};
  int smaller = 0;
  for (const int m : methods) {
    const auto box = locate_crossing(photo, templates, m);
    ASSERT_TRUE(box) << m;
    EXPECT_EQ(box->bottom_right - box->top_left, cv::Point(5, 4)) << m;
    if (smaller_is_better(m)) {
      ++smaller;
      EXPECT_EQ(match_template(photo, templates[0].image, m).score, 0.0) << m;
    }
  }
  EXPECT_EQ(smaller, 2) << "the two squared differences";
}

}  // namespace
}  // namespace cw::locate
