#include "tools/generate/video_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <system_error>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "app/settings_reader.h"
#include "common/civil_date.h"
#include "common/numeric.h"
#include "tools/generate/scene.h"
#include "tools/generate/scene_draws.h"
#include "tools/generate/scene_model.h"
#include "tools/generate/survey_route.h"
#include "tools/generate/workspace.h"

namespace cw::tools {
namespace {

namespace fs = std::filesystem;
using scene_parts::uniform;
using scene_parts::uniform_int;
using scene_parts::unit;

constexpr double kMetresPerDegree = 111320.0;  // of latitude; of longitude times cos(latitude)
constexpr double kBlockM = 110.0;              // one block of the town's grid
constexpr int kGridReach = 10;                 // blocks from the centre the drive may go
constexpr double kCrossingAlongM = 62.0;       // near edge of a crossing from its block's start
constexpr double kStopAlongM = 92.0;           // where the car stops, on the first block
constexpr double kStopSeconds = 3.0;
constexpr double kFarthestView = 2.5;  // a crossing is drawn from this many times its view
constexpr double kNearestView = 0.55;  // distance on, down to this many times it
constexpr std::uint64_t kDriveSalt = 0x510e527fade682d1ULL;

// The camera's path: straight streets between grid nodes, in metres east and north of the
// town's centre. Before its start and after its end it runs on in the same direction.
struct Path {
  std::vector<cv::Point2d> nodes;

  double length() const { return kBlockM * static_cast<double>(nodes.size() - 1); }
  cv::Point2d at(double arc) const {
    const auto last = static_cast<double>(nodes.size() - 2);
    const double block = std::clamp(std::floor(arc / kBlockM), 0.0, last);
    const auto i = static_cast<std::size_t>(block);
    const cv::Point2d dir = (nodes[i + 1] - nodes[i]) / kBlockM;
    return nodes[i] + dir * (arc - block * kBlockM);
  }
};

// Arc length driven by `t` seconds after the first frame: a steady speed with one stop.
struct Timing {
  double speed = 10.0;  // metres per second
  double stop_at = -1;  // arc of the stop; negative: no stop

