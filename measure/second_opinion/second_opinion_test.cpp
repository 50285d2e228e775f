#include "measure/second_opinion/second_opinion.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace cw::measure {
namespace {

// A stretched window as the locator hands it over: road, and a crossing whose stripes fill most
// of the window's height. Lengths are pixels of the window.
struct Crossing {
  int stripes = 6;
  double width = 0.0;  // stripe width at the reference row; 0: the stripes and their gaps fill
                       // 70 % of the window's width
  double top = 0.25, bottom = 0.8;  // the band's rows at the middle column, shares of the height
  double slope = 0.0;               // rows per column
  std::optional<cv::Point2d> vanishing_point;  // where the stripes' lines meet; none: upright
  double lean = 0.0;   // columns per row of upright stripes leaning together
  double worn = 0.0;   // share of the stripes painted out in round patches
  double shift = 0.0;  // columns the crossing is moved by
  // When set, the crossing starts at the left edge with this share of its first stripe inside.
  std::optional<double> first_inside;
  bool tactile = false;   // a field of pale dots beyond the right end
  bool red_lane = false;  // red surfacing under the middle stripes, all down the window
};

struct Window {
  cv::Mat bgr;
  double worn = 0.0;  // share of the stripes' pixels without paint
};

Window draw(const Crossing& c, cv::Size size = cv::Size(480, 270)) {
  const int w = size.width, h = size.height;
  const double period_share = 0.7 / (c.stripes - 0.5);  // stripes as wide as the gaps
  const double stripe = c.width > 0.0 ? c.width : w * period_share / 2.0;
  const double period = 2.0 * stripe;
  const double length = c.stripes * period - stripe;
  const double first =
      c.first_inside ? -(1.0 - *c.first_inside) * stripe : (w - length) / 2.0 + c.shift;
  const double reference = (c.top + c.bottom) / 2.0 * h;

  cv::Mat bgr(size, CV_8UC3, cv::Scalar(86, 88, 91));
  cv::Mat noise(size, CV_16SC3);
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::NORMAL, 0, 4);
  cv::Mat road;
  bgr.convertTo(road, CV_16SC3);
  road += noise;
  road.convertTo(bgr, CV_8UC3);

  // Round patches where the paint is gone.
  cv::Mat gone = cv::Mat::zeros(size, CV_8UC1);
  if (c.worn > 0.0) {
    cv::RNG patches(11);
    const int count = static_cast<int>(c.worn * c.stripes * 14.0);
    for (int i = 0; i < count; ++i) {
      const cv::Point at(patches.uniform(0, w), patches.uniform(0, h));
      cv::circle(gone, at, static_cast<int>(stripe * 0.45), cv::Scalar(255), cv::FILLED);
    }
  }
  long long painted = 0, lost = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The column where this pixel's line crosses the reference row.
      double u = x - c.lean * (y - reference);
      if (c.vanishing_point) {
        const cv::Point2d v = *c.vanishing_point;
        u = v.x + (x - v.x) * (reference - v.y) / (y - v.y);
      }
      const double top = c.top * h + c.slope * (x - w / 2.0);
      const double bottom = c.bottom * h + c.slope * (x - w / 2.0);
      cv::Vec3b& px = bgr.at<cv::Vec3b>(y, x);
      if (c.red_lane && u >= first + 1.6 * period && u < first + 3.3 * period) {
        px = cv::Vec3b(52, 55, 182);
      }
      const double along = u - first;
      if (y < top || y >= bottom || along < 0.0 || along >= length) continue;
      if (std::fmod(along, period) < stripe) {
        ++painted;
        if (gone.at<std::uint8_t>(y, x) == 255) {
          ++lost;
          continue;
        }
        px = cv::Vec3b(214, 221, 227);
      }
    }
  }
  if (c.tactile) {
    // Blister paving: dots on a grid, from a gap beyond the last stripe to the window's edge.
    for (int y = static_cast<int>(c.top * h); y < static_cast<int>(c.bottom * h); y += 6) {
      for (int x = static_cast<int>(first + length + stripe); x < w; x += 6) {
        cv::circle(bgr, cv::Point(x, y), 2, cv::Scalar(196, 200, 204), cv::FILLED);
      }
    }
  }
  return Window{bgr, painted > 0 ? static_cast<double>(lost) / painted : 0.0};
}

struct Case {
  const char* name;
  Crossing crossing;
  int count;  // painted stripes in the window
};

