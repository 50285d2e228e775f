#include "measure/band_wear.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace cw::measure {
namespace {

// A mask whose rows are given as strings of '#' (255) and '.' (0).
cv::Mat mask_from(const std::vector<std::string>& rows) {
  cv::Mat mask =
      cv::Mat::zeros(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), CV_8UC1);
  for (int r = 0; r < mask.rows; ++r) {
    for (int c = 0; c < mask.cols; ++c) {
      if (rows[r][c] == '#') mask.at<unsigned char>(r, c) = 255;
    }
  }
  return mask;
}

TEST(BandWear, RegionOriginLeavesOutTheLastColumn) {
  cv::Mat mask = cv::Mat::zeros(10, 20, CV_8UC1);
  mask(cv::Rect(3, 5, 5, 1)).setTo(255);
  mask.at<unsigned char>(5, 19) = 255;
  mask.at<unsigned char>(5, 10) = 254;  // not white
  EXPECT_EQ(region_origin(mask, {{0, 5}, {19, 5}}, 0, 19), 5);
  EXPECT_EQ(region_origin(mask, {{0, 5}, {19, 5}}, 4, 4), 0);
  EXPECT_THROW(region_origin(mask, {{0, 5}, {19, 5}}, 0, 21), std::out_of_range);
}

TEST(BandWear, BandEndsWhereTheShiftedAxisThinsOut) {
  struct Case {
    const char* name;
    std::vector<std::string> mask;
    AxisSegment seg;
    int y_coordinate;
    double standard_white;
    int white_y_min;
    int white_y_max;
  };
  const std::vector<std::string> band = {
      "..........",  // 0
      "..........",  // 1
      "##########",  // 2
      "##########",  // 3
      "##########",  // 4
      "##########",  // 5
      "##########",  // 6
      "..........",  // 7
  };
  // Axis count 10 (columns 0..9); the half rows hold 5 white pixels there.
  const std::vector<std::string> half = {
      "###########", "#####......", "###########", "###########",
      "###########", "#####......", "###########",
  };
  const std::vector<std::string> top = {
      "##########", "##########", "##########", "..........", "..........", "..........",
  };
  const std::vector<std::string> bottom(top.rbegin(), top.rend());
  const std::vector<std::string> white(6, std::string(10, '#'));
  const std::vector<std::string> black(6, std::string(10, '.'));
  const AxisSegment row4{{0, 4}, {9, 4}};
  const Case cases[] = {
      {"band rows 2..6", band, row4, 4, 0.5, 1, 7},
      // Half the axis count is enough (the comparison is strict); less than half is not.
      {"exactly half passes", half, {{0, 3}, {10, 3}}, 3, 0.5, 0, 6},
      {"below half fails", half, {{0, 3}, {10, 3}}, 3, 0.6, 1, 5},
      // Reference row at an edge: no offset to test on that side; the other side still compares
      // with the axis count.
      {"reference row 0", top, {{0, 0}, {9, 0}}, 0, 0.5, 0, 3},
      {"reference row height - 1", bottom, {{0, 5}, {9, 5}}, 5, 0.5, 2, 5},
      // No white on the axis (region_origin 0), or no required share: the whole height.
      {"black axis", black, {{0, 2}, {9, 2}}, 2, 0.5, 0, 5},
      {"standard_white 0", band, row4, 4, 0.0, 0, 7},
      {"standard_white negative", band, row4, 4, -1.0, 0, 7},
      // Descending to the right (rows 0 at x = 0 up to 5): the offset 1 already leaves the mask in
      // the first column and counts nothing, though the mask is white everywhere.
      {"descending axis", white, {{0, 0}, {9, 5}}, 3, 0.5, 2, 5},
      // Rising to the right (row 5 at x = 0): the downward offset 1 leaves at the first column.
      {"rising axis", white, {{0, 5}, {9, 0}}, 2, 0.5, 0, 3},
  };
  for (const Case& c : cases) {
    const cv::Mat mask = mask_from(c.mask);
    const int x_min = std::min(c.seg.vec1.x, c.seg.vec2.x);
    const int x_max = std::max(c.seg.vec1.x, c.seg.vec2.x);
    const int origin = region_origin(mask, c.seg, x_min, x_max);
    const BandExtent b =
        band_extent(mask, c.seg, x_min, x_max, c.y_coordinate, origin, c.standard_white);
    EXPECT_EQ(b.white_y_min, c.white_y_min) << c.name;
    EXPECT_EQ(b.white_y_max, c.white_y_max) << c.name;
  }
}

TEST(BandWear, ThetaIsTheOneArgumentArcTangentInDegrees) {
  struct Case {
    AxisSegment seg;
    double theta;
  };
  const Case cases[] = {
      {{{0, 0}, {10, 10}}, 45.0},
      {{{10, 10}, {0, 0}}, 45.0},
      {{{0, 10}, {10, 0}}, -45.0},
      {{{10, 0}, {0, 10}}, -45.0},
      {{{0, 7}, {99, 7}}, 0.0},
      // (atan(3 / 7) * 180) / pi, which differs in the last bit from atan(3 / 7) * (180 / pi).
      {{{0, 0}, {7, 3}}, 23.19859051364819},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(theta(c.seg), c.theta) << c.seg.vec1 << " " << c.seg.vec2;
  }
}

