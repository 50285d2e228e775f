#include "tools/frames/frame_output.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <vector>

#include "common/civil_date.h"
#include "tools/frames/utc_time.h"
#include "tools/generate/gps_exif.h"

namespace cw::frames {
namespace {

tools::ClockTime clock_time(double seconds) {
  const auto whole = static_cast<long long>(std::floor(seconds));
  long long days = whole / 86400;
  long long rest = whole % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  tools::ClockTime t;
  civil_from_days(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

std::string csv_cell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

std::string photo_name(const std::string& video_path, long long frame, long long frame_count) {
  const std::string base = std::filesystem::path(video_path).stem().string();
  int width = 6;
  for (long long last = frame_count - 1, limit = 1000000; last >= limit && width < 19;
       limit *= 10) {
    ++width;
  }
  char number[32];
  std::snprintf(number, sizeof number, "%0*lld", width, frame);
  return base + "_" + number + ".JPG";
}

std::string photo_jpeg(const cv::Mat& frame, const LookedFrame& looked, const CameraClock& clock) {
  std::vector<std::uint8_t> encoded;
  if (!cv::imencode(".jpg", frame, encoded)) throw std::runtime_error("cannot encode a frame");
  tools::SurveyFix fix;
  fix.latitude = looked.position.latitude;
  fix.longitude = looked.position.longitude;
  fix.utc = clock_time(looked.utc_seconds);
  fix.local = clock_time(looked.utc_seconds - clock.offset_s + clock.zone_minutes * 60.0);
  return tools::insert_after_start_of_image(std::string(encoded.begin(), encoded.end()),
                                            tools::gps_exif_segment(fix));
}

std::string frames_csv_row(const FramesRow& row) {
  return csv_cell(row.photo) + "," + csv_cell(row.video) + "," + std::to_string(row.frame) + "," +
         format_utc_millis(row.utc_seconds) + "," + fixed(row.position.latitude, 7) + "," +
         fixed(row.position.longitude, 7) + "," + fixed(row.score, 4) + "\n";
}

}  // namespace cw::frames