// Crossings as the window shows them; each case counts its stripes, agrees with the printed count
// of a crossing of that many stripes, and disagrees with one stripe more.
TEST(SecondOpinion, CountsThePaintedStripes) {
  std::vector<Case> cases;
  for (int n = 3; n <= 12; ++n) {
    Crossing c;
    c.stripes = n;
    cases.push_back({"upright", c, n});
  }
  const auto with = [](const char* name, int n, auto change, int count = -1) {
    Crossing c;
    c.stripes = n;
    change(c);
    return Case{name, c, count < 0 ? n : count};
  };
  cases.push_back(with("leaning", 7, [](Crossing& c) { c.lean = 0.35; }));
  cases.push_back(with("tilted", 8, [](Crossing& c) {
    c.slope = 0.25;
    c.top = 0.35;
    c.bottom = 0.65;
  }));
  cases.push_back(with("tilted the other way", 5, [](Crossing& c) {
    c.slope = -0.3;
    c.top = 0.35;
    c.bottom = 0.65;
  }));
  cases.push_back(
      with("in perspective", 9, [](Crossing& c) { c.vanishing_point = cv::Point2d(250, -300); }));
  cases.push_back(with("in perspective, off to one side", 6,
                       [](Crossing& c) { c.vanishing_point = cv::Point2d(-150, -250); }));
  cases.push_back(with("worn", 7, [](Crossing& c) { c.worn = 0.3; }));
  cases.push_back(with("heavily worn", 6, [](Crossing& c) { c.worn = 0.5; }));
  // The first stripe a third inside the window is no stripe to count; two thirds inside it is.
  cases.push_back(with(
      "cut at the left edge", 8, [](Crossing& c) { c.first_inside = 0.3; }, 7));
  cases.push_back(with("just inside the left edge", 8, [](Crossing& c) { c.first_inside = 0.7; }));
  cases.push_back(with("tactile paving beside", 6, [](Crossing& c) {
    c.tactile = true;
    c.shift = -40.0;
  }));
  cases.push_back(with("a red lane across", 8, [](Crossing& c) { c.red_lane = true; }));

  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", " << c.crossing.stripes << " stripes");
    const Window w = draw(c.crossing);
    const SecondOpinion agree = second_opinion(w.bgr, c.count + 1);
    ASSERT_EQ(agree.count, c.count) << agree.reason;
    EXPECT_TRUE(agree.reason.empty());
    ASSERT_TRUE(agree.confidence.has_value());
    EXPECT_GE(*agree.confidence, 0.6);
    EXPECT_EQ(agree.variant_counts.size(), 27u);
    ASSERT_TRUE(agree.wear.has_value());
    EXPECT_NEAR(*agree.wear, w.worn, 0.1);
    ASSERT_TRUE(agree.band.has_value());

    const SecondOpinion disagree = second_opinion(w.bgr, c.count + 2);
    EXPECT_EQ(disagree.count, agree.count);
    ASSERT_TRUE(disagree.confidence.has_value());
    EXPECT_LE(*disagree.confidence, 0.2);
  }
}

// Where the stripes lie in the window: the band's rows and slope and the lines' meeting point.
TEST(SecondOpinion, ReportsTheBandAndTheVanishingPointInWindowPixels) {
  Crossing level;
  level.vanishing_point = cv::Point2d(260, -200);
  const SecondOpinion a = second_opinion(draw(level).bgr, std::nullopt);
  ASSERT_TRUE(a.band.has_value());
  EXPECT_NEAR(a.band->top, 0.25 * 270, 6);
  EXPECT_NEAR(a.band->bottom, 0.8 * 270, 6);
  EXPECT_NEAR(a.band->slope, 0.0, 0.03);
  ASSERT_TRUE(a.vanishing_point.has_value());
  EXPECT_NEAR(a.vanishing_point->x, 260, 25);
  EXPECT_NEAR(a.vanishing_point->y, -200, 40);

  Crossing tilted;
  tilted.slope = 0.2;
  tilted.top = 0.35;
  tilted.bottom = 0.65;
  const SecondOpinion b = second_opinion(draw(tilted).bgr, std::nullopt);
  ASSERT_TRUE(b.band.has_value());
  EXPECT_NEAR(b.band->slope, 0.2, 0.02);
  EXPECT_NEAR(b.band->top, 0.35 * 270, 8);
  EXPECT_NEAR(b.band->bottom, 0.65 * 270, 8);
  // Upright stripes are parallel: their lines meet nowhere.
  EXPECT_FALSE(b.vanishing_point.has_value());
}