  double arc(double t) const {
    if (stop_at < 0) return speed * t;
    const double reach = stop_at / speed;
    if (t < reach) return speed * t;
    if (t < reach + kStopSeconds) return stop_at;
    return speed * (t - kStopSeconds);
  }
  double duration(double length) const {
    return length / speed + (stop_at < 0 ? 0.0 : kStopSeconds);
  }
};

// A crossing of the drive and how the moving camera sees it.
struct Approach {
  SceneParams view;     // framed as a generated photo of it is
  std::uint64_t seed;   // the same street in every frame
  double f = 0;         // focal length in pixels
  double length_m = 0;  // of the crossing across the road
  double camera_h = 0;  // camera height, kept for the whole approach
  double horizon = 0;   // horizon row, kept for the whole approach
  double view_z = 0;    // distance to the near edge at the view
  double near_arc = 0;  // arc of the near edge on the path
};

Approach make_approach(const SceneParams& p, std::uint64_t seed, double near_arc) {
  Approach a;
  a.view = p;
  a.seed = seed;
  a.near_arc = near_arc;
  const double W = p.width, H = p.height;
  a.f = (W / 2.0) / std::tan(p.hfov_deg * kPi / 360.0);
  a.length_m = p.stripes * p.bar_width_m + (p.stripes - 1) * p.gap_m;
  const double p_near = p.span * W / a.length_m;
  const double v_near = p.near_edge_row * H;
  // The camera height the scene would settle on for this framing (its horizon rule).
  double h = p.camera_height_m;
  if (v_near - p_near * h < 0.06 * H) h = (v_near - 0.06 * H) / p_near;
  if (v_near - p_near * h > 0.55 * H && v_near > 0.55 * H) h = (v_near - 0.55 * H) / p_near;
  a.camera_h = h;
  a.horizon = v_near - p_near * h;
  a.view_z = a.f / p_near;
  return a;
}

// The scene of the approach with the near edge `z` metres ahead, or nothing when the crossing
// would not be whole in the picture there.
std::optional<SceneParams> framed_at(const Approach& a, double z) {
  if (z < kNearestView * a.view_z || z > kFarthestView * a.view_z) return std::nullopt;
  SceneParams p = a.view;
  p.span = a.f * a.length_m / (z * p.width);
  p.near_edge_row = (a.horizon + a.f * a.camera_h / z) / p.height;
  p.camera_height_m = a.camera_h;
  if (p.span < 0.05 || p.span > 0.95 || p.near_edge_row < 0.3 || p.near_edge_row > 0.97) {
    return std::nullopt;
  }
  // The scene shrinks a crossing that leaves the picture; such a frame would not be this view.
  std::mt19937_64 first(a.seed);
  const double vp_shift = uniform(first, -0.03, 0.03);
  const scene_parts::Fit fit = scene_parts::fit_geometry(p, vp_shift);
  if (fit.used.span != p.span) return std::nullopt;
  return p;
}

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

ClockTime clock_of(double utc_seconds) {
  ClockTime epoch;
  epoch.year = 1970;
  epoch.month = 1;
  epoch.day = 1;
  return add_seconds(epoch, static_cast<std::int64_t>(std::floor(utc_seconds)));
}

std::string iso_second(double utc_seconds) {
  const ClockTime t = clock_of(utc_seconds);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

std::string iso_millis(double utc_seconds) {
  const ClockTime t = clock_of(utc_seconds);
  const auto millis =
      static_cast<int>(std::llround((utc_seconds - std::floor(utc_seconds)) * 1000.0));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day,
                t.hour, t.minute, t.second, std::min(millis, 999));
  return buf;
}

// "ddmm.mmmmm" or "dddmm.mmmmm" of |angle|, minutes carried so that none reaches 60.
std::string nmea_angle(double angle, int degree_digits) {
  const long long total = std::llround(std::fabs(angle) * 60.0 * 100000.0);
  const long long degrees = total / 6000000, rest = total % 6000000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld%02lld.%05lld", degree_digits, degrees, rest / 100000,
                rest % 100000);
  return buf;
}

std::string nmea_sentence(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

bool read_drive_option(const std::string& option, const std::string& value, DriveOptions& options) {
  const auto whole = [&](int lo, int hi) {
    if (value.empty() || value.size() > 6 ||
        value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < lo ||
        std::stoi(value) > hi) {
      throw std::invalid_argument(option + " needs a whole number from " + std::to_string(lo) +
                                  " to " + std::to_string(hi) + ", not '" + value + "'");
    }
    return std::stoi(value);
  };
  if (option == "--fps") {
    options.fps = whole(1, 120);
  } else if (option == "--crossings") {
    options.crossings = whole(1, 50);
  } else if (option == "--frame-size") {
    const std::size_t x = value.find('x');
    const std::string w = value.substr(0, x), h = x == std::string::npos ? "" : value.substr(x + 1);
    const auto dimension = [&](const std::string& d, int lo, int hi) {
      if (d.empty() || d.size() > 5 || d.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(d) < lo || std::stoi(d) > hi || std::stoi(d) % 2 != 0) {
        throw std::invalid_argument(
            "--frame-size needs WIDTHxHEIGHT in even pixels, 320x180 to 3840x2160, not '" + value +
            "'");
      }
      return std::stoi(d);
    };
    options.frame_size = cv::Size(dimension(w, 320, 3840), dimension(h, 180, 2160));
  } else {
    return false;
  }
  return true;
}

namespace {

// The drive as it is laid out, step by step: each step below takes it, adds its part and draws
// from its random stream in turn, so that the order of the steps is the order of the draws.
struct Drive {
  Drive(const fs::path& root_folder, std::uint64_t seed, const DriveOptions& drive_options,
        const std::function<void(const std::string&)>& file_written)
      : root(root_folder),
        options(drive_options),
        on_file(file_written),
        town(town_for_seed(seed)),
        rng(scene_parts::mix64(seed ^ kDriveSalt)),
        count(drive_options.crossings) {}

  const fs::path root;
  const DriveOptions& options;
  const std::function<void(const std::string&)>& on_file;
  const Town& town;
  std::mt19937_64 rng;
  const int count;

  Path path;
  Timing timing;
  std::vector<Approach> approaches;
  double error_phase_e = 0.0;
  double error_phase_n = 0.0;
  std::vector<bool> shown;  // crossings in the picture in at least one frame
  DriveReport report;

  double latitude_of(const cv::Point2d& p) const {
    return town.centre_latitude + p.y / kMetresPerDegree;
  }
  double longitude_of(const cv::Point2d& p) const {
    const double metres_per_lon = kMetresPerDegree * std::cos(town.centre_latitude * kPi / 180.0);
    return town.centre_longitude + p.x / metres_per_lon;
  }
  double duration() const { return timing.duration(path.length()); }

  void wrote(const fs::path& path_written) {
    report.files.push_back(path_written.string());
    if (on_file) on_file(path_written.string());
  }
  void text(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary);
    out << content;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
    wrote(file);
  }
};

// The streets: one block per crossing, straight on mostly, never out of town; the speed, and
// the stop on the first block of a drive of more than one crossing.
void lay_streets(Drive& d) {
  static const int kSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  int gx = uniform_int(d.rng, -kGridReach / 2, kGridReach / 2);
  int gy = uniform_int(d.rng, -kGridReach / 2, kGridReach / 2);
  int heading = uniform_int(d.rng, 0, 3);
  d.path.nodes.push_back(cv::Point2d(gx * kBlockM, gy * kBlockM));
  for (int k = 0; k < d.count; ++k) {
    if (k > 0 && uniform_int(d.rng, 0, 9) >= 7) {
      heading = (heading + (unit(d.rng) < 0.5 ? 1 : 3)) % 4;
    }
    for (int turn = 0; turn < 4; ++turn) {
      const int nx = gx + kSteps[heading][0], ny = gy + kSteps[heading][1];
      if (std::abs(nx) <= kGridReach && std::abs(ny) <= kGridReach) break;
      heading = (heading + 1) % 4;
    }
    gx += kSteps[heading][0];
    gy += kSteps[heading][1];
    d.path.nodes.push_back(cv::Point2d(gx * kBlockM, gy * kBlockM));
  }
  d.timing.speed = uniform(d.rng, 8.0, 11.0);
  if (d.count >= 2) d.timing.stop_at = kStopAlongM;
}

// One dash camera for the whole drive: its lens and its roll stay the same.
void place_camera(Drive& d) {
  const int W = d.options.frame_size.width, H = d.options.frame_size.height;
  const double hfov = uniform(d.rng, 60.0, 72.0);
  const double roll = uniform(d.rng, -2.0, 2.0);
  for (int k = 0; k < d.count; ++k) {
    SceneParams p = random_params(d.rng, W, H);
    p.hfov_deg = hfov;
    p.tilt_deg = roll;
    p.clutter = false;
    // Seen from a little farther back and with the near edge higher in the picture than a
    // photo would frame it, so that the approach has room to come closer.
    p.span *= 0.8;
    p.near_edge_row = uniform(d.rng, 0.55, 0.7);
    const std::uint64_t scene_seed = d.rng();
    d.approaches.push_back(make_approach(p, scene_seed, k * kBlockM + kCrossingAlongM));
  }
}

// Clock: a weekday morning or afternoon of 2024 or 2025, local time, the first frame a
// fraction of a second after a whole second of the receiver; and the phases of the receiver's
// wandering error.
void set_clock(Drive& d) {
  ClockTime local;
  local.year = 2024;
  local.month = 1;
  local.day = 1;
  local = add_seconds(local, static_cast<std::int64_t>(uniform_int(d.rng, 0, 600)) * 86400 +
                                 uniform_int(d.rng, 8 * 3600, 16 * 3600));
  const ClockTime utc =
      add_seconds(local, -static_cast<std::int64_t>(d.town.utc_offset_hours) * 3600);
  d.report.start_utc =
      static_cast<double>(days_from_civil(utc.year, utc.month, utc.day)) * 86400.0 +
      utc.hour * 3600.0 + utc.minute * 60.0 + utc.second + uniform_int(d.rng, 1, 9) / 10.0;
  d.error_phase_e = uniform(d.rng, 0.0, 2.0 * kPi);
  d.error_phase_n = uniform(d.rng, 0.0, 2.0 * kPi);
}

// The frames, in order; a street without its crossing and a standing car repeat a picture.
// Each crossing's frames and its position are noted in the report.
void write_frames(Drive& d) {
  const int count = d.count;
  DriveReport& report = d.report;
  report.frames = static_cast<long long>(std::floor(d.duration() * d.options.fps));
  const fs::path video_path = d.root / "video" / "drive.avi";
  cv::VideoWriter writer(video_path.string(), cv::CAP_OPENCV_MJPEG,
                         cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), d.options.fps,
                         d.options.frame_size);
  if (!writer.isOpened()) throw std::runtime_error("cannot write " + video_path.string());
  writer.set(cv::VIDEOWRITER_PROP_QUALITY, 75);
  report.crossings.resize(static_cast<std::size_t>(count));
  std::vector<double> best_view_gap(static_cast<std::size_t>(count), 1e300);
  d.shown.assign(static_cast<std::size_t>(count), false);
  std::map<int, cv::Mat> empty_street;
  cv::Mat last_picture;
  int last_key_crossing = -1;
  double last_key_z = -1.0;
  for (long long n = 0; n < report.frames; ++n) {
    const double t = static_cast<double>(n) / d.options.fps;
    const double arc = d.timing.arc(t);
    const int k = std::clamp(static_cast<int>(std::floor(arc / kBlockM)), 0, count - 1);
    const Approach& a = d.approaches[static_cast<std::size_t>(k)];
    const double z = a.near_arc - arc;
    const std::optional<SceneParams> framed = framed_at(a, z);
    if (framed) {
      if (k != last_key_crossing || z != last_key_z) {
        last_picture = render_scene(*framed, a.seed).bgr;
        last_key_crossing = k;
        last_key_z = z;
      }
      DriveCrossing& c = report.crossings[static_cast<std::size_t>(k)];
      if (!d.shown[static_cast<std::size_t>(k)]) c.first_frame = n;
      d.shown[static_cast<std::size_t>(k)] = true;
      c.last_frame = n;
      const double gap = std::fabs(z - a.view_z);
      if (gap < best_view_gap[static_cast<std::size_t>(k)]) {
        best_view_gap[static_cast<std::size_t>(k)] = gap;
        c.view_frame = n;
        const cv::Point2d at = d.path.at(arc);
        c.view_latitude = d.latitude_of(at);
        c.view_longitude = d.longitude_of(at);
      }
      writer.write(last_picture);
      continue;
    }
    auto found = empty_street.find(k);
    if (found == empty_street.end()) {
      SceneParams p = a.view;
      p.crossing = false;
      found = empty_street.emplace(k, render_scene(p, a.seed).bgr).first;
    }
    writer.write(found->second);
  }
  writer.release();
  d.wrote(video_path);

  for (int k = 0; k < count; ++k) {
    const Approach& a = d.approaches[static_cast<std::size_t>(k)];
    DriveCrossing& c = report.crossings[static_cast<std::size_t>(k)];
    if (!d.shown[static_cast<std::size_t>(k)]) {
      throw std::runtime_error("crossing " + std::to_string(k + 1) + " is never in the picture");
    }
    c.stripes = a.view.stripes;
    const cv::Point2d middle = d.path.at(a.near_arc + a.view.depth_m / 2.0);
    c.latitude = d.latitude_of(middle);
    c.longitude = d.longitude_of(middle);
  }
}

// The receiver: one fix a second, from a few seconds before the first frame to a few after
// the last, each off by a slowly wandering error of under a metre; and the video's start.
void write_track(Drive& d) {
  const DriveReport& report = d.report;
  std::string gpx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"crosswalk_generate\" "
      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
      "  <trk>\n    <name>drive</name>\n    <trkseg>\n";
  std::string nmea;
  const double first_fix = std::floor(report.start_utc) - 3.0;
  const double last_fix = std::ceil(report.start_utc + d.duration()) + 3.0;
  cv::Point2d previous = d.path.at(d.timing.arc(first_fix - 1.0 - report.start_utc));
  for (double fix_time = first_fix; fix_time <= last_fix; fix_time += 1.0) {
    const double t = fix_time - report.start_utc;
    cv::Point2d at = d.path.at(d.timing.arc(t));
    const cv::Point2d moved = at - previous;
    previous = at;
    at += cv::Point2d(0.45 * std::sin(t / 6.1 + d.error_phase_e),
                      0.45 * std::cos(t / 7.3 + d.error_phase_n));
    const double lat = d.latitude_of(at), lon = d.longitude_of(at);
    gpx += "      <trkpt lat=\"" + fixed(lat, 7) + "\" lon=\"" + fixed(lon, 7) + "\"><ele>" +
           fixed(20.0 + 0.01 * t, 1) + "</ele><time>" + iso_second(fix_time) + "</time></trkpt>\n";
    const ClockTime c = clock_of(fix_time);
    const std::string hms = two(c.hour) + two(c.minute) + two(c.second) + ".00";
    const std::string position = nmea_angle(lat, 2) + "," + (lat < 0 ? "S" : "N") + "," +
                                 nmea_angle(lon, 3) + "," + (lon < 0 ? "W" : "E");
    const double speed_knots = std::hypot(moved.x, moved.y) * 3600.0 / 1852.0;
    double course = std::atan2(moved.x, moved.y) * 180.0 / kPi;
    if (course < 0) course += 360.0;
    nmea += nmea_sentence("GPGGA," + hms + "," + position + ",1,09,0.9," +
                          fixed(20.0 + 0.01 * t, 1) + ",M,0.0,M,,");
    nmea +=
        nmea_sentence("GPRMC," + hms + ",A," + position + "," + fixed(speed_knots, 1) + "," +
                      fixed(course, 1) + "," + two(c.day) + two(c.month) + two(c.year) + ",,,A");
  }
  gpx += "    </trkseg>\n  </trk>\n</gpx>\n";
  d.text(d.root / "video" / "drive.gpx", gpx);
  d.text(d.root / "video" / "drive.nmea", nmea);
  d.text(d.root / "video" / "start.txt", iso_millis(report.start_utc) + "\n");
}

// video_truth.csv: the frames that show each crossing, and where it is.
void write_truth(Drive& d) {
  std::string truth =
      "crossing,stripes,first_frame,last_frame,view_frame,view_latitude,view_longitude,latitude,"
      "longitude\n";
  for (int k = 0; k < d.count; ++k) {
    const DriveCrossing& c = d.report.crossings[static_cast<std::size_t>(k)];
    truth += std::to_string(k + 1) + "," + std::to_string(c.stripes) + "," +
             std::to_string(c.first_frame) + "," + std::to_string(c.last_frame) + "," +
             std::to_string(c.view_frame) + "," + fixed(c.view_latitude, 7) + "," +
             fixed(c.view_longitude, 7) + "," + fixed(c.latitude, 7) + "," + fixed(c.longitude, 7) +
             "\n";
  }
  d.text(d.root / "video_truth.csv", truth);
}

// Templates: crossings of other streets, clean and nearly level, framed like the views of
// the drive's crossings. Matching compares pixels at one scale, so the crossings are split by
// their stripe width at the view into as many groups as there are templates, and each
// template is framed like the middle crossing of its group, with as many bars as the group's
// shortest crossing has (3 to 7).
void write_templates(Drive& d) {
  const int count = d.count;
  const std::vector<Approach>& approaches = d.approaches;
  std::vector<std::size_t> by_width(approaches.size());
  for (std::size_t i = 0; i < by_width.size(); ++i) by_width[i] = i;
  const auto width_px = [&](std::size_t i) {
    return approaches[i].f * approaches[i].view.bar_width_m / approaches[i].view_z;
  };
  std::stable_sort(by_width.begin(), by_width.end(),
                   [&](std::size_t a, std::size_t b) { return width_px(a) < width_px(b); });
  const int templates = std::min(count, kWorkspaceTemplates);
  for (int g = 0; g < templates; ++g) {
    const int first = g * count / templates;
    const int last = std::max(first + 1, (g + 1) * count / templates);
    int bars = 7;
    for (int i = first; i < last; ++i) {
      bars = std::min(bars, approaches[by_width[static_cast<std::size_t>(i)]].view.stripes);
    }
    bars = std::max(bars, 3);
    SceneParams p = approaches[by_width[static_cast<std::size_t>((first + last) / 2)]].view;
    p.worn_fraction = 0.1 * unit(d.rng);
    p.tilt_deg *= 0.3;
    p.shadow = false;
    const Scene scene = render_scene(p, d.rng());
    char name[32];
    std::snprintf(name, sizeof name, "TEMPLATE_%d.JPG", g + 1);
    const fs::path template_path = d.root / "input" / "template" / name;
    std::vector<std::uint8_t> bytes;
    if (!cv::imencode(".jpg", cut_template(scene, d.options.frame_size, bars, 0.5), bytes,
                      {cv::IMWRITE_JPEG_QUALITY, 95})) {
      throw std::runtime_error("cannot encode " + template_path.string());
    }
    d.text(template_path, std::string(bytes.begin(), bytes.end()));
  }
}

}  // namespace

DriveReport write_video_workspace(const std::string& root_name, std::uint64_t seed,
                                  const DriveOptions& options,
                                  const std::function<void(const std::string&)>& on_file) {
  const int W = options.frame_size.width, H = options.frame_size.height;
  if (W < 320 || W > 3840 || H < 180 || H > 2160 || options.fps < 1 || options.fps > 120 ||
      options.crossings < 1 || options.crossings > 50) {
    throw std::invalid_argument("drive options out of range");
  }
  const fs::path root(root_name);
  prepare_workspace_root(root.string(), {"video"});
  Drive d(root, seed, options, on_file);
  lay_streets(d);
  place_camera(d);
  set_clock(d);
  write_frames(d);
  write_track(d);
  write_truth(d);
  write_templates(d);
  d.text(root / "input" / "config.json",
         app::settings_json(sample_settings(), app::SettingsLayout{2, true}));
  d.text(root / kWorkspaceMarker, "crosswalk_generate seed " + std::to_string(seed) + " video " +
                                      std::to_string(W) + "x" + std::to_string(H) + " fps " +
                                      std::to_string(options.fps) + " crossings " +
                                      std::to_string(d.count) + "\n");
  return std::move(d.report);
}

}  // namespace cw::tools
