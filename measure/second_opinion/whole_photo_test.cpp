#include "measure/second_opinion/whole_photo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cw::measure {
namespace {

// Asphalt: grey with a fixed fine grain, the same on every run.
cv::Mat road(cv::Size size, int level = 70) {
  cv::Mat out(size, CV_8UC3);
  cv::RNG rng(12345);
  cv::Mat grain(size, CV_8UC1);
  rng.fill(grain, cv::RNG::UNIFORM, 0, 12);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const unsigned char v =
          cv::saturate_cast<unsigned char>(level + grain.at<unsigned char>(y, x));
      out.at<cv::Vec3b>(y, x) = cv::Vec3b(v, v, v);
    }
  }
  return out;
}

void quad(cv::Mat& img, std::vector<cv::Point> corners, cv::Scalar colour) {
  cv::fillConvexPoly(img, corners, colour, cv::LINE_8);
}

// A view from the pavement: `n` bars across the view from x0 to x1, the nearest at the bottom,
// each `grow` times thicker than the one beyond it, gaps as wide as the bars.
cv::Mat pavement_view(cv::Size size, int n, double far_thickness, double grow, double top,
                      cv::Scalar paint = cv::Scalar(225, 225, 225)) {
  cv::Mat img = road(size);
  double y = top;
  double t = far_thickness;
  for (int i = 0; i < n; ++i) {
    const int y0 = static_cast<int>(std::lround(y));
    const int y1 = static_cast<int>(std::lround(y + t));
    quad(img, {{40, y0}, {size.width - 40, y0}, {size.width - 30, y1}, {30, y1}}, paint);
    y += 2.0 * t;
    t *= grow;
  }
  return img;
}

// A view from the carriageway: `n` upright bars converging towards a point above the photo.
cv::Mat carriageway_view(cv::Size size, int n, int bar, int gap, int top, int bottom, int left) {
  cv::Mat img = road(size);
  const double vx = size.width / 2.0;
  const double vy = -3.0 * size.height;
  for (int i = 0; i < n; ++i) {
    const double xb0 = left + i * (bar + gap);
    const double xb1 = xb0 + bar;
    const auto at_top = [&](double xb) { return vx + (xb - vx) * (top - vy) / (bottom - vy); };
    quad(img,
         {{static_cast<int>(std::lround(at_top(xb0))), top},
          {static_cast<int>(std::lround(at_top(xb1))), top},
          {static_cast<int>(xb1), bottom},
          {static_cast<int>(xb0), bottom}},
         cv::Scalar(230, 230, 230));
  }
  return img;
}

TEST(WholePhotoSearch, CountsAPavementViewWhoseBarsNarrowWithDistance) {
  const cv::Mat photo = pavement_view(cv::Size(420, 400), 6, 5.0, 1.45, 40.0);
  const WholePhotoCrossing found = whole_photo_search(photo, std::nullopt);
  ASSERT_TRUE(found.count) << found.reason;
  EXPECT_EQ(*found.count, 6);
  EXPECT_EQ(found.cut_by_edge, 0);
  EXPECT_FALSE(found.in_window);  // no window, no share of it
  EXPECT_TRUE(found.reason.empty());
}

TEST(WholePhotoSearch, CountsACarriagewayViewOfBarsTowardsAVanishingPoint) {
  const cv::Mat photo = carriageway_view(cv::Size(480, 300), 7, 22, 24, 110, 250, 70);
  const WholePhotoCrossing found = whole_photo_search(photo, std::nullopt);
  ASSERT_TRUE(found.count) << found.reason;
  EXPECT_EQ(*found.count, 7);
  ASSERT_TRUE(found.outline);
  // Clockwise from the top-left, around the bars, in photo pixels.
  const std::array<cv::Point2d, 4>& o = *found.outline;
  EXPECT_NEAR(o[0].x, 70.0 + (240.0 - 70.0) * 0.0, 25.0);
  EXPECT_NEAR(o[0].y, 110.0, 8.0);
  EXPECT_GT(o[1].x, o[0].x);
  EXPECT_GT(o[2].y, o[1].y);
  EXPECT_LT(o[3].x, o[2].x);
}