TEST(BandWear, RotateXIsACounterclockwiseMatrix) {
  const cv::Matx22d r = rotate_x(30.0);
  EXPECT_DOUBLE_EQ(r(0, 0), std::sqrt(3.0) / 2.0);
  EXPECT_DOUBLE_EQ(r(0, 1), -0.5);
  EXPECT_DOUBLE_EQ(r(1, 0), 0.5);
  EXPECT_DOUBLE_EQ(r(1, 1), std::sqrt(3.0) / 2.0);
}

TEST(BandWear, RotationWithThetaZeroChangesNothing) {
  cv::Mat raw = cv::Mat::zeros(31, 40, CV_8UC1);
  raw(cv::Rect(3, 4, 10, 7)).setTo(255);
  const cv::Mat dst = rotate_mask(raw, 0.0);
  EXPECT_EQ(cv::countNonZero(dst != raw), 0);
  EXPECT_EQ(rotate_point({100, 300}, 0.0, {800, 600}), (Point64{100, 300}));
}

TEST(BandWear, RotatedPointLandsOnItsPixelInTheTurnedMask) {
  // A white block around each point stays fully white at its centre after the turn, so the pixel
  // rotate_point names must be 255 in the rotated mask, and the axis must come out horizontal.
  const cv::Size size(101, 80);
  const AxisSegment seg{{10, 20}, {90, 60}};
  const double t = theta(seg);
  cv::Mat raw = cv::Mat::zeros(size, CV_8UC1);
  for (const cv::Point& p : {seg.vec1, seg.vec2, cv::Point(50, 40)}) {
    raw(cv::Rect(p.x - 2, p.y - 2, 5, 5)).setTo(255);
  }
  const cv::Mat dst = rotate_mask(raw, t);
  const Point64 a = rotate_point(seg.vec1, t, size);
  const Point64 b = rotate_point(seg.vec2, t, size);
  for (const Point64& q : {a, b}) {
    ASSERT_TRUE(q.x >= 0 && q.x < size.width && q.y >= 0 && q.y < size.height);
    EXPECT_EQ(dst.at<unsigned char>(static_cast<int>(q.y), static_cast<int>(q.x)), 255);
  }
  EXPECT_LE(std::abs(a.y - b.y), 1);
}

TEST(BandWear, TrimBox) {
  struct Case {
    const char* name;
    Point64 left_rt;
    Point64 right_rt;
    int y_coordinate;
    BandExtent band;
    TrimBox box;  // x_min, y_min, x_max, y_max
  };
  const cv::Size size(800, 600);
  const Case cases[] = {
      // H = 41 -> margin 8; D = 600 -> margin 60.
      {"horizontal axis", {100, 300}, {700, 300}, 300, {280, 321}, {40, 272, 760, 329}},
      // H = 25 -> floor(12.5) * 0.4 = 4.8 -> 4; D = 10 -> 1.
      {"small margins", {100, 300}, {110, 300}, 300, {290, 315}, {99, 286, 111, 319}},
      // The band hangs on left_rt's row, not on y_coordinate.
      {"shifted row", {100, 310}, {700, 290}, 300, {280, 321}, {40, 282, 760, 339}},
      // D = -11: floor(-5.5) = -6, * 0.2 = -1.2 -> -1: the box narrows and is empty.
      {"negative span", {50, 300}, {39, 300}, 300, {280, 321}, {51, 272, 38, 329}},
      // D = -9: floor(-4.5) = -5 gives -1, where halving toward zero would give 0.
      {"negative odd span", {50, 300}, {41, 300}, 300, {280, 321}, {51, 272, 40, 329}},
      // Past the right and bottom edges: size - 1. Before the left and top: 0.
      {"clipped", {-30, 590}, {900, 590}, 300, {280, 321}, {0, 562, 799, 599}},
      // Far ends below 0 stay as they are (the box is empty).
      {"far ends below 0", {-300, -100}, {-200, -100}, 300, {280, 321}, {0, 0, -190, -71}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_box(c.left_rt, c.right_rt, c.y_coordinate, c.band, size), c.box) << c.name;
  }
  EXPECT_THROW(trim_box({INT64_MIN, 0}, {INT64_MAX, 0}, 300, {280, 321}, size),
               std::overflow_error);
}

