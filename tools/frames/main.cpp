// crosswalk_frames: turns the videos of a drive and its GPS track into the photos of a survey,
// one per crossing, in ../input/crosswalk/, for crosswalk, crosswalk_survey and crosswalk_report.
//
// Started in the working folder like the other programs. Reads the templates of
// ../input/template/, writes <video>_<frame>.JPG photos with their position and time in Exif, and
// ../input/frames.csv saying where each came from. Exit status 0 when every video was read to
// its end and every photo written; 1 when a video did not open or stopped decoding part way, or
// a photo could not be written; 2 for a usage error, a track that cannot be used, a video
// without a start time, no templates, or photos already in the folder (nothing is written then);
// 3 for an unexpected failure.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/image_loader.h"
#include "common/command_line.h"
#include "common/file_writes.h"
#include "common/parallel.h"
#include "tools/frames/drive_frames.h"
#include "tools/frames/frame_output.h"
#include "tools/frames/track_file.h"
#include "tools/frames/utc_time.h"
#include "tools/frames/video_start.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "crosswalk_frames";
constexpr const char* kPhotoFolder = "../input/crosswalk/";
constexpr const char* kTemplateFolder = "../input/template/";
constexpr const char* kFramesCsv = "../input/frames.csv";

constexpr const char* kUsage =
    "usage: crosswalk_frames VIDEO... --track TRACK [--start TIME]... [--offset SECONDS]\n"
    "                        [--every METRES] [--min-score SCORE] [--all] [--append]\n"
    "                        [--threads N]\n"
    "       crosswalk_frames --help | --version\n"
    "  Run in the working folder of a crosswalk run. Writes one photo per crossing the videos\n"
    "  approach into ../input/crosswalk/ (<video>_<frame>.JPG, with GPS position and time in\n"
    "  Exif) and ../input/frames.csv, choosing the frames by how well the templates of\n"
    "  ../input/template/ match them.\n"
    "  --track FILE     the drive's GPS track: GPX 1.0/1.1 or an NMEA 0183 log (RMC, GGA)\n"
    "  --start TIME     when the video began on the track's clock, ISO 8601 with a zone\n"
    "                   (2024-05-06T09:12:30.5+02:00); once per video, in their order; a video\n"
    "                   without one needs a creation time in its file\n"
    "  --offset SECONDS added to every frame's time (a camera clock 2 s late: --offset 2)\n"
    "  --every METRES   look at a frame each time the vehicle has moved this far, above 0 and\n"
    "                   up to 1000 (default 3)\n"
    "  --min-score S    template score (TM_CCOEFF_NORMED), -1 to 1, from which a frame\n"
    "                   shows a crossing, at the templates' own size or 0.64 to 1.57 times it\n"
    "                   (default 0.55)\n"
    "  --all            write every frame looked at, not only the best one of each crossing\n"
    "  --append         add to the photos already in ../input/crosswalk/ (never replacing one)\n"
    "  --threads N      frames scored side by side, 1 to 1024 (default: every hardware thread)\n";

void warn(const std::string& message) { std::cerr << kProgram << ": warning: " << message << '\n'; }

[[noreturn]] void refuse(const std::string& message) {
  std::cerr << kProgram << ": " << message << '\n';
  std::exit(2);
}

[[noreturn]] void usage_error(const std::string& what) {
  std::cerr << kProgram << ": " << what << "\n" << kUsage;
  std::exit(2);
}

struct Options {
  std::vector<std::string> videos;
  std::string track;
  std::vector<cw::frames::ZonedTime> starts;
  cw::frames::ChoiceOptions choice;
  bool append = false;
};

