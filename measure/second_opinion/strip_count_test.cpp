#include "measure/second_opinion/strip_count.h"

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
  cv::Mat grain(size, CV_8UC1);
  cv::RNG rng(4321);
  rng.fill(grain, cv::RNG::UNIFORM, 0, 12);
  cv::Mat grey = grain + cv::Scalar(level);
  cv::Mat out;
  cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
  return out;
}

struct View {
  int bars = 6;
  double far_thickness = 8.0;
  double grow = 1.3;  // each bar this many times thicker than the one beyond it
  double top = 60.0;
  bool crack = false;  // a thin line of road along the middle of the fifth bar
};

// A view from the pavement along a crossing: its bars lie across the view, the nearest at the
// bottom, gaps as wide as the bar beyond them. A bar that runs past the bottom is cut by it.
cv::Mat pavement_view(cv::Size size, const View& v) {
  cv::Mat img = road(size);
  double y = v.top;
  double t = v.far_thickness;
  for (int i = 0; i < v.bars; ++i) {
    const int y0 = static_cast<int>(std::lround(y));
    const int y1 = static_cast<int>(std::lround(y + t));
    const std::vector<cv::Point> bar = {
        {60, y0}, {size.width - 60, y0}, {size.width - 40, y1}, {40, y1}};
    cv::fillConvexPoly(img, bar, cv::Scalar(225, 225, 225), cv::LINE_8);
    if (v.crack && i == 4) {
      const int mid = (y0 + y1) / 2;
      cv::rectangle(img, cv::Rect(0, mid, size.width, 2), cv::Scalar(75, 75, 75), cv::FILLED);
    }
    y += 2.0 * t;
    t *= v.grow;
  }
  return img;
}

