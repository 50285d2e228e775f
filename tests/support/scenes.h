#pragma once
// Synthetic road photos whose measurement can be worked out by hand, the settings that measure
// them cleanly, and the texts the program is expected to write for them.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>

#include "common/settings.h"

namespace cw::test_support {

// Upright white bars, side by side, on uniform dark asphalt, all of the same width and spacing.
// Every pixel is grey (blue = green = red), so colour suppression leaves the photo alone.
struct BarScene {
  cv::Size size{480, 360};  // photo width and height, pixels
  int bars = 4;
  int bar_width = 28;
  int gap = 28;           // dark columns between two bars
  int first_bar_x = 142;  // column of the first bar's left edge
  int top = 0;            // first row of the bars
  int bottom = 0;         // one past their last row; 0: the bars run the photo's full height
  cv::Rect templ{136, 0, 208, 0};  // the part of the photo used as template; height 0: full height

  int bars_bottom() const { return bottom > 0 ? bottom : size.height; }
  cv::Rect template_rect() const {
    return cv::Rect(templ.x, templ.y, templ.width, templ.height > 0 ? templ.height : size.height);
  }
};

inline constexpr int kGround = 60;  // asphalt grey level
inline constexpr int kPaint = 230;  // paint grey level

// Settings that give a clean measurement of the scenes: no tone change, one closing step,
// stripes at least half the reference width; corner files but no stage images.
Settings scene_settings();

// The default scene with `count` bars `width` wide and `gap` apart.
BarScene bars(int count, int width, int gap);

// Five bars inside the template box, with asphalt above and below, so the top and bottom
// margins of the window are not cut at the border.
BarScene boxed_bars();

// The photo of a scene (8-bit, 3 channels).
cv::Mat draw_scene(const BarScene& scene);

// The scene's template: its template_rect() cut out of draw_scene().
cv::Mat scene_template(const BarScene& scene);

// Dark asphalt with fine grain and no paint; the same every time for the same seed.
cv::Mat asphalt(cv::Size size, int seed);

// A uniform photo of one grey level.
cv::Mat uniform(cv::Size size, int level);

// A photo of `size` holding, at `where`, a 64 x 64 patch of 8 x 8 blocks of distinct grey levels
// on uniform asphalt, and the patch itself as its template.
struct MarkedPhoto {
  cv::Mat photo;
  cv::Mat templ;
};
MarkedPhoto marked_photo(cv::Size size, cv::Point where);

// The results line of a measured photo: count right-aligned in 3, rate text right-aligned in 6.
std::string success_line(const std::string& base, int count, const std::string& rate_text);

// The results line of a photo that could not be measured.
std::string error_line(const std::string& base);

// The corner file of the window x_min, y_min, x_max, y_max.
std::string corner_file(int x_min, int y_min, int x_max, int y_max);

// Standard output is exactly the six run messages, the two times with two decimals each.
::testing::AssertionResult is_six_messages(const std::string& out);

// Standard output is the first five run messages: the run stopped while detecting.
::testing::AssertionResult is_five_messages(const std::string& out);

// `line` is one complete results line of either kind (for photos whose numbers are not fixed).
bool is_results_line(const std::string& line);

}  // namespace cw::test_support