TEST(WholePhotoSearch, GivesTheRowsOfABandOfUprightBarsAsAWindowOfItsOwn) {
  // Rows 380 to 520 of 600 hold the bars. The window holds them, with some of the road above
  // and below but not the sky, across all columns but the last (as the template window leaves
  // it out), cut at the photo's last row. A worn piece of a further bar past the end leaves the
  // count unsure, not the window.
  const cv::Size size(480, 600);
  cv::Mat unsure = carriageway_view(size, 7, 22, 24, 380, 520, 70);
  unsure(cv::Rect(70 + 7 * 46, 485, 20, 35)).setTo(cv::Scalar(230, 230, 230));
  const struct {
    const char* what;
    cv::Mat photo;
    bool counted;
  } cases[] = {
      {"a count", carriageway_view(size, 7, 22, 24, 380, 520, 70), true},
      {"paint past an end", unsure, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WholePhotoCrossing found = whole_photo_search(c.photo, std::nullopt);
    EXPECT_EQ(found.count.has_value(), c.counted) << found.reason;
    ASSERT_TRUE(found.band_window);
    const cv::Rect& w = *found.band_window;
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.width, 479);
    EXPECT_LT(w.y, 380);
    EXPECT_GT(w.y, 200);
    EXPECT_EQ(w.y + w.height, 599);
  }
  // Bars across the view from the pavement make no band of upright bars.
  const WholePhotoCrossing along =
      whole_photo_search(pavement_view(cv::Size(420, 400), 6, 5.0, 1.45, 40.0), std::nullopt);
  EXPECT_TRUE(along.count);
  EXPECT_FALSE(along.band_window);
}

TEST(WholePhotoSearch, CountsADistantCrossingWhoseBarsAreBlocksOnASlantingBand) {
  // Far off, the bars are lower than they are wide, and the band falls to the right.
  cv::Mat photo = road(cv::Size(480, 320));
  for (int i = 0; i < 8; ++i) {
    const int x = 60 + 44 * i;
    const int y = 180 + static_cast<int>(std::lround(0.1 * (x - 240)));
    quad(photo, {{x + 3, y}, {x + 25, y}, {x + 22, y + 14}, {x, y + 14}},
         cv::Scalar(225, 225, 225));
  }
  const WholePhotoCrossing found = whole_photo_search(photo, std::nullopt);
  ASSERT_TRUE(found.count) << found.reason;
  EXPECT_EQ(*found.count, 8);
  ASSERT_TRUE(found.outline);
  // Around the blocks, columns 60 to 391 and rows 162 to 196 + 14.
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const cv::Point2d& p : *found.outline) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  EXPECT_NEAR(x0, 60.0, 8.0);
  EXPECT_NEAR(x1, 391.0, 8.0);
  EXPECT_NEAR(y0, 160.0, 10.0);
  EXPECT_NEAR(y1, 210.0, 10.0);
}

TEST(WholePhotoSearch, KeepsYellowBarsThatTheSmallestChannelLoses) {
  const cv::Mat photo =
      pavement_view(cv::Size(420, 400), 6, 5.0, 1.45, 40.0, cv::Scalar(30, 210, 235));
  const WholePhotoCrossing found = whole_photo_search(photo, std::nullopt);
  ASSERT_TRUE(found.count) << found.reason;
  EXPECT_EQ(*found.count, 6);
}

TEST(WholePhotoSearch, CountsTheBarsWhollyInsideTheWindow) {
  // Bars at x 70 + 46 i .. +22 at the bottom, 7 of them, rows 110 to 250.
  const cv::Mat photo = carriageway_view(cv::Size(480, 300), 7, 22, 24, 110, 250, 70);
  struct Case {
    const char* name;
    cv::Rect window;
    int in_window;
  };
  const Case cases[] = {
      {"around the crossing", cv::Rect(40, 90, 400, 180), 7},
      {"half outside it", cv::Rect(0, 90, 230, 180), 3},
      {"beside it", cv::Rect(0, 0, 480, 80), 0},
  };
  for (const Case& c : cases) {
    const WholePhotoCrossing found = whole_photo_search(photo, c.window);
    ASSERT_TRUE(found.count) << c.name << ": " << found.reason;
    EXPECT_EQ(*found.count, 7) << c.name;
    EXPECT_EQ(found.in_window, c.in_window) << c.name;
  }
}

