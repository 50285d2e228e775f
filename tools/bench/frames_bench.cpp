// crosswalk_frames_bench: how fast crosswalk_frames reads and scores a drive's video, and how
// many crossings of generated drives it finds, misses and finds twice.
//
// Generates a drive (default 1920 x 1080 at 30 frames a second), makes an H.264 MP4 of it with
// FFmpeg when the ffmpeg program is there, and runs the frame choice of crosswalk_frames on both
// files with every hardware thread: frames per second read and scored, against the rate the video
// plays at. Then drives of several seeds at 640 x 360 and 10 frames a second: their crossings
// found once, missed and found twice, the frames chosen where no crossing is, and how far each
// photo lies from where its crossing's view was seen. Google Benchmark times the scoring of one
// frame on one thread.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "app/image_loader.h"
#include "common/command_line.h"
#include "common/parallel.h"
#include "tools/frames/drive_frames.h"
#include "tools/frames/frame_output.h"
#include "tools/frames/track_file.h"
#include "tools/frames/utc_time.h"
#include "tools/frames/video_start.h"
#include "tools/generate/video_drive.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  cw::tools::DriveOptions drive{{1920, 1080}, 30, 4};
  int seeds = 5;
  unsigned threads = cw::hardware_threads();
};

constexpr const char* kUsage =
    "usage: crosswalk_frames_bench [OPTION...] [--benchmark_...]\n"
    "       crosswalk_frames_bench --help | --version\n"
    "  Frames per second that crosswalk_frames reads and scores on a generated drive, and the\n"
    "  crossings of generated drives found, missed and found twice. Its own options:\n"
    "  --drive_size=WxH (default 1920x1080), --drive_fps=N (default 30), --drive_crossings=N\n"
    "  (default 4), --seeds=N drives of 640x360 for the counts (default 5), --threads=N\n"
    "  (default every hardware thread); the --benchmark_... options are Google Benchmark's.\n";

[[noreturn]] void usage_error(const std::string& what) {
  std::cerr << "crosswalk_frames_bench: " << what << "\n" << kUsage;
  std::exit(2);
}

bool take(const char* arg, const char* name, std::string& value) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

int whole(const std::string& option, const std::string& value, int lo, int hi) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
      value.size() > 6 || std::stoi(value) < lo || std::stoi(value) > hi) {
    usage_error(option + " needs a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi));
  }
  return std::stoi(value);
}

Options take_options(int& argc, char** argv) {
  Options o;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    try {
      if (take(argv[i], "--drive_size", value)) {
        cw::tools::read_drive_option("--frame-size", value, o.drive);
      } else if (take(argv[i], "--drive_fps", value)) {
        cw::tools::read_drive_option("--fps", value, o.drive);
      } else if (take(argv[i], "--drive_crossings", value)) {
        cw::tools::read_drive_option("--crossings", value, o.drive);
      } else if (take(argv[i], "--seeds", value)) {
        o.seeds = whole("--seeds", value, 0, 1000);
      } else if (take(argv[i], "--threads", value)) {
        o.threads = static_cast<unsigned>(whole("--threads", value, 1, 1024));
      } else if (std::strncmp(argv[i], "--benchmark_", 12) == 0) {
        argv[kept++] = argv[i];
      } else {
        usage_error(std::string("unknown argument '") + argv[i] + "'");
      }
    } catch (const std::invalid_argument& e) {
      usage_error(e.what());
    }
  }
  argc = kept;
  return o;
}

std::string scratch_folder() {
  char pattern[] = "/tmp/crosswalk_frames_bench.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("cannot create a scratch folder in /tmp");
  return made;
}

std::vector<cw::NamedImage> templates_of(const fs::path& root) {
  std::vector<cw::NamedImage> out;
  const std::string folder = (root / "input" / "template").string() + "/";
  for (const std::string& name : cw::app::list_photo_files(folder)) {
    out.push_back({name, cv::imread(folder + name, cv::IMREAD_COLOR)});
  }
  return out;
}

struct Tally {
  int crossings = 0, found = 0, missed = 0, twice = 0, elsewhere = 0;
  std::vector<double> distances_m;  // of each crossing's first photo from its view
};

