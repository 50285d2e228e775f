#include "tests/support/scenes.h"

#include <algorithm>
#include <cstddef>
#include <opencv2/imgproc.hpp>

namespace cw::test_support {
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

// The matchers below read the text by hand rather than through std::regex, whose
// implementation draws false maybe-uninitialized warnings under the sanitizers.

// Moves `pos` past `literal` when the text continues with it.
bool take(const std::string& text, std::size_t& pos, const std::string& literal) {
  if (text.compare(pos, literal.size(), literal) != 0) return false;
  pos += literal.size();
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Moves `pos` past at least `least` and at most `most` digits.
bool take_digits(const std::string& text, std::size_t& pos, std::size_t least, std::size_t most) {
  std::size_t n = 0;
  while (pos + n < text.size() && is_digit(text[pos + n]) && n < most) ++n;
  if (n < least) return false;
  pos += n;
  return true;
}

// "(time taken:S.CC s)!]" with any whole seconds and two decimals.
bool take_time(const std::string& text, std::size_t& pos) {
  return take(text, pos, "(time taken:") && take_digits(text, pos, 1, std::string::npos) &&
         take(text, pos, ".") && take_digits(text, pos, 2, 2) && take(text, pos, " s)!]\n");
}

// The first five of the run's messages.
bool take_first_five(const std::string& out, std::size_t& pos) {
  return take(out, pos,
              "\n[input images loading...]\n"
              "crosswalk images...\n"
              "template images...\n"
              "[input images loaded") &&
         take_time(out, pos) && take(out, pos, "\n[crosswalk detecting and counting...]\n");
}

::testing::AssertionResult shown(bool matched, const std::string& out) {
  if (matched) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard output was:\n[" << out << "]";
}

// A whole number right-aligned in at least 3 characters, without leading zeros.
bool is_count_field(const std::string& field) {
  const std::size_t digits_at = field.find_first_not_of(' ');
  if (digits_at == std::string::npos) return false;
  const std::string digits = field.substr(digits_at);
  for (char c : digits) {
    if (!is_digit(c)) return false;
  }
  if (digits.size() > 1 && digits[0] == '0') return false;
  return field.size() == std::max<std::size_t>(3, digits.size());
}

// A wear rate right-aligned in 6 characters: 0, 100.0, or one or two digits, a point and one
// or two digits.
bool is_rate_field(const std::string& field) {
  if (field.size() != 6) return false;
  const std::size_t value_at = field.find_first_not_of(' ');
  if (value_at == std::string::npos) return false;
  const std::string value = field.substr(value_at);
  if (value == "0" || value == "100.0") return true;
  std::size_t pos = 0;
  return take_digits(value, pos, 1, 2) && take(value, pos, ".") && take_digits(value, pos, 1, 2) &&
         pos == value.size();
}

}  // namespace

Settings scene_settings() {
  Settings s;
  s.gamma = 1.0;
  s.num_morpho_iter = 1;
  s.s_thresh = 100.0;
  s.dif_white_line = 0.2;
  s.standard_white_width = 0.5;
  s.width_ratio = 0.5;
  s.standard_white = 0.5;
  s.save_json = true;
  s.save_image = false;
  return s;
}

BarScene bars(int count, int width, int gap) {
  BarScene s;
  s.bars = count;
  s.bar_width = width;
  s.gap = gap;
  return s;
}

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
  std::size_t pos = 0;
  return shown(take_first_five(out, pos) && take(out, pos, "[crosswalk detected") &&
                   take_time(out, pos) && pos == out.size(),
               out);
}

::testing::AssertionResult is_five_messages(const std::string& out) {
  std::size_t pos = 0;
  return shown(take_first_five(out, pos) && pos == out.size(), out);
}

bool is_results_line(const std::string& line) {
  // The name before the label holds no line end; the label's last place is the only one the
  // fields after it can follow, since they hold no such text.
  const std::size_t label_at = line.rfind(kCountLabel);
  if (label_at == std::string::npos || line.find('\n') < label_at) return false;
  const std::size_t count_at = label_at + std::string(kCountLabel).size();
  const std::size_t rate_label_at = line.find(kRateLabel, count_at);
  if (rate_label_at == std::string::npos) return false;
  const std::size_t rate_at = rate_label_at + std::string(kRateLabel).size();
  const std::string count = line.substr(count_at, rate_label_at - count_at);
  const std::string rest = line.substr(rate_at);
  if (count == "ERROR") return rest == "ERROR \n";
  if (rest.size() < 2 || rest.compare(rest.size() - 2, 2, "%\n") != 0) return false;
  return is_count_field(count) && is_rate_field(rest.substr(0, rest.size() - 2));
}

}  // namespace cw::test_support