std::optional<double> parse_number(const std::string& text) {
  if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno == ERANGE || end != text.c_str() + text.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

Options parse_options(int argc, char** argv) {
  Options o;
  o.choice.threads = cw::hardware_threads();
  bool track_given = false, every_given = false, score_given = false, offset_given = false,
       threads_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    cw::answer_help_or_version(a, kProgram, kUsage);
    if (a == "--all" || a == "--append") {
      (a == "--all" ? o.choice.all : o.append) = true;
      continue;
    }
    if (a == "--track" || a == "--start" || a == "--offset" || a == "--every" ||
        a == "--min-score" || a == "--threads") {
      if (i + 1 >= argc) usage_error(a + " needs a value");
      const std::string value = argv[++i];
      const std::optional<double> number = parse_number(value);
      const auto once = [&](bool& given) {
        if (given) usage_error(a + " may be given only once");
        given = true;
      };
      if (a == "--track") {
        once(track_given);
        if (value.empty()) usage_error("--track needs a file name");
        o.track = value;
      } else if (a == "--start") {
        const std::optional<cw::frames::ZonedTime> t = cw::frames::parse_iso8601(value);
        if (!t) {
          usage_error(
              "--start needs an ISO 8601 time with a zone, such as "
              "2024-05-06T09:12:30+02:00 or 2024-05-06T07:12:30Z, not '" +
              value + "'");
        }
        o.starts.push_back(*t);
      } else if (a == "--offset") {
        once(offset_given);
        if (!number || std::fabs(*number) > 86400.0) {
          usage_error("--offset needs seconds from -86400 to 86400, not '" + value + "'");
        }
        o.choice.offset_s = *number;
      } else if (a == "--every") {
        once(every_given);
        if (!number || !(*number > 0.0) || *number > 1000.0) {
          usage_error("--every needs metres above 0 and up to 1000, not '" + value + "'");
        }
        o.choice.every_m = *number;
      } else if (a == "--min-score") {
        once(score_given);
        if (!number || *number < -1.0 || *number > 1.0) {
          usage_error("--min-score needs a score from -1 to 1, not '" + value + "'");
        }
        o.choice.min_score = *number;
      } else {
        once(threads_given);
        if (!number || *number < 1.0 || *number > 1024.0 || *number != std::floor(*number)) {
          usage_error("--threads needs a whole number from 1 to 1024, not '" + value + "'");
        }
        o.choice.threads = static_cast<unsigned>(*number);
      }
      continue;
    }
    if (a.size() > 1 && a[0] == '-') usage_error("unknown option '" + a + "'");
    if (a.empty()) usage_error("a video file name is empty");
    o.videos.push_back(a);
  }
  if (o.videos.empty()) usage_error("no video given");
  if (!track_given) usage_error("no track given (--track)");
  if (o.starts.size() > o.videos.size()) {
    usage_error("more --start times (" + std::to_string(o.starts.size()) + ") than videos (" +
                std::to_string(o.videos.size()) + ")");
  }
  return o;
}

// What is known of a video before its frames are read.
struct VideoPlan {
  std::string path;
  bool usable = false;
  double start_utc = 0;
  int zone_minutes = 0;
  double fps = 0;
  long long frame_count = 0;
  cv::Size size;
};

std::string whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Status 1 once anything went wrong that did not stop the run.
int g_status = 0;