struct Pass {
  cw::frames::VideoPass pass;
  double wall_s = 0;
  std::vector<cw::frames::LookedFrame> chosen;
};

Pass run_choice(const fs::path& video_path, double start, const cw::frames::Track& track,
                const std::vector<cw::NamedImage>& templates, unsigned threads) {
  cv::VideoCapture video(video_path.string(), cv::CAP_FFMPEG);
  if (!video.isOpened()) throw std::runtime_error("cannot open " + video_path.string());
  const cv::Size size(
      static_cast<int>(cw::frames::whole_property(video.get(cv::CAP_PROP_FRAME_WIDTH))),
      static_cast<int>(cw::frames::whole_property(video.get(cv::CAP_PROP_FRAME_HEIGHT))));
  const long long frames = cw::frames::whole_property(video.get(cv::CAP_PROP_FRAME_COUNT));
  const cw::frames::FrameScorer scorer(templates, size);
  cw::frames::ChoiceOptions options;
  options.threads = threads;
  Pass p;
  const auto t0 = std::chrono::steady_clock::now();
  p.pass =
      cw::frames::choose_frames(video, frames, start, track, scorer, options,
                                [&](const cw::frames::LookedFrame& f, const cv::Mat& picture) {
                                  // The photo is encoded as the program would write it, and
                                  // dropped.
                                  benchmark::DoNotOptimize(cw::frames::photo_jpeg(picture, f, {}));
                                  p.chosen.push_back(f);
                                });
  p.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return p;
}

void tally(const Pass& p, const cw::tools::DriveReport& drive, Tally& t) {
  std::vector<int> per_crossing(drive.crossings.size(), 0);
  for (const cw::frames::LookedFrame& f : p.chosen) {
    bool inside = false;
    for (std::size_t i = 0; i < drive.crossings.size(); ++i) {
      const cw::tools::DriveCrossing& c = drive.crossings[i];
      if (f.frame < c.first_frame || f.frame > c.last_frame) continue;
      inside = true;
      if (per_crossing[i]++ == 0) {
        t.distances_m.push_back(cw::frames::distance_m(
            f.position, cw::frames::GeoPoint{c.view_latitude, c.view_longitude}));
      }
    }
    if (!inside) ++t.elsewhere;
  }
  for (const int n : per_crossing) {
    ++t.crossings;
    if (n == 0) ++t.missed;
    if (n == 1) ++t.found;
    if (n > 1) ++t.twice;
  }
}

cw::frames::Track track_of(const fs::path& root) {
  const cw::frames::TrackReading r =
      cw::frames::read_track_file((root / "video" / "drive.gpx").string(), std::nullopt);
  if (!r.track) throw std::runtime_error(r.problem);
  return *r.track;
}

void print_tally(const std::string& what, const Tally& t) {
  std::vector<double> d = t.distances_m;
  std::sort(d.begin(), d.end());
  char line[256];
  std::snprintf(line, sizeof line, "| %s | %d | %d | %d | %d | %d | %.1f m / %.1f m |\n",
                what.c_str(), t.crossings, t.found, t.missed, t.twice, t.elsewhere,
                d.empty() ? 0.0 : d[d.size() / 2], d.empty() ? 0.0 : d.back());
  std::cout << line;
}

