#pragma once
// The whole photo at the search's working size, and where it shows paint: places clearly brighter
// on luminance than the road around them. Luminance keeps yellow and blue-edged paint that the
// smallest channel would lose, and the local comparison follows night light and shadows.

#include <opencv2/core.hpp>

namespace cw::measure {

struct PaintContrastRules {
  int working_side = 512;  // the photo is shrunk until its longer side is at most this
  // The road level is the mean luminance over a square of this share of the longer working side
  // (odd, at least 3 pixels): wider than the nearest bars, so their middles still stand out.
  double background_share = 0.3;
  double min_contrast = 14.0;  // paint is at least this many grey levels above the road level
  double std_share = 0.45;     // and this share of the local standard deviation above it
};

// The scale from photo pixels to working pixels (1 for a photo no larger than the working size).
double working_scale(cv::Size photo, const PaintContrastRules& rules);

// The photo (CV_8UC3 BGR) as luminance at `working_scale`, shrunk by pixel area. CV_8UC1; empty
// for an empty photo or one of another type.
cv::Mat working_luminance(const cv::Mat& photo_bgr, const PaintContrastRules& rules);

// 255 where the luminance (CV_8UC1) stands out as paint, else 0. Same size; CV_8UC1.
cv::Mat paint_mask(const cv::Mat& luminance, const PaintContrastRules& rules);

}  // namespace cw::measure