VideoPlan plan_video(const std::string& path, const std::optional<cw::frames::ZonedTime>& start) {
  VideoPlan plan;
  plan.path = path;
  const cw::frames::ContainerFacts facts = cw::frames::read_container(path);
  if (!facts.opened) {
    warn(path + ": cannot open the video (" + facts.problem + "); skipped");
    g_status = 1;
    return plan;
  }
  if (start) {
    plan.start_utc = start->utc_seconds;
    plan.zone_minutes = start->zone_minutes;
  } else if (facts.creation_utc) {
    plan.start_utc = *facts.creation_utc;
  } else {
    refuse(path +
           ": the file holds no creation time; give the video's start with --start (ISO 8601 "
           "with a zone, such as 2024-05-06T09:12:30+02:00)");
  }
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  plan.fps = capture.isOpened() ? capture.get(cv::CAP_PROP_FPS) : 0.0;
  if (!capture.isOpened() || !(plan.fps > 0.0) || !std::isfinite(plan.fps)) {
    warn(path + ": cannot read the video's frames (frame 0); skipped");
    g_status = 1;
    return plan;
  }
  plan.frame_count = cw::frames::whole_property(capture.get(cv::CAP_PROP_FRAME_COUNT));
  const long long width = cw::frames::whole_property(capture.get(cv::CAP_PROP_FRAME_WIDTH));
  const long long height = cw::frames::whole_property(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
  if (width < 1 || height < 1 || width > 100000 || height > 100000) {
    warn(path + ": the video reports no frame size (frame 0); skipped");
    g_status = 1;
    return plan;
  }
  plan.size = cv::Size(static_cast<int>(width), static_cast<int>(height));
  plan.usable = true;
  return plan;
}

std::vector<cw::NamedImage> read_templates() {
  std::vector<cw::NamedImage> templates;
  for (const std::string& name : cw::app::list_photo_files(kTemplateFolder)) {
    const cv::Mat image = cv::imread(std::string(kTemplateFolder) + name, cv::IMREAD_COLOR);
    if (image.empty()) {
      warn(std::string(kTemplateFolder) + name + " does not decode as an image; not used");
      continue;
    }
    templates.push_back({cw::app::base_name(name), image});
  }
  return templates;
}

int run(const Options& options) {
  std::vector<VideoPlan> plans;
  for (std::size_t i = 0; i < options.videos.size(); ++i) {
    std::optional<cw::frames::ZonedTime> start;
    if (i < options.starts.size()) start = options.starts[i];
    plans.push_back(plan_video(options.videos[i], start));
  }
  std::optional<double> start_hint;
  for (const VideoPlan& p : plans) {
    if (p.usable && !start_hint) start_hint = p.start_utc + options.choice.offset_s;
  }

  const cw::frames::TrackReading reading = cw::frames::read_track_file(options.track, start_hint);
  if (!reading.track) refuse(reading.problem);
  const cw::frames::Track& track = *reading.track;
  const double first_fix = track.fixes.front().utc_seconds;
  const double last_fix = track.fixes.back().utc_seconds;
  for (const VideoPlan& p : plans) {
    if (!p.usable) continue;
    const double begin = p.start_utc + options.choice.offset_s;
    const double end = begin + (p.frame_count > 0 ? p.frame_count / p.fps : 0.0);
    if (end < first_fix || begin > last_fix) {
      refuse(options.track + ": its times (" + cw::frames::format_utc_millis(first_fix) + " to " +
             cw::frames::format_utc_millis(last_fix) + ") never overlap those of " + p.path + " (" +
             cw::frames::format_utc_millis(begin) + " to " + cw::frames::format_utc_millis(end) +
             "); check --start and --offset");
    }
  }

  const std::vector<cw::NamedImage> templates = read_templates();
  if (templates.empty()) {
    refuse(std::string("no templates in ") + kTemplateFolder +
           ": the frames that show a crossing are found by matching them");
  }

  std::error_code ec;
  const std::vector<std::string> existing = cw::app::list_photo_files(kPhotoFolder);
  if (!existing.empty() && !options.append) {
    refuse(std::string(kPhotoFolder) + " already holds " + std::to_string(existing.size()) +
           " photos; give --append to add to them (no photo is ever replaced)");
  }
  fs::create_directories(kPhotoFolder, ec);
  if (!fs::is_directory(kPhotoFolder, ec)) {
    std::cerr << kProgram << ": cannot create the folder " << kPhotoFolder << '\n';
    return 1;
  }

  std::cout << options.track << ": " << track.fixes.size() << " fixes";
  if (track.void_fixes > 0 || track.bad_sentences > 0) {
    std::cout << " (left out: " << track.void_fixes << " void fixes, " << track.bad_sentences
              << " bad sentences)";
  }
  std::cout << '\n';

  std::string csv = cw::frames::kFramesCsvHeader;
  if (options.append && fs::is_regular_file(kFramesCsv, ec)) {
    csv = whole_file(kFramesCsv);
    if (!csv.empty() && csv.back() != '\n') csv += '\n';
  }
  long long photos = 0;
  for (const VideoPlan& plan : plans) {
    if (!plan.usable) continue;
    cv::VideoCapture capture(plan.path, cv::CAP_FFMPEG);
    if (!capture.isOpened()) {
      warn(plan.path + ": cannot read the video's frames (frame 0); skipped");
      g_status = 1;
      continue;
    }
    const cw::frames::FrameScorer scorer(templates, plan.size);
    if (scorer.usable_templates() == 0) {
      warn(plan.path + ": no template fits in its frames of " + std::to_string(plan.size.width) +
           " x " + std::to_string(plan.size.height) + " pixels; skipped");
      g_status = 1;
      continue;
    }
    const cw::frames::CameraClock clock{options.choice.offset_s, plan.zone_minutes};
    long long written = 0;
    const cw::frames::ChosenFrameSink sink = [&](const cw::frames::LookedFrame& looked,
                                                 const cv::Mat& picture) {
      const std::string name = cw::frames::photo_name(plan.path, looked.frame, plan.frame_count);
      const std::string path = std::string(kPhotoFolder) + name;
      std::error_code exists_ec;
      if (fs::exists(path, exists_ec)) {
        warn(path + " already exists; not replaced (frame " + std::to_string(looked.frame) +
             " of " + plan.path + ")");
        g_status = 1;
        return;
      }
      try {
        cw::write_file_durably(path, cw::frames::photo_jpeg(picture, looked, clock));
      } catch (const cw::FileError& e) {
        warn(e.what());
        g_status = 1;
        return;
      }
      csv += cw::frames::frames_csv_row(
          {name, plan.path, looked.frame, looked.utc_seconds, looked.position, looked.score});
      ++written;
    };
    const cw::frames::VideoPass pass = cw::frames::choose_frames(
        capture, plan.frame_count, plan.start_utc, track, scorer, options.choice, sink);
    if (pass.stopped) {
      warn(plan.path + ": frame " + std::to_string(pass.frames_read) +
           " does not decode; the frames before it are kept");
      g_status = 1;
    }
    try {
      cw::write_file_durably(kFramesCsv, csv);
    } catch (const cw::FileError& e) {
      warn(e.what());
      g_status = 1;
    }
    photos += written;
    std::cout << plan.path << ": " << pass.frames_read << " frames, " << pass.looked_at
              << " looked at, " << pass.crossings << " crossings, " << written << " photos";
    if (pass.without_position > 0) {
      std::cout << "; " << pass.without_position << " frames without a position (more than "
                << static_cast<int>(cw::frames::kMaxSecondsFromFix) << " s from a fix)";
    }
    std::cout << '\n';
  }
  std::cout << photos << " photos written to " << kPhotoFolder << '\n';
  return g_status;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  cw::quiet_opencv_log();
  cw::frames::quiet_ffmpeg_log();
  try {
    return run(options);
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << ": out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": unexpected failure: " << e.what() << '\n';
  }
  return 3;
}
