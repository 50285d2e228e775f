#include "tools/frames/frame_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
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

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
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

bool write_file_durably(const std::string& path, const std::string& bytes, std::string& why) {
  const std::filesystem::path target(path);
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    why = std::strerror(saved);
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const std::string folder =
      target.has_parent_path() ? target.parent_path().string() : std::string(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace cw::frames