TEST(WholePhotoSearch, CountsAnEndBarCutByThePhotosEdge) {
  // The nearest bar, rows 203 to 239, runs off the bottom of the photo at row 219.
  const cv::Mat photo = pavement_view(cv::Size(420, 220), 7, 6.0, 1.35, 30.0);
  const WholePhotoCrossing found = whole_photo_search(photo, std::nullopt);
  ASSERT_TRUE(found.count) << found.reason;
  EXPECT_EQ(*found.count, 7);
  EXPECT_EQ(found.cut_by_edge, 1);
}

TEST(WholePhotoSearch, EndsTheRunAtAKerbButNotAtAFurtherBarOfNoBarShape) {
  // Six bars from row 60 down, the farthest 5 rows thick; past it, about where a seventh bar
  // would lie, either the light top of the kerb or a seventh bar that is no bar shape.
  struct Case {
    const char* name;
    bool pavement;
    std::optional<int> count;
  };
  const Case cases[] = {
      {"a kerb past the far end", true, 6},
      {"a bar joined to a post past the far end", false, std::nullopt},
  };
  for (const Case& c : cases) {
    cv::Mat photo = pavement_view(cv::Size(420, 400), 6, 5.0, 1.45, 60.0);
    if (c.pavement) {
      // The kerb's light top, 17 rows deep: too thick for the next bar.
      photo(cv::Rect(0, 40, 420, 17)).setTo(cv::Scalar(215, 215, 215));
    } else {
      // The seventh bar joined to a post that stands on it: no bar shape, paint all the same.
      quad(photo, {{40, 53}, {380, 53}, {380, 56}, {40, 56}}, cv::Scalar(225, 225, 225));
      quad(photo, {{200, 0}, {206, 0}, {206, 56}, {200, 56}}, cv::Scalar(225, 225, 225));
    }
    const WholePhotoCrossing found = whole_photo_search(photo, std::nullopt);
    EXPECT_EQ(found.count, c.count) << c.name << ": " << found.reason;
    if (!c.count) {
      EXPECT_EQ(found.reason,
                "paint goes on past an end of the run of bars (merged or broken bars)")
          << c.name;
    }
  }
}

TEST(WholePhotoSearch, CountsTheLargerOfTwoCrossings) {
  cv::Mat photo = carriageway_view(cv::Size(560, 360), 7, 24, 26, 170, 330, 110);
  // A small distant crossing above it.
  for (int i = 0; i < 5; ++i) {
    quad(photo, {{200 + 16 * i, 40}, {207 + 16 * i, 40}, {207 + 16 * i, 80}, {200 + 16 * i, 80}},
         cv::Scalar(230, 230, 230));
  }
  const WholePhotoCrossing found = whole_photo_search(photo, std::nullopt);
  ASSERT_TRUE(found.count) << found.reason;
  EXPECT_EQ(*found.count, 7);
}

TEST(WholePhotoSearch, IgnoresTactilePavingBesideTheCrossing) {
  cv::Mat photo = carriageway_view(cv::Size(560, 360), 7, 24, 26, 150, 310, 150);
  for (int y = 40; y < 340; y += 9) {
    for (int x = 12; x < 110; x += 9) cv::circle(photo, {x, y}, 2, cv::Scalar(200, 200, 200), -1);
  }
  const WholePhotoCrossing found = whole_photo_search(photo, std::nullopt);
  ASSERT_TRUE(found.count) << found.reason;
  EXPECT_EQ(*found.count, 7);
}