cv::Mat turned_by(const cv::Mat& img, double degrees) {
  const cv::Mat turn = cv::getRotationMatrix2D(
      cv::Point2f(static_cast<float>(img.cols) / 2.0f, static_cast<float>(img.rows) / 2.0f),
      degrees, 1.0);
  cv::Mat out;
  cv::warpAffine(img, out, turn, img.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

TEST(StripCount, CountsTheBarsOfAViewAlongTheCrossing) {
  struct Case {
    const char* what;
    View view;
    cv::Size size;
    double roll_degrees;
    int count;
  };
  const Case cases[] = {
      {"six bars", {}, {480, 360}, 0.0, 6},
      {"eight bars narrowing faster", {8, 5.0, 1.22, 30.0, false}, {480, 360}, 0.0, 8},
      {"the photo rolled", {}, {480, 360}, 12.0, 6},
      // The seventh bar starts 16 rows above the bottom and runs out of the photo.
      {"the nearest bar cut by the bottom edge", {7, 8.0, 1.3, 60.0, false}, {480, 280}, 0.0, 7},
      {"a crack along a bar", {6, 8.0, 1.3, 60.0, true}, {480, 360}, 0.0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cv::Mat photo = pavement_view(c.size, c.view);
    if (c.roll_degrees != 0.0) photo = turned_by(photo, c.roll_degrees);
    const StripCount s = strip_count(photo);
    EXPECT_EQ(s.count, c.count) << s.reason;
    EXPECT_EQ(s.reason, "");
  }
}

// A view along the crossing with a light patch from column `x`, `width` wide (none at 0), where
// a further bar would lie past the far one: a sheet of paper, a drain cover, a lit patch.
cv::Mat view_with_patch(const View& v, int x, int width) {
  cv::Mat photo = pavement_view({480, 360}, v);
  if (width > 0) {
    cv::rectangle(photo, cv::Rect(x, 48, width, 6), cv::Scalar(225, 225, 225), cv::FILLED);
  }
  return photo;
}

TEST(StripCount, AFewStripsSeeingOneMoreBarDoNotMakeTheCount) {
  // Six bars, and where a seventh would lie past the far one, a small light patch (a sheet of
  // paper, a drain cover) that only the strips through it see as one more bar.
  struct Case {
    const char* what;
    int patch_width;
    int count;
  };
  const Case cases[] = {
      {"no patch", 0, 6},
      {"a patch narrower than a strip", 12, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StripCount s = strip_count(view_with_patch({}, 220, c.patch_width));
    EXPECT_EQ(s.count, c.count) << s.reason;
    EXPECT_EQ(s.reason, "");
  }
}

TEST(StripCount, GivesTooTheSmallerCountsThatManyStripsGive) {
  // Where a seventh bar would lie past the far one, a light patch across part of the view: the
  // strips through it see one more bar, and the count that the other strips give stands beside
  // the count.
  struct Case {
    const char* what;
    int bars;
    int patch_width;
    std::optional<int> count;
    std::vector<int> also_given;
  };
  const Case cases[] = {
      {"no patch", 6, 0, 6, {}},
      {"a patch across a tenth", 6, 40, 7, {6}},
      {"a patch across a third", 6, 130, 7, {6}},
      // Five bars are what the nearest bars of a larger crossing give too.
      {"five bars and a patch across a third", 5, 130, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    View v;
    v.bars = c.bars;
    const StripCount s = strip_count(view_with_patch(v, 200, c.patch_width));
    EXPECT_EQ(s.count, c.count) << s.reason;
    EXPECT_EQ(s.also_given, c.also_given);
  }
}

TEST(StripCount, CountsABarCutByTheEdgeButNotTheDullerPavingThere) {
  // Six bars, the nearest ending at row 234; from row 262 to the bottom edge, after a gap like
  // the one before it, either paint (a seventh bar the edge cuts) or the light grey paving of
  // the pavement the photographer stands on, duller than the paint.
  struct Case {
    const char* what;
    int level;
    int count;
  };
  const Case cases[] = {
      {"a bar cut by the edge", 225, 7},
      {"the paving under the camera", 170, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cv::Mat photo = pavement_view({480, 280}, {});
    cv::rectangle(photo, cv::Rect(40, 262, 400, 18), cv::Scalar(c.level, c.level, c.level),
                  cv::FILLED);
    EXPECT_EQ(strip_count(photo).count, c.count);
  }
}

TEST(StripCount, GivesNoCountWhereNoCrossingLiesAcrossTheView) {
  // Upright bars, as a crossing seen from the carriageway shows them.
  cv::Mat upright = road({480, 360});
  for (int i = 0; i < 7; ++i) {
    cv::rectangle(upright, cv::Rect(40 + 60 * i, 80, 30, 200), cv::Scalar(225, 225, 225),
                  cv::FILLED);
  }
  // Bars of one width at one spacing: a fence or a ladder, not a crossing seen along it.
  cv::Mat even = road({480, 360});
  for (int i = 0; i < 7; ++i) {
    cv::rectangle(even, cv::Rect(40, 40 + 40 * i, 400, 20), cv::Scalar(225, 225, 225), cv::FILLED);
  }
  struct Case {
    const char* what;
    cv::Mat photo;
    const char* reason;
  };
  const Case cases[] = {
      {"bare road", road({480, 360}), "no edges in the photo"},
      {"upright bars", upright, "the bars do not lie across the view"},
      {"bars that do not widen", even,
       "no run of bars widening towards the camera on enough strips"},
      {"too few bars", pavement_view({480, 360}, {4, 12.0, 1.3, 80.0, false}),
       "no run of bars widening towards the camera on enough strips"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StripCount s = strip_count(c.photo);
    EXPECT_FALSE(s.count.has_value());
    EXPECT_EQ(s.reason, c.reason);
  }
}

TEST(StripCount, NeverFailsOnOddPhotos) {
  const cv::Mat odd[] = {
      cv::Mat(),
      cv::Mat(100, 100, CV_8UC1, cv::Scalar(128)),
      cv::Mat(1, 1000, CV_8UC3, cv::Scalar(200, 200, 200)),
      cv::Mat(20, 20, CV_8UC3, cv::Scalar(0, 0, 0)),
      cv::Mat(40, 3000, CV_8UC3, cv::Scalar(90, 90, 90)),
  };
  for (const cv::Mat& photo : odd) {
    StripCount s;
    EXPECT_NO_THROW(s = strip_count(photo));
    EXPECT_FALSE(s.count.has_value());
    EXPECT_FALSE(s.reason.empty());
  }
}

TEST(StripCount, TheCountIsTheSameOnALargePhotoShrunkToTheWorkingSize) {
  // Twice the working size: shrunk by pixel area, the view counts as it does at its own size.
  cv::Mat small = pavement_view({960, 720}, {6, 16.0, 1.3, 120.0, false});
  cv::Mat large;
  cv::resize(small, large, cv::Size(1920, 1440), 0, 0, cv::INTER_LINEAR);
  EXPECT_EQ(strip_count(small).count, 6);
  EXPECT_EQ(strip_count(large).count, 6);
}

}  // namespace
}  // namespace cw::measure
