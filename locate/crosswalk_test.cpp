#include "locate/crosswalk.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "condition/colour_suppression.h"
#include "condition/gamma.h"
#include "condition/masks.h"
#include "tests/support/images.h"

namespace cw::locate {
namespace {

using test_support::same_pixels;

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

// Stages that write nothing, under settings that give the masks something to close.
StageParams quiet_params() {
  StageParams p;
  p.mask.gamma = 1.5;
  p.mask.s_thresh = 80.0;
  p.mask.num_morpho_iter = 2;
  return p;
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
  const crosswalk stages(quiet_params());
  for (const Case& c : cases) {
    const cv::Mat photo = gradient_photo(c.photo.width, c.photo.height);
    const bool inside = c.templ.br().x <= c.photo.width && c.templ.br().y <= c.photo.height;
    const cv::Mat templ =
        inside ? photo(c.templ).clone() : cv::Mat(c.templ.size(), CV_8UC3, cv::Scalar(9, 9, 9));
    const LocatedCrossing located =
        stages.locate_and_stretch(NamedImage{"P", photo}, {NamedImage{"T", templ}}, methods[1]);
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
      EXPECT_TRUE(same_pixels(
          located.img_resize,
          stages.resize(c.photo.width, c.photo.height, photo(located.window->crop_rect()))))
          << c.what;
    }
  }
}

TEST(ProcessPhoto, SearchesTheWholePhotoEvenWhenNoTemplateFits) {
  // Seven bars across a road, and a template larger than the photo: an ERROR line whose
  // details still carry the count in the whole photo.
  cv::Mat photo(200, 320, CV_8UC3, cv::Scalar(70, 70, 70));
  for (int i = 0; i < 7; ++i)
    photo(cv::Rect(40 + 34 * i, 50, 16, 100)).setTo(cv::Scalar(230, 230, 230));
  const cv::Mat before = photo.clone();
  const crosswalk stages(quiet_params());
  const cv::Mat templ(240, 50, CV_8UC3, cv::Scalar(9, 9, 9));
  const PhotoOutcome out =
      stages.process_photo(NamedImage{"P", photo}, {NamedImage{"T", templ}}, methods[1]);
  EXPECT_FALSE(out.result.ok());
  ASSERT_TRUE(out.details.whole_photo);
  ASSERT_TRUE(out.details.whole_photo->count) << out.details.whole_photo->reason;
  EXPECT_EQ(*out.details.whole_photo->count, 7);
  EXPECT_FALSE(out.details.whole_photo->in_window);  // no window
  // The second opinion's stages count again in the band the search found, without a window.
  ASSERT_TRUE(out.details.whole_photo->band_window);
  ASSERT_TRUE(out.details.whole_photo_opinion);
  EXPECT_EQ(out.details.whole_photo_opinion->count, 7) << out.details.whole_photo_opinion->reason;
  EXPECT_FALSE(out.details.second_opinion);  // never stretched, so none in the template window
  EXPECT_TRUE(same_pixels(photo, before));
  // Plain road: no band, so no second count in one.
  const cv::Mat road(200, 320, CV_8UC3, cv::Scalar(70, 70, 70));
  const PhotoOutcome bare =
      stages.process_photo(NamedImage{"R", road}, {NamedImage{"T", templ}}, methods[1]);
  ASSERT_TRUE(bare.details.whole_photo);
  EXPECT_FALSE(bare.details.whole_photo->band_window);
  EXPECT_FALSE(bare.details.whole_photo_opinion);
}

TEST(Resize, StretchesTheCropToThePhotoSizeWithoutTheLastColumnAndRow) {
  // Columns numbered by their blue value; the last column and row are marked red.
  cv::Mat photo(6, 8, CV_8UC3, cv::Scalar(0, 0, 0));
  for (int x = 0; x < 8; ++x) photo.col(x).setTo(cv::Scalar(10 * x, 0, 0));
  photo.col(7).setTo(cv::Scalar(0, 0, 255));
  photo.row(5).setTo(cv::Scalar(0, 0, 255));
  const CropWindow w{0, 0, 7, 5};
  const cv::Mat out = crosswalk(quiet_params()).resize(8, 6, photo(w.crop_rect()));
  EXPECT_EQ(out.size(), photo.size());
  EXPECT_EQ(out.type(), CV_8UC3);
  std::vector<cv::Mat> ch;
  cv::split(out, ch);
  EXPECT_EQ(cv::countNonZero(ch[2]), 0) << "the excluded red column or row leaked into the crop";
}

TEST(MaskAndFindAxis, GivesTheOtsuMaskAndItsClosingOfTheConditionedCrop) {
  // Pale bars on asphalt with coloured blotches: every step changes something.
  cv::Mat crop(60, 80, CV_8UC3, cv::Scalar(60, 62, 58));
  for (int x = 8; x < 72; x += 14) crop(cv::Rect(x, 10, 7, 40)).setTo(cv::Scalar(215, 220, 225));
  crop(cv::Rect(0, 0, 12, 12)).setTo(cv::Scalar(20, 40, 230));
  crop(cv::Rect(30, 22, 3, 3)).setTo(cv::Scalar(60, 62, 58));  // a hole for the closing
  const StageParams p = quiet_params();
  const crosswalk stages(p);
  const MaskedCrop masked = stages.mask_and_find_axis("P", crop);

  const cv::Mat expected_hsv = condition::hsv(
      condition::apply_gamma(crop, condition::gamma_table(p.mask.gamma)), p.mask.s_thresh);
  EXPECT_TRUE(same_pixels(masked.img_hsv, expected_hsv));
  EXPECT_TRUE(same_pixels(masked.img_original_gray, condition::otsu_mask(expected_hsv)));
  EXPECT_TRUE(same_pixels(masked.img_gray,
                          condition::close_mask(masked.img_original_gray, p.mask.num_morpho_iter)));
  EXPECT_TRUE(same_pixels(masked.img_gray, stages.gray(expected_hsv)));
  EXPECT_FALSE(same_pixels(masked.img_gray, masked.img_original_gray))
      << "closing must do something";
  const std::optional<measure::AxisSegment> axis = stages.PCA(masked.img_gray, "P");
  ASSERT_TRUE(masked.axis.has_value());
  ASSERT_TRUE(axis.has_value());
  EXPECT_EQ(masked.axis->vec1, axis->vec1);
  EXPECT_EQ(masked.axis->vec2, axis->vec2);

  // The two masks are separate images: the measurement rotates one of them.
  const cv::Mat raw_before = masked.img_original_gray.clone();
  cv::Mat closed = masked.img_gray;
  closed.setTo(0);
  EXPECT_TRUE(same_pixels(masked.img_original_gray, raw_before));
}

}  // namespace
}  // namespace cw::locate
