// crosswalk_generate: writes a sample workspace of synthetic road photos for crosswalk.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "tools/generate/video_drive.h"
#include "tools/generate/workspace.h"

namespace {

constexpr const char* kUsage =
    "usage: crosswalk_generate <workspace-dir> [--seed N] [--photos N] [--later-survey DAYS]\n"
    "                          [--clutter PERCENT] [--hard PERCENT [--kinds KIND,...]]\n"
    "       crosswalk_generate <workspace-dir> --video [--seed N] [--crossings N]\n"
    "                          [--frame-size WxH] [--fps N]\n"
    "       crosswalk_generate --help | --version\n"
    "  Writes input/ (config.json, crosswalk/*.JPG, template/*.JPG, labels.csv), an empty\n"
    "  output/, a run/ folder to start crosswalk in, and truth.csv with each photo's true\n"
    "  stripe count, stripe width, band height and worn fraction.\n"
    "  --seed N     seed of the scenes, 0 to 18446744073709551615 (default 1)\n"
    "  --photos N   number of photos, 1 to 10000 (default 12)\n"
    "  --later-survey DAYS\n"
    "               a later survey of the same crossings, 1 to 3650 days on: more wear,\n"
    "               positions moved by a few metres, dates DAYS later\n"
    "  --clutter PERCENT\n"
    "               share of photos, 0 to 100, whose road around the crossing is strewn with\n"
    "               pale chippings that the paint mask takes for paint (default 0)\n"
    "  --hard PERCENT\n"
    "               share of photos, 0 to 100, showing what goes wrong on real roads; truth.csv\n"
    "               then also holds each photo's kind, the bars wholly in the photo and the\n"
    "               bars at least partly in it\n"
    "  --kinds KIND,...\n"
    "               the hard kinds to draw from (default all but pavement): partial, edge,\n"
    "               tactile, teeth, tiles, worn, far, oblique, lane, pavement (seen from the\n"
    "               pavement, looking along the crossing)\n"
    "  Each photo carries its GPS position and time in its Exif block.\n"
    "  --video      a drive instead of photos: video/drive.avi approaching each crossing,\n"
    "               its track as video/drive.gpx and video/drive.nmea, video/start.txt,\n"
    "               video_truth.csv (the frames that show each crossing) and templates\n"
    "    --crossings N       crossings of the drive, 1 to 50 (default 4)\n"
    "    --frame-size WxH    frame size in even pixels, 320x180 to 3840x2160 (default 1280x720)\n"
    "    --fps N             frames per second, 1 to 120 (default 30)\n"
    "  An existing folder must be empty or hold an earlier generated workspace, which is\n"
    "  replaced.\n";

struct Options {
  std::string root;
  std::uint64_t seed = 1;
  int photos = 12;
  cw::tools::WorkspaceOptions workspace;
  bool video = false;
  bool photo_options = false;  // --photos, --later-survey, --clutter, --hard or --kinds given
  bool drive_options = false;  // --crossings, --frame-size or --fps given
  cw::tools::DriveOptions drive;
};

// Whole decimal number without sign, or nothing.
std::optional<std::uint64_t> parse_unsigned(const std::string& s) {
  if (s.empty() || s.size() > 20) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  if (errno == ERANGE || end != s.c_str() + s.size()) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

[[noreturn]] void usage_error(const std::string& what) {
  std::cerr << "crosswalk_generate: " << what << "\n" << kUsage;
  std::exit(2);
}

// A comma-separated list of hard kinds, each named once.
std::vector<cw::tools::HardKind> parse_kinds(const std::string& list) {
  std::vector<cw::tools::HardKind> kinds;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    const std::optional<cw::tools::HardKind> kind = cw::tools::parse_hard_kind(name);
    if (!kind) usage_error("--kinds: unknown kind '" + name + "'");
    if (std::find(kinds.begin(), kinds.end(), *kind) != kinds.end()) {
      usage_error("--kinds: '" + name + "' is given twice");
    }
    kinds.push_back(*kind);
    start = comma + 1;
  }
  return kinds;
}

Options parse(int argc, char** argv) {
  Options o;
  bool have_root = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    cw::answer_help_or_version(a, "crosswalk_generate", kUsage);
    if (a == "--video") {
      o.video = true;
      continue;
    }
    if (a == "--crossings" || a == "--frame-size" || a == "--fps") {
      if (i + 1 >= argc) usage_error(a + " needs a value");
      try {
        cw::tools::read_drive_option(a, argv[++i], o.drive);
      } catch (const std::invalid_argument& e) {
        usage_error(e.what());
      }
      o.drive_options = true;
      continue;
    }
    if (a == "--later-survey" || a == "--clutter" || a == "--photos" || a == "--hard" ||
        a == "--kinds") {
      o.photo_options = true;
    }
    if (a == "--later-survey" || a == "--clutter") {
      if (i + 1 >= argc) usage_error(a + " needs a value");
      const std::string value = argv[++i];
      const std::optional<std::uint64_t> v = parse_unsigned(value);
      if (a == "--later-survey") {
        if (!v || *v < 1 || *v > 3650) {
          usage_error("--later-survey needs a whole number of days from 1 to 3650, not '" + value +
                      "'");
        }
        o.workspace.later_survey_days = static_cast<int>(*v);
      } else {
        if (!v || *v > 100) {
          usage_error("--clutter needs a whole percentage from 0 to 100, not '" + value + "'");
        }
        o.workspace.clutter_percent = static_cast<int>(*v);
      }
      continue;
    }
    if (a == "--hard" || a == "--kinds") {
      if (i + 1 >= argc) usage_error(a + " needs a value");
      const std::string value = argv[++i];
      if (a == "--hard") {
        const std::optional<std::uint64_t> v = parse_unsigned(value);
        if (!v || *v > 100) {
          usage_error("--hard needs a whole percentage from 0 to 100, not '" + value + "'");
        }
        o.workspace.hard_percent = static_cast<int>(*v);
      } else {
        o.workspace.hard_kinds = parse_kinds(value);
      }
      continue;
    }
    if (a == "--seed" || a == "--photos") {
      if (i + 1 >= argc) usage_error(a + " needs a value");
      const std::string value = argv[++i];
      const std::optional<std::uint64_t> v = parse_unsigned(value);
      if (a == "--seed") {
        if (!v)
          usage_error("--seed needs a whole number from 0 to 18446744073709551615, not '" + value +
                      "'");
        o.seed = *v;
      } else {
        if (!v || *v < 1 || *v > 10000) {
          usage_error("--photos needs a whole number from 1 to 10000, not '" + value + "'");
        }
        o.photos = static_cast<int>(*v);
      }
      continue;
    }
    if (a.size() > 1 && a[0] == '-') usage_error("unknown option '" + a + "'");
    if (have_root) usage_error("only one workspace folder may be given");
    o.root = a;
    have_root = true;
  }
  if (o.video && o.photo_options) {
    usage_error(
        "--photos, --later-survey, --clutter, --hard and --kinds are for photos, not --video");
  }
  if (!o.video && o.drive_options) usage_error("--crossings, --frame-size and --fps need --video");
  if (!o.workspace.hard_kinds.empty() && o.workspace.hard_percent == 0) {
    usage_error("--kinds needs --hard");
  }
  if (!have_root) usage_error("no workspace folder given");
  if (o.root.empty()) usage_error("the workspace folder name is empty");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  cw::quiet_opencv_log();
  try {
    if (o.video) {
      const cw::tools::DriveReport drive = cw::tools::write_video_workspace(
          o.root, o.seed, o.drive,
          [](const std::string& path) { std::cerr << "wrote " << path << "\n"; });
      std::cout << "generated a drive of " << drive.frames << " frames past "
                << drive.crossings.size() << " crossings in " << o.root << " (seed " << o.seed
                << ")\n";
      return 0;
    }
    const cw::tools::WorkspaceReport report = cw::tools::write_workspace(
        o.root, o.seed, o.photos, o.workspace,
        [](const std::string& path) { std::cerr << "wrote " << path << "\n"; });
    std::cout << "generated " << report.photos.size() << " photos and "
              << cw::tools::kWorkspaceTemplates << " templates in " << o.root << " (seed " << o.seed
              << ")\n";
  } catch (const std::exception& e) {
    std::cerr << "crosswalk_generate: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