// The scoring of one frame of the drive on one thread.
void score_one_frame(benchmark::State& state, const fs::path* root) {
  cv::VideoCapture video((*root / "video" / "drive.avi").string(), cv::CAP_FFMPEG);
  cv::Mat frame;
  if (!video.read(frame)) {
    state.SkipWithError("no frame");
    return;
  }
  const cw::frames::FrameScorer scorer(templates_of(*root), frame.size());
  for (auto _ : state) benchmark::DoNotOptimize(scorer.score(frame));
  state.SetLabel(std::to_string(frame.cols) + "x" + std::to_string(frame.rows));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && cw::standard_option(argv[1]) == cw::StandardOption::kHelp) {
    std::cout << kUsage;
    return 0;
  }
  if (argc == 2 && cw::standard_option(argv[1]) == cw::StandardOption::kVersion) {
    cw::write_version(std::cout, "crosswalk_frames_bench");
    return 0;
  }
  const Options options = take_options(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    std::cerr << kUsage;
    return 2;
  }
  cw::quiet_opencv_log();
  cw::frames::quiet_ffmpeg_log();
  const std::string scratch = scratch_folder();
  try {
    const fs::path root = fs::path(scratch) / "drive";
    std::cerr << "crosswalk_frames_bench: generating the drive\n";
    const cw::tools::DriveReport drive =
        cw::tools::write_video_workspace(root.string(), 1, options.drive);
    const fs::path mp4 = root / "video" / "drive.mp4";
    const std::string ffmpeg =
        "ffmpeg -v error -nostdin -y -i '" + (root / "video" / "drive.avi").string() +
        "' -c:v libx264 -preset medium -pix_fmt yuv420p '" + mp4.string() + "' </dev/null";
    const int made = std::system(ffmpeg.c_str());
    const bool have_mp4 = WIFEXITED(made) && WEXITSTATUS(made) == 0;

    const fs::path* root_ptr = &root;
    benchmark::RegisterBenchmark("frames/score_one_frame", score_one_frame, root_ptr)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    const cw::frames::Track track = track_of(root);
    const std::vector<cw::NamedImage> templates = templates_of(root);
    std::cout << "\nDrive of seed 1: " << drive.frames << " frames of "
              << options.drive.frame_size.width << " x " << options.drive.frame_size.height
              << " at " << options.drive.fps << " fps (" << drive.frames / options.drive.fps
              << " s), " << drive.crossings.size() << " crossings, " << options.threads
              << " threads\n\n"
              << "| video | frames per second read and scored | times the playing rate | "
                 "decoding / scoring, s | looked at | crossings found, missed, twice |\n"
              << "|---|---|---|---|---|---|\n";
    std::vector<std::pair<std::string, fs::path>> videos = {
        {"MJPEG AVI", root / "video" / "drive.avi"}};
    if (have_mp4) videos.push_back({"H.264 MP4", mp4});
    for (const auto& [kind, path] : videos) {
      const Pass p = run_choice(path, drive.start_utc, track, templates, options.threads);
      Tally t;
      tally(p, drive, t);
      const double fps = p.pass.frames_read / p.wall_s;
      char line[256];
      std::snprintf(line, sizeof line, "| %s | %.1f | %.2f | %.1f / %.1f | %lld | %d, %d, %d |\n",
                    kind.c_str(), fps, fps / options.drive.fps, p.pass.read_seconds,
                    p.pass.score_seconds, p.pass.looked_at, t.found, t.missed, t.twice);
      std::cout << line;
    }
    if (!have_mp4) std::cout << "(no ffmpeg program: the H.264 row is left out)\n";

    if (options.seeds > 0) {
      std::cout << "\nGenerated drives of 640 x 360 at 10 fps, 4 crossings each, default "
                   "options\n\n"
                << "| drives | crossings | found once | missed | found twice | photos of no "
                   "crossing | photo from its view: median / largest |\n"
                << "|---|---|---|---|---|---|---|\n";
      Tally all;
      for (int seed = 1; seed <= options.seeds; ++seed) {
        const fs::path small = fs::path(scratch) / ("seed" + std::to_string(seed));
        const cw::tools::DriveReport d = cw::tools::write_video_workspace(
            small.string(), static_cast<std::uint64_t>(seed), {{640, 360}, 10, 4});
        const Pass p = run_choice(small / "video" / "drive.avi", d.start_utc, track_of(small),
                                  templates_of(small), options.threads);
        Tally t;
        tally(p, d, t);
        all.crossings += t.crossings;
        all.found += t.found;
        all.missed += t.missed;
        all.twice += t.twice;
        all.elsewhere += t.elsewhere;
        all.distances_m.insert(all.distances_m.end(), t.distances_m.begin(), t.distances_m.end());
        fs::remove_all(small);
      }
      print_tally("seeds 1 to " + std::to_string(options.seeds), all);
    }
  } catch (const std::exception& e) {
    std::cerr << "crosswalk_frames_bench: " << e.what() << "\n";
    fs::remove_all(scratch);
    return 1;
  }
  fs::remove_all(scratch);
  benchmark::Shutdown();
  return 0;
}