TEST(BandWear, CountWhiteExcludesTheEndsAndGreyPixels) {
  const cv::Mat white(600, 800, CV_8UC1, cv::Scalar(255));
  struct Case {
    const char* name;
    TrimBox box;
    int count;
  };
  const Case cases[] = {
      {"rows 272..328, columns 40..759", {40, 272, 760, 329}, 57 * 720},
      {"clipped to the last column and row", {0, 562, 799, 599}, 799 * 37},
      {"start not below end", {51, 272, 38, 329}, 0},
      {"start equals end", {40, 272, 760, 272}, 0},
      {"far end below 0", {0, 0, -190, -71}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(count_white(white, c.box), c.count) << c.name;

  cv::Mat grey(10, 10, CV_8UC1, cv::Scalar(254));
  grey(cv::Rect(2, 2, 3, 3)).setTo(255);
  EXPECT_EQ(count_white(grey, {0, 0, 9, 9}), 9);
  EXPECT_THROW(count_white(grey, {0, 0, 11, 9}), std::invalid_argument);
}

TEST(BandWear, ExpectedAreaAndWearRate) {
  EXPECT_EQ(white_area_gt(59.0, {280, 321}, 6), 59.0 * 41.0 * 5.0);
  // (17.7 * 3) * 7, not 17.7 * (3 * 7).
  EXPECT_EQ(white_area_gt(17.7, {10, 13}, 8), 371.69999999999993);
  EXPECT_EQ(white_area_gt(20.0, {0, 0}, 5), 0.0);

  struct Case {
    int white_count;
    double area;
    WearRate rate;
  };
  const Case cases[] = {
      {41, 40.0, WearRate::integer_zero()},  // more white than expected
      {40, 40.0, WearRate::percent(0.0)},    // exactly as expected: the double 0.0
      {30, 40.0, WearRate::percent(25.0)},
      {0, 40.0, WearRate::percent(100.0)},  // empty box
      // (1 - 1 / 3) * 100, not 100 - 100 * 1 / 3 (66.66666666666666).
      {1, 3.0, WearRate::percent(66.66666666666667)},
  };
  for (const Case& c : cases) {
    const WearRate r = wear_rate(c.white_count, c.area);
    EXPECT_TRUE(r == c.rate) << c.white_count << " / " << c.area << " gave "
                             << (r.is_integer_zero() ? "integer 0" : std::to_string(r.value()));
  }
}

// Four bars 20 wide over the full height of a 200 x 40 mask, at columns 20, 60, 100, 140; the
// stripe count hands over width 20, count 5, ends (20, 20) and (160, 20), reference row 20.
struct Bars {
  cv::Mat mask = cv::Mat::zeros(40, 200, CV_8UC1);
  AxisSegment seg{{0, 20}, {199, 20}};
  StripeMeasures m{0, 199, 0, 20.0, {20, 20}, {160, 20}, 140.0, 5, 20};
  Bars() {
    for (int x : {20, 60, 100, 140}) mask(cv::Rect(x, 0, 20, 40)).setTo(255);
  }
};

TEST(BandWear, MeasureWearComparesTheBoxWithTheExpectedArea) {
  // The band covers all rows (0..39): box rows 0..38, columns 6..173, holding 4 x 20 x 39 = 3120
  // white pixels; the expected area is (20 x 39) x 4 = 3120.
  const Bars bars;
  cv::Mat extra = bars.mask.clone();
  extra(cv::Rect(50, 0, 1, 40)).setTo(255);
  cv::Mat worn = bars.mask.clone();
  worn(cv::Rect(20, 0, 20, 10)).setTo(0);
  cv::Mat outside = bars.mask.clone();
  outside(cv::Rect(180, 0, 20, 40)).setTo(255);  // right of the box
  outside(cv::Rect(0, 39, 200, 1)).setTo(255);   // the last row never counts
  struct Case {
    const char* name;
    cv::Mat raw;
    WearRate rate;
  };
  const Case cases[] = {
      {"as expected", bars.mask, WearRate::percent(0.0)},
      {"more white", extra, WearRate::integer_zero()},
      {"worn", worn, WearRate::percent((1.0 - 2920.0 / 3120.0) * 100.0)},
      {"white outside the box", outside, WearRate::percent(0.0)},
  };
  for (const Case& c : cases) {
    const CountResult r = measure_wear(bars.mask, c.raw, bars.seg, bars.m, 0.5);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.cw_num(), 5) << c.name;
    EXPECT_TRUE(r.wear_rate() == c.rate) << c.name << ": " << r.wear_rate().value();
  }
}

TEST(BandWear, OneRowMaskHasNoBand) {
  Bars bars;
  bars.mask = bars.mask.row(20).clone();
  bars.seg = {{0, 0}, {199, 0}};
  bars.m.left.y = bars.m.right.y = bars.m.y_coordinate = 0;
  const CountResult r = measure_wear(bars.mask, bars.mask, bars.seg, bars.m, 0.5);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), MeasureError::kEmptyBand);
}

TEST(BandWear, MeasureWearRefusesMasksOfDifferentSizes) {
  const Bars bars;
  EXPECT_THROW(measure_wear(bars.mask, bars.mask.colRange(0, 100).clone(), bars.seg, bars.m, 0.5),
               std::invalid_argument);
}

}  // namespace
}  // namespace cw::measure