TEST(WholePhotoSearch, GivesNoCountWithoutACrossing) {
  struct Case {
    const char* name;
    cv::Mat photo;
  };
  cv::Mat dashed = road(cv::Size(480, 320));
  for (int y = 10; y < 320; y += 60) {
    quad(dashed, {{236, y}, {246, y}, {246, y + 30}, {236, y + 30}}, cv::Scalar(230, 230, 230));
  }
  cv::Mat letters = road(cv::Size(480, 320));
  cv::putText(letters, "STOP", {60, 230}, cv::FONT_HERSHEY_SIMPLEX, 4.0, cv::Scalar(230, 230, 230),
              14);
  cv::Mat lanes = road(cv::Size(480, 320));
  for (int x : {60, 240, 420}) {
    quad(lanes, {{x, 0}, {x + 8, 0}, {x + 8, 319}, {x, 319}}, cv::Scalar(230, 230, 230));
  }
  const Case cases[] = {
      {"plain road", road(cv::Size(480, 320))},
      {"a dashed lane line", dashed},
      {"road lettering", letters},
      {"lane lines far apart", lanes},
  };
  for (const Case& c : cases) {
    const WholePhotoCrossing found = whole_photo_search(c.photo, cv::Rect(10, 10, 200, 100));
    EXPECT_FALSE(found.count) << c.name;
    EXPECT_FALSE(found.in_window) << c.name;
    EXPECT_FALSE(found.outline) << c.name;
    EXPECT_FALSE(found.cut_by_edge) << c.name;
    EXPECT_FALSE(found.band_window) << c.name;
    EXPECT_FALSE(found.reason.empty()) << c.name;
  }
}

TEST(WholePhotoSearch, NeverFailsOnOddPhotos) {
  struct Case {
    const char* name;
    cv::Mat photo;
  };
  const Case cases[] = {
      {"empty", cv::Mat()},
      {"one row", cv::Mat(1, 640, CV_8UC3, cv::Scalar(200, 200, 200))},
      {"tiny", cv::Mat(8, 8, CV_8UC3, cv::Scalar(90, 90, 90))},
      {"grey", cv::Mat(200, 300, CV_8UC3, cv::Scalar(128, 128, 128))},
      {"grey, one channel", cv::Mat(200, 300, CV_8UC1, cv::Scalar(128))},
      {"12 MP, featureless", cv::Mat(3000, 4000, CV_8UC3, cv::Scalar(60, 60, 60))},
      {"a thin strip", cv::Mat(40, 4000, CV_8UC3, cv::Scalar(60, 60, 60))},
  };
  for (const Case& c : cases) {
    const WholePhotoCrossing found = whole_photo_search(c.photo, cv::Rect(0, 0, 5, 5));
    EXPECT_FALSE(found.count) << c.name;
    EXPECT_FALSE(found.reason.empty()) << c.name;
  }
}

TEST(WholePhotoSearch, WorksOnTheShrunkPhotoAndAnswersInPhotoPixels) {
  // The same crossing drawn at twice the working size.
  const cv::Mat small = carriageway_view(cv::Size(480, 300), 7, 22, 24, 110, 250, 70);
  cv::Mat large;
  cv::resize(small, large, cv::Size(1440, 900), 0, 0, cv::INTER_NEAREST);
  const WholePhotoCrossing a = whole_photo_search(small, std::nullopt);
  const WholePhotoCrossing b = whole_photo_search(large, cv::Rect(120, 270, 1200, 540));
  ASSERT_TRUE(a.count && b.count) << a.reason << " / " << b.reason;
  EXPECT_EQ(*a.count, *b.count);
  EXPECT_EQ(b.in_window, 7);
  ASSERT_TRUE(a.outline && b.outline);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR((*b.outline)[i].x, 3.0 * (*a.outline)[i].x, 12.0);
    EXPECT_NEAR((*b.outline)[i].y, 3.0 * (*a.outline)[i].y, 12.0);
  }
}

TEST(WholePhotoSearch, IsTheSameOnAnyNumberOfThreads) {
  const cv::Mat photo = pavement_view(cv::Size(1400, 1000), 6, 12.0, 1.45, 60.0);
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  const WholePhotoCrossing one = whole_photo_search(photo, cv::Rect(0, 0, 700, 1000));
  cv::setNumThreads(8);
  const WholePhotoCrossing eight = whole_photo_search(photo, cv::Rect(0, 0, 700, 1000));
  cv::setNumThreads(threads);
  ASSERT_TRUE(one.count) << one.reason;
  EXPECT_EQ(one.count, eight.count);
  EXPECT_EQ(one.in_window, eight.in_window);
  ASSERT_TRUE(one.outline && eight.outline);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ((*one.outline)[i].x, (*eight.outline)[i].x);
    EXPECT_EQ((*one.outline)[i].y, (*eight.outline)[i].y);
  }
}

}  // namespace
}  // namespace cw::measure
