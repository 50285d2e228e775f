#pragma once
// Small synthetic road photos with a known number of stripes, and labels for them, shared by the
// calibration tests.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "tools/calibrate/labels.h"

namespace cw::calibrate::test_support {

// A photo of a crossing and the template that locates it.
struct TestScene {
  cv::Mat photo;    // CV_8UC3, 160 x 120
  cv::Mat templ;    // the crossing cut out of the photo
  int stripes = 0;  // painted stripes
};

// Grey asphalt with `stripes` white bars, 8 pixels wide with 8-pixel gaps, running across a
// horizontal crossing in the middle of the photo. `yellow_patch` paints a bright yellow box just
// right of the last bar, which colour suppression removes and which otherwise looks like one more
// stripe. `worn` erases the lower part of every second bar. `shade` shifts the asphalt level so
// that photos differ a little.
inline TestScene make_scene(int stripes, bool yellow_patch, bool worn, int shade = 0) {
  TestScene s;
  s.stripes = stripes;
  s.photo = cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(80 + shade));
  const int width = 8;
  const int gap = 8;
  const int span = stripes * width + (stripes - 1) * gap;
  const int x0 = (160 - span) / 2;
  const int y0 = 40;
  const int h = 40;
  for (int i = 0; i < stripes; ++i) {
    const cv::Rect bar(x0 + i * (width + gap), y0, width, h);
    s.photo(bar).setTo(cv::Scalar::all(250));
    if (worn && i % 2 == 1) s.photo(cv::Rect(bar.x, y0 + 28, width, 12)).setTo(cv::Scalar::all(80));
  }
  if (yellow_patch) {
    s.photo(cv::Rect(x0 + span + gap, y0 + 4, 10, h - 8)).setTo(cv::Scalar(0, 230, 230));
  }
  // A dark kerb line above the crossing gives the template something to hold on to.
  s.photo(cv::Rect(0, 20, 160, 3)).setTo(cv::Scalar::all(30));
  s.templ = s.photo(cv::Rect(x0 - 4, 18, span + 8, 66)).clone();
  return s;
}

// A label of photo "p": `stripes` painted stripes and, when given, a wear estimate in percent.
inline Label label(int stripes, std::optional<double> wear = std::nullopt) {
  Label l;
  l.name = "p";
  l.stripes = stripes;
  l.wear = wear;
  return l;
}

}  // namespace cw::calibrate::test_support
