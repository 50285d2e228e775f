// Every diagnostic image the program writes, compared byte for byte with the image made here
// from its definition: the drawings with plain OpenCV calls on the photo as decoded, the
// conditioning and measurement through their stage groups, computed by stages that write
// nothing.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "locate/crosswalk.h"
#include "tests/e2e/workspace.h"

namespace cw::e2e {
namespace {

const cv::Scalar kRed(0, 0, 255);

// The file the program wrote, and the JPEG the same image gives here.
void expect_same_jpeg(const fs::path& written, const cv::Mat& expected) {
  const std::string bytes = read_file(written);
  ASSERT_FALSE(bytes.empty()) << "no " << written;
  EXPECT_TRUE(bytes == jpeg_bytes(expected)) << written << " differs from its definition";
}

void draw_path(cv::Mat& image, const std::vector<cv::Point>& path) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    cv::line(image, path[i], path[i + 1], kRed, 8, cv::LINE_8);
  }
}

struct Case {
  const char* name;
  BarScene scene;
  double gamma;
};

class DiagnosticImages : public ::testing::TestWithParam<Case> {};

TEST_P(DiagnosticImages, AreExactlyWhatTheirNamesSay) {
  const Case& c = GetParam();
  Workspace ws;
  Settings s = scene_settings();
  s.save_image = true;
  s.gamma = c.gamma;
  ws.write_config(s);
  ws.write_photo("P.JPG", draw_scene(c.scene));
  ws.write_template("T.JPG", scene_template(c.scene));
  const RunResult r = ws.run();
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();

  // What the program decoded.
  const cv::Mat photo = cv::imread((ws.photos() / "P.JPG").string(), cv::IMREAD_COLOR);
  const cv::Mat templ = cv::imread((ws.templates() / "T.JPG").string(), cv::IMREAD_COLOR);
  const int w = photo.cols;
  const int h = photo.rows;

  // The template box: where TM_CCOEFF_NORMED peaks first.
  cv::Mat match;
  cv::matchTemplate(photo, templ, match, cv::TM_CCOEFF_NORMED);
  double lo = 0, hi = 0;
  cv::Point lo_at, tl;
  cv::minMaxLoc(match, &lo, &hi, &lo_at, &tl);
  const cv::Point br = tl + cv::Point(templ.cols, templ.rows);
  cv::Mat detected = photo.clone();
  draw_path(detected, {tl, {tl.x, br.y}, br, {br.x, tl.y}, tl});
  expect_same_jpeg(ws.output() / "img_detected" / "P.jpg", detected);

  // The window: a quarter of the width at the sides, a hundredth of the height at the top and
  // bottom, cut at W - 1 and H - 1.
  const int x_min = std::max(tl.x - w / 4, 0);
  const int y_min = std::max(tl.y - h / 100, 0);
  const int x_max = br.x + w / 4 < w ? br.x + w / 4 : w - 1;
  const int y_max = br.y + h / 100 < h ? br.y + h / 100 : h - 1;
  cv::Mat stretched;
  cv::resize(photo(cv::Rect(x_min, y_min, x_max - x_min, y_max - y_min)), stretched, cv::Size(w, h),
             0, 0, cv::INTER_LINEAR);
  expect_same_jpeg(ws.output() / "img_transformed" / "P.jpg", stretched);

  // The conditioning and the measurement through their stage groups.
  const locate::crosswalk stages(locate::stage_params(s));
  const locate::MaskedCrop masked = stages.mask_and_find_axis("P", stretched);
  expect_same_jpeg(ws.output() / "img_hsv" / "P.jpg", masked.img_hsv);
  expect_same_jpeg(ws.output() / "img_gray" / "P.jpg", masked.img_gray);

  // The axis and the ends are drawn on the grey-mask JPEG as read back, not on the mask.
  const cv::Mat gray_back =
      cv::imread((ws.output() / "img_gray" / "P.jpg").string(), cv::IMREAD_COLOR);
  const std::optional<measure::AxisSegment>& axis = masked.axis;
  ASSERT_TRUE(axis);
  cv::Mat pca = gray_back.clone();
  cv::line(pca, axis->vec1, axis->vec2, cv::Scalar(0, 255, 0), 50, cv::LINE_8);
  expect_same_jpeg(ws.output() / "img_PCA" / "P.jpg", pca);

  const measure::CounterOutput counted =
      stages.counter(masked.img_gray, masked.img_original_gray, "P", *axis);
  ASSERT_TRUE(counted.ends);
  cv::Mat ends = gray_back.clone();
  cv::circle(ends, counted.ends->first, 15, cv::Scalar(255, 0, 0), -1);
  cv::circle(ends, counted.ends->second, 15, kRed, -1);
  expect_same_jpeg(ws.output() / "img_width" / "P.jpg", ends);

  cv::Mat after = photo.clone();
  draw_path(after,
            {{x_min, y_min}, {x_min, y_max}, {x_max, y_max}, {x_max, y_min}, {x_min, y_min}});
  expect_same_jpeg(ws.output() / "img_detected(after)" / "P.jpg", after);
}

INSTANTIATE_TEST_SUITE_P(Scenes, DiagnosticImages,
                         ::testing::Values(Case{"boxed_bars", boxed_bars(), 1.0},
                                           Case{"full_height_bars", BarScene{}, 1.0},
                                           Case{"boxed_bars_gamma_2", boxed_bars(), 2.0}),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
}  // namespace cw::e2e
