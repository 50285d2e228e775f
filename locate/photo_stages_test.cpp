#include "locate/photo_stages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cw::locate {
namespace {

// A photo with a gradient, so that a template cut from it matches in one place.
cv::Mat gradient_photo(int width, int height) {
  cv::Mat photo(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      photo.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(3 * x), static_cast<uchar>(5 * y),
                                            static_cast<uchar>((x * y) % 251));
    }
  }
  return photo;
}

TEST(LocateAndStretch, SaysWhyACrossingCannotBeLocated) {
  struct Case {
    const char* what;
    cv::Size photo;
    cv::Rect templ;  // cut from the photo; larger than the photo: a blank template of its size
    std::optional<LocateError> failure;
    const char* text;
  };
  const Case cases[] = {
      {"a template taller than the photo",
       {40, 30},
       {0, 0, 10, 31},
       LocateError::kNoUsableTemplate,
       "no template fits inside the photo"},
      // One row: the window stops before the photo's last row, which is its first.
      {"a photo of one row",
       {40, 1},
       {5, 0, 10, 1},
       LocateError::kEmptyWindow,
       "the crop window is empty"},
      {"a template cut from the photo", {40, 30}, {10, 8, 12, 10}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const cv::Mat photo = gradient_photo(c.photo.width, c.photo.height);
    const bool inside = c.templ.br().x <= c.photo.width && c.templ.br().y <= c.photo.height;
    const cv::Mat templ =
        inside ? photo(c.templ).clone() : cv::Mat(c.templ.size(), CV_8UC3, cv::Scalar(9, 9, 9));
    const LocatedCrossing located = locate_and_stretch(photo, {NamedImage{"T", templ}}, methods[1]);
    EXPECT_EQ(located.failure, c.failure) << c.what;
    if (c.failure) {
      EXPECT_EQ(to_string(*c.failure), c.text) << c.what;
      EXPECT_TRUE(located.img_resize.empty()) << c.what;
      // The box and the window exist exactly when a template fits.
      EXPECT_EQ(located.box.has_value(), *c.failure != LocateError::kNoUsableTemplate) << c.what;
      EXPECT_EQ(located.window.has_value(), located.box.has_value()) << c.what;
    } else {
      ASSERT_TRUE(located.box.has_value()) << c.what;
      EXPECT_EQ(located.box->top_left, c.templ.tl()) << c.what;
      EXPECT_EQ(located.img_resize.size(), photo.size()) << c.what;
    }
  }
}

}  // namespace
}  // namespace cw::locate
