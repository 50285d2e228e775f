#include "tests/e2e/scenes.h"

#include <opencv2/imgproc.hpp>
#include <regex>

namespace cw::e2e {
namespace {

const char* const kCountLabel = " => 横断歩道本数:";
const char* const kRateLabel = "本\u3000摩耗率:";

cv::Mat grey_to_colour(const cv::Mat& grey) {
  cv::Mat colour;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  return colour;
}

std::string right_aligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

::testing::AssertionResult matches(const std::string& out, const std::regex& pattern) {
  if (std::regex_match(out, pattern)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard output was:\n[" << out << "]";
}

const char* const kFirstFive =
    "\n\\[input images loading\\.\\.\\.\\]\n"
    "crosswalk images\\.\\.\\.\n"
    "template images\\.\\.\\.\n"
    "\\[input images loaded\\(time taken:[0-9]+\\.[0-9]{2} s\\)!\\]\n"
    "\n\\[crosswalk detecting and counting\\.\\.\\.\\]\n";

}  // namespace

BarScene boxed_bars() {
  BarScene s;
  s.bars = 5;
  s.bar_width = 32;
  s.gap = 12;
  s.first_bar_x = 136;
  s.top = 120;
  s.bottom = 240;
  s.templ = {128, 104, 224, 152};
  return s;
}

cv::Mat draw_scene(const BarScene& scene) {
  cv::Mat grey(scene.size, CV_8UC1, cv::Scalar(kGround));
  for (int i = 0; i < scene.bars; ++i) {
    const int x = scene.first_bar_x + i * (scene.bar_width + scene.gap);
    grey(cv::Rect(x, scene.top, scene.bar_width, scene.bars_bottom() - scene.top)).setTo(kPaint);
  }
  return grey_to_colour(grey);
}

cv::Mat scene_template(const BarScene& scene) {
  return draw_scene(scene)(scene.template_rect()).clone();
}

cv::Mat asphalt(cv::Size size, int seed) {
  cv::Mat grey(size, CV_8UC1);
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  rng.fill(grey, cv::RNG::NORMAL, 70, 12);
  return grey_to_colour(grey);
}

cv::Mat uniform(cv::Size size, int level) { return cv::Mat(size, CV_8UC3, cv::Scalar::all(level)); }

MarkedPhoto marked_photo(cv::Size size, cv::Point where) {
  cv::Mat patch(64, 64, CV_8UC1);
  for (int k = 0; k < 64; ++k) {
    // 37 is prime to 64, so the 64 blocks get 64 different levels from 30 to 219.
    const int level = 30 + ((k * 37) % 64) * 3;
    patch(cv::Rect((k % 8) * 8, (k / 8) * 8, 8, 8)).setTo(level);
  }
  cv::Mat grey(size, CV_8UC1, cv::Scalar(kGround));
  patch.copyTo(grey(cv::Rect(where, patch.size())));
  return MarkedPhoto{grey_to_colour(grey), grey_to_colour(patch)};
}

std::string success_line(const std::string& base, int count, const std::string& rate_text) {
  return base + kCountLabel + right_aligned(std::to_string(count), 3) + kRateLabel +
         right_aligned(rate_text, 6) + "%\n";
}

std::string error_line(const std::string& base) {
  return base + kCountLabel + "ERROR" + kRateLabel + "ERROR \n";
}

std::string corner_file(int x_min, int y_min, int x_max, int y_max) {
  const int corners[4][2] = {{x_min, y_min}, {x_max, y_min}, {x_max, y_max}, {x_min, y_max}};
  std::string text = "[\n";
  for (int i = 0; i < 4; ++i) {
    text += "    {\n";
    text += "        \"x\": " + std::to_string(corners[i][0]) + ",\n";
    text += "        \"y\": " + std::to_string(corners[i][1]) + "\n";
    text += i < 3 ? "    },\n" : "    }\n";
  }
  return text + "]";
}

::testing::AssertionResult is_six_messages(const std::string& out) {
  static const std::regex six(std::string(kFirstFive) +
                              "\\[crosswalk detected\\(time taken:[0-9]+\\.[0-9]{2} s\\)!\\]\n");
  return matches(out, six);
}

::testing::AssertionResult is_five_messages(const std::string& out) {
  static const std::regex five(kFirstFive);
  return matches(out, five);
}

bool is_results_line(const std::string& line) {
  static const std::regex success(std::string("[^\n]*") + kCountLabel +
                                  "( {2}[0-9]| [1-9][0-9]|[1-9][0-9]{2,})" + kRateLabel +
                                  "( {5}0| {3}[0-9]\\.[0-9]| {2}([0-9]{2}\\.[0-9]|[0-9]\\.[0-9]{2})"
                                  "| ([0-9]{2}\\.[0-9]{2}|100\\.0))%\n");
  static const std::regex failure(std::string("[^\n]*") + kCountLabel + "ERROR" + kRateLabel +
                                  "ERROR \n");
  return std::regex_match(line, success) || std::regex_match(line, failure);
}

}  // namespace cw::e2e