// No input makes it fail: what it cannot count gets no count and says why.
TEST(SecondOpinion, GivesNoCountAndAReasonForWindowsWithoutACrossing) {
  Crossing none;
  none.stripes = 1;
  const cv::Mat road = draw(none).bgr;
  cv::Mat lone_line = road.clone();
  lone_line(cv::Rect(200, 0, 20, 270)).setTo(cv::Scalar(214, 221, 227));
  const struct {
    const char* name;
    cv::Mat image;
  } cases[] = {
      {"empty", cv::Mat()},
      {"one pixel", cv::Mat(1, 1, CV_8UC3, cv::Scalar(255, 255, 255))},
      {"too small", cv::Mat(10, 30, CV_8UC3, cv::Scalar(255, 255, 255))},
      {"black", cv::Mat::zeros(270, 480, CV_8UC3)},
      {"all white", cv::Mat(270, 480, CV_8UC3, cv::Scalar(255, 255, 255))},
      {"grey", cv::Mat(270, 480, CV_8UC1, cv::Scalar(200))},
      {"four channels", cv::Mat(270, 480, CV_8UC4, cv::Scalar(200, 200, 200, 255))},
      {"floating point", cv::Mat(270, 480, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5))},
      {"one stripe", road},
      {"one lone line", lone_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::optional<int> printed : {std::optional<int>(7), std::optional<int>()}) {
      const SecondOpinion o = second_opinion(c.image, printed);
      EXPECT_FALSE(o.count.has_value());
      EXPECT_FALSE(o.wear.has_value());
      EXPECT_FALSE(o.reason.empty());
      EXPECT_EQ(o.confidence.has_value(), printed.has_value());
      if (o.confidence) {
        EXPECT_EQ(*o.confidence, 0.0);
      }
    }
  }
}

// Colour noise may show chance regularities, but never makes it fail or back a printed count.
TEST(SecondOpinion, NeverBacksAPrintedCountOnNoise) {
  for (const int seed : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(seed);
    cv::Mat noise(270, 480, CV_8UC3);
    cv::RNG(seed).fill(noise, cv::RNG::UNIFORM, 0, 256);
    const SecondOpinion o = second_opinion(noise, 7);
    EXPECT_EQ(o.count.has_value(), o.reason.empty());
    ASSERT_TRUE(o.confidence.has_value());
    EXPECT_LE(*o.confidence, 0.2);
  }
}

// The printed count is any int the results line could hold, ERROR lines none.
TEST(SecondOpinion, TakesAnyPrintedCount) {
  const cv::Mat window = draw(Crossing{}).bgr;
  for (const int printed : {INT_MIN, -1, 0, 1, INT_MAX}) {
    SCOPED_TRACE(printed);
    const SecondOpinion o = second_opinion(window, printed);
    EXPECT_EQ(o.count, 6);
    ASSERT_TRUE(o.confidence.has_value());
    EXPECT_EQ(*o.confidence, 0.0);
  }
  EXPECT_FALSE(second_opinion(window, std::nullopt).confidence.has_value());
}

void expect_same(const SecondOpinion& a, const SecondOpinion& b) {
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.confidence, b.confidence);
  EXPECT_EQ(a.wear, b.wear);
  EXPECT_EQ(a.variant_counts, b.variant_counts);
  EXPECT_EQ(a.reason, b.reason);
  ASSERT_EQ(a.band.has_value(), b.band.has_value());
  if (a.band) {
    EXPECT_EQ(a.band->top, b.band->top);
    EXPECT_EQ(a.band->bottom, b.band->bottom);
    EXPECT_EQ(a.band->slope, b.band->slope);
  }
  EXPECT_EQ(a.vanishing_point, b.vanishing_point);
}

TEST(SecondOpinion, VariantAgreementIsTheShareOfAllVariantsThatGiveItsCount) {
  const struct {
    const char* what;
    std::optional<int> count;
    std::vector<std::optional<int>> variants;
    std::optional<double> agreement;
  } cases[] = {
      {"all agree", 5, {5, 5, 5}, 1.0},
      {"a variant without a count counts against it", 5, {5, 5, 4, std::nullopt}, 0.5},
      {"no count", std::nullopt, {std::nullopt, std::nullopt}, std::nullopt},
      {"no variants", 5, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SecondOpinion o;
    o.count = c.count;
    o.variant_counts = c.variants;
    EXPECT_EQ(variant_agreement(o), c.agreement);
  }
}

// The details file must not depend on the number of workers, nor on OpenCV's own threads.
TEST(SecondOpinion, IsTheSameOnAnyNumberOfThreads) {
  Crossing c;
  c.stripes = 9;
  c.worn = 0.3;
  c.vanishing_point = cv::Point2d(200, -260);
  c.slope = 0.1;
  const cv::Mat window = draw(c, cv::Size(960, 540)).bgr;
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  const SecondOpinion single = second_opinion(window, 10);
  cv::setNumThreads(std::max(threads, 4));
  const SecondOpinion many = second_opinion(window, 10);
  cv::setNumThreads(threads);
  expect_same(single, many);
  expect_same(single, second_opinion(window, 10));
}

}  // namespace
}  // namespace cw::measure
