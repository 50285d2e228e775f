#pragma once
// The enlarged window around the template box that is cut out and stretched to the photo size.

#include <opencv2/core.hpp>

#include "locate/locator.h"

namespace cw::locate {

// Integer pixel coordinates in the photo. The crop covers columns x_min .. x_max - 1 and rows
// y_min .. y_max - 1; x_max and y_max themselves lie outside it.
struct CropWindow {
  int x_min = 0;
  int y_min = 0;
  int x_max = 0;
  int y_max = 0;

  bool empty() const { return x_max <= x_min || y_max <= y_min; }
  cv::Rect crop_rect() const { return cv::Rect(x_min, y_min, x_max - x_min, y_max - y_min); }
  bool operator==(const CropWindow& o) const {
    return x_min == o.x_min && y_min == o.y_min && x_max == o.x_max && y_max == o.y_max;
  }
};

// The template box widened by W / 4 to the left and right and H / 100 at the top and bottom
// (integer divisions), cut at the photo border: a start below 0 becomes 0, an end at or past the
// size becomes W - 1 or H - 1, so the last column and row never enter the crop.
// Example: 800 x 600, box (300, 200)-(500, 400) gives 100, 194, 700, 406.
CropWindow crop_window(const TemplateBox& box, cv::Size photo_size);

}  // namespace cw::locate
