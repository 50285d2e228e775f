#include "tools/frames/frame_scorer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace cw::frames {
namespace {

// A grey street with a band of white bars whose size is `scale` times that of scale 1, centred
// at the same place in a 640 x 360 frame, over a fixed noise.
cv::Mat street(double scale) {
  cv::Mat frame(360, 640, CV_8UC3, cv::Scalar(90, 92, 95));
  cv::Mat noise(360, 640, CV_8UC3);
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::NORMAL, 0, 6);
  frame += noise;
  const double bar = 22.0 * scale, gap = 24.0 * scale, height = 60.0 * scale;
  const double left = 320.0 - (6 * bar + 5 * gap) / 2.0, top = 230.0 - height / 2.0;
  for (int i = 0; i < 6; ++i) {
    const double x = left + i * (bar + gap);
    cv::rectangle(frame, cv::Point2d(x, top), cv::Point2d(x + bar, top + height),
                  cv::Scalar(220, 225, 230), cv::FILLED, cv::LINE_AA);
  }
  return frame;
}

// Three bars of the band at scale 1, with some street above and below.
std::vector<NamedImage> templates() {
  return {{"bars", street(1.0)(cv::Rect(180, 180, 150, 100)).clone()}};
}

TEST(FrameScorer, FindsTheCrossingAndHowLargeItLooks) {
  const FrameScorer scorer(templates(), cv::Size(640, 360));
  EXPECT_EQ(scorer.usable_templates(), 1);
  for (const double scale : {0.75, 0.9, 1.0, 1.15, 1.4}) {
    const FrameScore s = scorer.score(street(scale));
    EXPECT_GT(s.score, 0.8) << scale;
    EXPECT_NEAR(std::log(s.scale), std::log(scale), 0.06) << scale;
  }
}

TEST(FrameScorer, ScoresAStreetWithoutBarsLowAndAFlatFrameNotAtAll) {
  const FrameScorer scorer(templates(), cv::Size(640, 360));
  cv::Mat plain(360, 640, CV_8UC3, cv::Scalar(90, 92, 95));
  cv::Mat noise(360, 640, CV_8UC3);
  cv::RNG rng(3);
  rng.fill(noise, cv::RNG::NORMAL, 0, 6);
  EXPECT_LT(scorer.score(plain + noise).score, 0.4);
  EXPECT_LT(scorer.score(plain).score, 0.4);  // a flat frame gives no number, or a low one
}

TEST(FrameScorer, UsesNoTemplateLargerThanTheReducedFrame) {
  const FrameScorer scorer({{"huge", cv::Mat(400, 700, CV_8UC3, cv::Scalar(1, 2, 3))}},
                           cv::Size(640, 360));
  EXPECT_EQ(scorer.usable_templates(), 0);
  EXPECT_EQ(scorer.score(street(1.0)).score, kNoScore);
}

}  // namespace
}  // namespace cw::frames
