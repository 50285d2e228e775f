#include "condition/gamma.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include <opencv2/core.hpp>

namespace cw::condition {
namespace {

struct Entry {
  int level;
  int expected;
};

void expect_entries(double gamma, std::initializer_list<Entry> entries) {
  const cv::Mat table = gamma_table(gamma);
  for (const Entry& e : entries) {
    EXPECT_EQ(table.at<uchar>(0, e.level), e.expected)
        << "gamma " << gamma << ", level " << e.level;
  }
}

TEST(GammaTable, IsOneRowOf256Bytes) {
  const cv::Mat table = gamma_table(2.2);
  EXPECT_EQ(table.rows, 1);
  EXPECT_EQ(table.cols, 256);
  EXPECT_EQ(table.type(), CV_8U);
}

TEST(GammaTable, GammaOneIsTheIdentity) {
  const cv::Mat table = gamma_table(1.0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table.at<uchar>(0, i), i) << "level " << i;
}

TEST(GammaTable, GammaTwoBrightensMidTones) {
  expect_entries(2.0, {{0, 0}, {1, 15}, {2, 22}, {64, 127}, {128, 180}, {254, 254}, {255, 255}});
}

TEST(GammaTable, GammaHalfDarkensMidTones) {
  expect_entries(0.5, {{0, 0}, {15, 0}, {16, 1}, {64, 16}, {128, 64}, {254, 253}, {255, 255}});
  const cv::Mat table = gamma_table(0.5);
  for (int i = 0; i <= 15; ++i) EXPECT_EQ(table.at<uchar>(0, i), 0) << "level " << i;
}

TEST(GammaTable, EndsAreFixedEvenForExtremeGammas) {
  for (const double gamma : {1e-300, 1e-3, 0.37, 3.0, 1e3, 1e300}) {
    expect_entries(gamma, {{0, 0}, {255, 255}});
  }
}

TEST(GammaTable, RefusesGammaWithoutATable) {
  for (const double gamma : {0.0, -0.0, -1.0, -1e-300, std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(gamma_table(gamma), std::invalid_argument) << gamma;
  }
}

TEST(ApplyGamma, GammaOneLeavesEveryLevelOfEveryChannelUnchanged) {
  // Each channel holds all 256 levels, in a different order per channel.
  cv::Mat img(16, 16, CV_8UC3);
  for (int i = 0; i < 256; ++i) {
    img.at<cv::Vec3b>(i / 16, i % 16) = cv::Vec3b(
        static_cast<uchar>(i), static_cast<uchar>(255 - i), static_cast<uchar>((i * 7) % 256));
  }
  const cv::Mat out = apply_gamma(img, gamma_table(1.0));
  ASSERT_EQ(out.type(), CV_8UC3);
  ASSERT_EQ(out.size(), img.size());
  EXPECT_EQ(cv::norm(out, img, cv::NORM_INF), 0.0);
}

TEST(ApplyGamma, MapsEachChannelThroughTheSameTable) {
  cv::Mat img(1, 2, CV_8UC3);
  img.at<cv::Vec3b>(0, 0) = cv::Vec3b(1, 64, 128);
  img.at<cv::Vec3b>(0, 1) = cv::Vec3b(255, 2, 0);
  const cv::Mat out = apply_gamma(img, gamma_table(2.0));
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(15, 127, 180));
  EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 22, 0));
  EXPECT_EQ(img.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 64, 128));  // input untouched
}

}  // namespace
}  // namespace cw::condition
