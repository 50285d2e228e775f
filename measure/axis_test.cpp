#include "measure/axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace cw::measure {
namespace {

cv::Mat mask_with(cv::Size size, const std::vector<cv::Point>& white) {
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  for (const cv::Point& p : white) mask.at<unsigned char>(p) = 255;
  return mask;
}

std::vector<cv::Point> points_on(int first, int last, int ax, int bx, int ay, int by) {
  std::vector<cv::Point> pts;
  for (int k = first; k <= last; ++k) pts.emplace_back(ax * k + bx, ay * k + by);
  return pts;
}

TEST(Axis, FindsTheBorderPointsOfTheWhitePixels) {
  struct Case {
    const char* name;
    cv::Size size;
    std::vector<cv::Point> white;
    cv::Point vec1;
    cv::Point vec2;
  };
  std::vector<cv::Point> full_row;
  for (int x = 0; x < 30; ++x) full_row.emplace_back(x, 6);
  const Case cases[] = {
      {"single pixel", {20, 10}, {{7, 4}}, {0, 4}, {19, 4}},
      {"single full row", {30, 12}, full_row, {0, 6}, {29, 6}},
      // Steeper than 45 degrees: the axis crosses the line at right angles (slope -1/2) through
      // the centroid (24.5, 49), meeting the sides at rows 61.25 and 11.75.
      {"points (k, 2k)", {100, 100}, points_on(0, 49, 1, 0, 2, 0), {0, 61}, {99, 11}},
      // Flatter than 45 degrees: the axis runs along the line, rows 2.5 and 62.5 at the sides.
      {"points (2k + 1, k + 3)", {121, 70}, points_on(0, 49, 2, 1, 1, 3), {0, 2}, {120, 62}},
      // Wide, low image: the axis leaves through the bottom row on the left (column 80.5) and
      // through the top row on the right (column 122.5).
      {"exits bottom then top", {200, 22}, points_on(-4, 5, 1, 100, 2, 10), {80, 21}, {122, 0}},
      {"exits top then bottom", {200, 22}, points_on(-4, 5, 1, 100, -2, 11), {80, 0}, {122, 21}},
  };
  for (const Case& c : cases) {
    const std::optional<AxisSegment> seg = PCA(mask_with(c.size, c.white));
    ASSERT_TRUE(seg.has_value()) << c.name;
    EXPECT_EQ(seg->vec1, c.vec1) << c.name;
    EXPECT_EQ(seg->vec2, c.vec2) << c.name;
  }
}

TEST(Axis, BlackMaskHasNoAxis) {
  EXPECT_FALSE(PCA(cv::Mat::zeros(10, 10, CV_8UC1)).has_value());
  // Grey levels below 255 are not white.
  EXPECT_FALSE(PCA(cv::Mat(10, 10, CV_8UC1, cv::Scalar(254))).has_value());
}

TEST(Axis, MomentsUsePopulationCovariance) {
  // Pixels (1, 1), (3, 1), (3, 5): centroid (7/3, 7/3).
  const std::optional<PixelMoments> m = pixel_moments(mask_with({8, 8}, {{1, 1}, {3, 1}, {3, 5}}));
  ASSERT_TRUE(m.has_value());
  EXPECT_DOUBLE_EQ(m->center.x, 7.0 / 3.0);
  EXPECT_DOUBLE_EQ(m->center.y, 7.0 / 3.0);
  EXPECT_NEAR(m->a, 8.0 / 9.0, 1e-12);
  EXPECT_NEAR(m->b, 8.0 / 9.0, 1e-12);
  EXPECT_NEAR(m->d, 32.0 / 9.0, 1e-12);
  EXPECT_EQ(m->pixels, 3);
}

TEST(Axis, UnitVectorStaysWithin45DegreesOfTheXAxis) {
  const double h = std::sqrt(0.5);
  struct Case {
    double a, b, d;
    double ux, uy;
  };
  const Case cases[] = {
      {2.0, 0.0, 1.0, 1.0, 0.0},  // no covariance
      {1.0, 0.0, 4.0, 1.0, 0.0},  // no covariance, taller than wide: still (1, 0)
      {1.0, 1.0, 1.0, h, h},      // a = d: exactly 45 degrees, y with the sign of b
      {1.0, -1.0, 1.0, h, -h},
      {4.0, 1e-17, 1.0, 1.0, 0.0},  // negligible against both variances and their gap
      // Small against the variances but not against their gap (a = d): not negligible.
      {1.0, 1e-17, 1.0, h, h},
      {1.0, 1e-17, 0.0, 1.0, 1e-17},  // d = 0: not negligible, yet numerically (1, b)
  };
  for (const Case& c : cases) {
    const cv::Vec2d u = principal_unit_vector(c.a, c.b, c.d);
    EXPECT_DOUBLE_EQ(u[0], c.ux) << c.a << " " << c.b << " " << c.d;
    EXPECT_DOUBLE_EQ(u[1], c.uy) << c.a << " " << c.b << " " << c.d;
  }
  // A taller-than-wide cloud gives the minor axis, whose x part has the sign of a - d.
  const cv::Vec2d minor = principal_unit_vector(1.0, 2.0, 4.0);
  EXPECT_LT(minor[0], 0.0);
  EXPECT_GT(minor[1], 0.0);
  EXPECT_GE(std::fabs(minor[0]), std::fabs(minor[1]));
}

TEST(Axis, BorderPointsTruncateAndKeepTheLastRowOnTheSide) {
  struct Case {
    cv::Point2d center;
    cv::Vec2d direction;
    cv::Point vec1;
    cv::Point vec2;
  };
  // Image 10 x 10.
  const Case cases[] = {
      // Horizontal through row 4.7: both ends on the side edges, truncated to row 4.
      {{5.0, 4.7}, {100.0, 0.0}, {0, 4}, {9, 4}},
      // Row at column 9 is 9.5: below H - 1 but not below H, so it stays on the side edge.
      {{0.0, 5.0}, {2.0, 1.0}, {0, 5}, {9, 9}},
      // Row at column 0 is -0.25: the line leaves through the top row, at column 0.5 -> 0.
      {{4.5, 2.0}, {2.0, 1.0}, {0, 0}, {9, 4}},
      // Row at column 9 is 10.0, not below H: the bottom row, at column 7.
      {{5.0, 8.0}, {2.0, 1.0}, {0, 5}, {7, 9}},
  };
  for (const Case& c : cases) {
    const AxisSegment seg = border_points(c.center, c.direction, {10, 10});
    EXPECT_EQ(seg.vec1, c.vec1) << c.center << " " << c.direction;
    EXPECT_EQ(seg.vec2, c.vec2) << c.center << " " << c.direction;
  }
}

TEST(Axis, DrawsAThickGreenLine) {
  cv::Mat image = cv::Mat::zeros(200, 200, CV_8UC3);
  draw_axis(image, {{0, 100}, {199, 100}});
  EXPECT_EQ(image.at<cv::Vec3b>(100, 50), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(image.at<cv::Vec3b>(120, 50), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(image.at<cv::Vec3b>(140, 50), cv::Vec3b(0, 0, 0));
}

}  // namespace
}  // namespace cw::measure
