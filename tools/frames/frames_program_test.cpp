// Runs the built crosswalk_frames on a generated drive (640 x 360, 10 frames a second, three
// crossings; two under the sanitizers, where every program runs several times slower), as MJPEG
// AVI and as H.264 MP4 made by FFmpeg, and then the whole chain: crosswalk_frames, crosswalk,
// crosswalk_report.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/required_component.h"
#include "tests/support/test_files.h"
#include "tools/frames/frame_output.h"
#include "tools/frames/track_position.h"
#include "tools/frames/utc_time.h"
#include "tools/report/photo_position.h"

namespace cw::frames {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

fs::path bin_dir() {
  const char* bin = std::getenv("CROSSWALK_BIN_DIR");
  if (bin == nullptr) throw std::runtime_error("CROSSWALK_BIN_DIR is not set");
  return bin;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int kCrossings = 2;
#else
constexpr int kCrossings = 3;
#endif

// The drive is one block of the town's grid, 110 m, per crossing.
constexpr double kDriveMetres = 110.0 * kCrossings;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `command` (a shell command line) in `folder`.
Outcome run_in(const fs::path& folder, const std::string& command) {
  const fs::path out = folder / ".." / "stdout.txt", err = folder / ".." / "stderr.txt";
  const std::string line = "cd " + quoted(folder.string()) + " && " + command + " >" +
                           quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
  const int raw = std::system(line.c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = read_file(out);
  o.err = read_file(err);
  return o;
}

// One crossing of the drive's truth file.
struct TruthCrossing {
  long long first = 0, last = 0, view = 0;
  GeoPoint view_at;
};

// The generated drive, made once for all the tests of a build (a lock keeps test programs
// running side by side from making it twice) and kept beside the programs, anew whenever the
// generator is rebuilt.
struct Drive {
  fs::path root;
  std::string start;  // the first frame's time, ISO 8601
  std::vector<TruthCrossing> crossings;

  fs::path video() const { return root / "video" / "drive.avi"; }
  fs::path gpx() const { return root / "video" / "drive.gpx"; }
  fs::path nmea() const { return root / "video" / "drive.nmea"; }
};

const Drive& drive() {
  static const Drive d = [] {
    const fs::path generator = bin_dir() / "crosswalk_generate";
    struct stat st {};
    if (::stat(generator.c_str(), &st) != 0) throw std::runtime_error("no crosswalk_generate");
    const fs::path cache = bin_dir().parent_path() / "test_drives";
    fs::create_directories(cache);
    Drive made;
    made.root = cache / ("seed1_" + std::to_string(kCrossings) + "_" + std::to_string(st.st_mtime) +
                         "_" + std::to_string(st.st_size));
    const int lock = ::open((cache / "lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock the drive");
    if (!fs::exists(made.root / "ready")) {
      fs::remove_all(made.root);
      const Outcome o =
          run_in(cache, quoted(generator.string()) + " " + quoted(made.root.string()) +
                            " --video --seed 1 --crossings " + std::to_string(kCrossings) +
                            " --frame-size 640x360 "
                            "--fps 10");
      if (o.status != 0) throw std::runtime_error("crosswalk_generate --video failed: " + o.err);
      write_file(made.root / "ready", "");
    }
    ::close(lock);
    made.start = read_file(made.root / "video" / "start.txt");
    made.start.erase(made.start.find_last_not_of("\n") + 1);
    std::istringstream truth(read_file(made.root / "video_truth.csv"));
    std::string line;
    std::getline(truth, line);  // header
    while (std::getline(truth, line)) {
      std::vector<std::string> cells;
      std::stringstream cut(line);
      for (std::string cell; std::getline(cut, cell, ',');) cells.push_back(cell);
      TruthCrossing c;
      c.first = std::stoll(cells[2]);
      c.last = std::stoll(cells[3]);
      c.view = std::stoll(cells[4]);
      c.view_at = GeoPoint{std::stod(cells[5]), std::stod(cells[6])};
      made.crossings.push_back(c);
    }
    return made;
  }();
  return d;
}

// One row of frames.csv.
struct Row {
  std::string photo;
  long long frame = 0;
  std::string time;
  GeoPoint at;
  double score = 0;
};

std::vector<Row> frames_rows(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "photo,video,frame,time,latitude,longitude,score");
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream cut(line);
    for (std::string cell; std::getline(cut, cell, ',');) cells.push_back(cell);
    if (cells.size() != 7) {
      ADD_FAILURE() << "a row of frames.csv: " << line;
      continue;
    }
    rows.push_back({cells[0],
                    std::stoll(cells[2]),
                    cells[3],
                    {std::stod(cells[4]), std::stod(cells[5])},
                    std::stod(cells[6])});
  }
  return rows;
}

// A workspace with the drive's templates and settings, started in run/.
class Workspace {
 public:
  Workspace() : temp_("cw_frames_") {
    fs::create_directories(root() / "input");
    fs::create_directories(root() / "output");
    fs::create_directories(root() / "run");
    fs::copy(drive().root / "input" / "template", root() / "input" / "template");
    fs::copy_file(drive().root / "input" / "config.json", root() / "input" / "config.json");
  }
  fs::path root() const { return temp_.path() / "ws"; }
  fs::path photos() const { return root() / "input" / "crosswalk"; }
  std::string csv() const { return read_file(root() / "input" / "frames.csv"); }
  std::vector<std::string> photo_files() const {
    return fs::exists(photos()) ? test_support::files_under(photos()) : std::vector<std::string>{};
  }

  Outcome run(const std::string& program, const std::string& arguments) const {
    return run_in(root() / "run", quoted((bin_dir() / program).string()) + " " + arguments);
  }
  Outcome frames(const std::string& arguments) const {
    return run("crosswalk_frames", arguments + " --threads 4");
  }

 private:
  test_support::TempFolder temp_;
};

std::string video_and(const fs::path& track) {
  return quoted(drive().video().string()) + " --track " + quoted(track.string()) + " --start " +
         drive().start;
}

// Each photo shows its own crossing, within the frames that show it whole, and lies within 5 m
// of the place the crossing's view was seen from; the photo's Exif says the same as its row.
void expect_one_photo_per_crossing(const Workspace& ws, const std::vector<Row>& rows) {
  ASSERT_EQ(rows.size(), drive().crossings.size()) << ws.csv();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TruthCrossing& c = drive().crossings[i];
    const Row& r = rows[i];
    EXPECT_GE(r.frame, c.first) << r.photo;
    EXPECT_LE(r.frame, c.last) << r.photo;
    EXPECT_LT(distance_m(r.at, c.view_at), 5.0)
        << r.photo << " frame " << r.frame << ", view " << c.view;
    const tools::PositionReading exif =
        tools::read_photo_position((ws.photos() / r.photo).string());
    ASSERT_TRUE(exif.position) << exif.problem;
    // Exif holds thousandths of an arc second: 3 cm.
    EXPECT_LT(distance_m({exif.position->latitude, exif.position->longitude}, r.at), 0.05);
    EXPECT_EQ(exif.position->taken, r.time.substr(0, 19) + "Z");
    names.push_back(r.photo);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(ws.photo_files(), names);
}

TEST(FramesProgram, GpxAndNmeaGiveOnePhotoPerCrossingAndTheReportAPointNearEach) {
  const Workspace gpx_ws, nmea_ws;
  const Outcome gpx = gpx_ws.frames(video_and(drive().gpx()));
  ASSERT_EQ(gpx.status, 0) << gpx.err;
  EXPECT_EQ(gpx.err, "");
  const std::string n = std::to_string(kCrossings);
  EXPECT_NE(gpx.out.find(n + " crossings, " + n + " photos"), std::string::npos) << gpx.out;
  const std::vector<Row> from_gpx = frames_rows(gpx_ws.csv());
  expect_one_photo_per_crossing(gpx_ws, from_gpx);

  const Outcome nmea = nmea_ws.frames(video_and(drive().nmea()));
  ASSERT_EQ(nmea.status, 0) << nmea.err;
  const std::vector<Row> from_nmea = frames_rows(nmea_ws.csv());
  expect_one_photo_per_crossing(nmea_ws, from_nmea);
  ASSERT_EQ(from_nmea.size(), from_gpx.size());
  for (std::size_t i = 0; i < from_gpx.size(); ++i) {
    EXPECT_LT(distance_m(from_gpx[i].at, from_nmea[i].at), 2.0) << from_gpx[i].photo;
  }

  // The whole chain: the photos measured by the run, and the report's map with one point near
  // each crossing.
  const Outcome run = nmea_ws.run("crosswalk", "");
  ASSERT_EQ(run.status, 0) << run.err;
  const Outcome report = nmea_ws.run("crosswalk_report", "");
  ASSERT_EQ(report.status, 0) << report.err;
  const nlohmann::json map =
      nlohmann::json::parse(read_file(nmea_ws.root() / "output" / "report" / "crossings.geojson"));
  ASSERT_EQ(map.at("features").size(), drive().crossings.size()) << map.dump(1);
  std::vector<bool> found(drive().crossings.size(), false);
  for (const nlohmann::json& feature : map.at("features")) {
    const nlohmann::json& at = feature.at("geometry").at("coordinates");
    const GeoPoint point{at.at(1).get<double>(), at.at(0).get<double>()};
    for (std::size_t i = 0; i < drive().crossings.size(); ++i) {
      if (distance_m(point, drive().crossings[i].view_at) < 5.0) found[i] = true;
    }
  }
  EXPECT_EQ(found, std::vector<bool>(drive().crossings.size(), true)) << map.dump(1);
}

TEST(FramesProgram, AllWritesEveryFrameLookedAtEveryFewMetres) {
  const Workspace ws;
  const Outcome o = ws.frames(video_and(drive().gpx()) + " --all --every 10");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Row> rows = frames_rows(ws.csv());
  const std::string n = std::to_string(rows.size());
  EXPECT_NE(o.out.find(" " + n + " looked at, "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(" crossings, " + n + " photos"), std::string::npos) << o.out;
  EXPECT_EQ(ws.photo_files().size(), rows.size());
  // One frame each 10 m or more along the drive, which also stops once.
  EXPECT_GT(static_cast<double>(rows.size()), kDriveMetres / 10.0 * 0.85);
  EXPECT_LT(static_cast<double>(rows.size()), kDriveMetres / 10.0 * 1.1);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GE(distance_m(rows[i - 1].at, rows[i].at), 10.0) << rows[i].photo;
    EXPECT_GT(rows[i].frame, rows[i - 1].frame);
  }
}

TEST(FramesProgram, OffsetPutsALateCameraClockRight) {
  // A camera clock that runs 2 s late read 2 s less than the true start; --offset 2 mends it:
  // every frame's time is the camera's plus 2 s, and the photos are where the crossings are.
  const double start = parse_iso8601(drive().start)->utc_seconds;
  const Workspace ws;
  const Outcome o =
      ws.frames(quoted(drive().video().string()) + " --track " + quoted(drive().gpx().string()) +
                " --start " + format_utc_millis(start - 2.0) + " --offset 2");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Row> rows = frames_rows(ws.csv());
  expect_one_photo_per_crossing(ws, rows);
  for (const Row& r : rows) {
    EXPECT_NEAR(parse_iso8601(r.time)->utc_seconds, start + r.frame / 10.0, 1e-3) << r.photo;
  }
}

TEST(FramesProgram, Mp4FromFfmpegStartsAtItsCreationTime) {
  const Workspace ws;
  // MP4 keeps its creation time in whole seconds; the fraction of the drive's start is given
  // as an offset.
  const double start = parse_iso8601(drive().start)->utc_seconds;
  const std::string whole_second = format_utc_millis(std::floor(start));
  const std::string fraction = std::to_string(start - std::floor(start));
  const fs::path mp4 = ws.root() / "drive.mp4";
  const Outcome made =
      run_in(ws.root() / "run", "ffmpeg -v error -nostdin -i " + quoted(drive().video().string()) +
                                    " -c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags "
                                    "+faststart -metadata creation_time=" +
                                    whole_second + " " + quoted(mp4.string()));
  if (made.status == 127) CW_COMPONENT_MISSING("ffmpeg is not installed (Debian package ffmpeg)");
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome o = ws.frames(quoted(mp4.string()) + " --track " + quoted(drive().gpx().string()) +
                              " --offset " + fraction);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Row> rows = frames_rows(ws.csv());
  expect_one_photo_per_crossing(ws, rows);
  for (const Row& r : rows) EXPECT_EQ(r.photo.substr(0, 6), "drive_");

  // The same file cut short: the frames before the cut are kept, and the run says where it
  // stopped.
  const std::string bytes = read_file(mp4);
  const fs::path cut = ws.root() / "cut.mp4";
  write_file(cut, bytes.substr(0, bytes.size() * 6 / 10));
  const Workspace cut_ws;
  const Outcome c = cut_ws.frames(quoted(cut.string()) + " --track " +
                                  quoted(drive().gpx().string()) + " --offset " + fraction);
  EXPECT_EQ(c.status, 1) << c.err;
  EXPECT_NE(c.err.find(cut.string() + ": frame "), std::string::npos) << c.err;
  EXPECT_NE(c.err.find("does not decode; the frames before it are kept"), std::string::npos)
      << c.err;
  const std::vector<Row> kept = frames_rows(cut_ws.csv());
  ASSERT_GE(kept.size(), 1u);
  EXPECT_LT(kept.size(), drive().crossings.size());
  EXPECT_LT(distance_m(kept[0].at, drive().crossings[0].view_at), 5.0);
}

// A refusal: status 2, one message on standard error, nothing written.
struct Refusal {
  const char* name;
  std::string track;      // file contents; empty: the drive's GPX
  std::string arguments;  // after the video and the track
  std::string message;    // part of the message
};

class FramesRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(FramesRefusal, WritesNothing) {
  const Workspace ws;
  fs::path track = drive().gpx();
  if (!GetParam().track.empty()) {
    track = ws.root() / "input" / "track.txt";
    write_file(track, GetParam().track);
  }
  std::string arguments = GetParam().arguments;
  const auto put = [&](const std::string& word, const std::string& value) {
    const std::size_t at = arguments.find(word);
    if (at != std::string::npos) arguments.replace(at, word.size(), value);
  };
  put("NEXT_DAY", format_utc_millis(parse_iso8601(drive().start)->utc_seconds + 86400.0));
  put("START", drive().start);
  if (arguments.find("NO_TEMPLATES") != std::string::npos) {
    put("NO_TEMPLATES", "");
    fs::remove_all(ws.root() / "input" / "template");
  }
  const Outcome o = ws.frames(quoted(drive().video().string()) + " --track " +
                              quoted(track.string()) + " " + arguments);
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_NE(o.err.find(GetParam().message), std::string::npos) << o.err;
  if (o.err.find("usage: ") == std::string::npos) {
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(fs::exists(ws.photos()));
  EXPECT_FALSE(fs::exists(ws.root() / "input" / "frames.csv"));
}

std::string refusal_name(const ::testing::TestParamInfo<Refusal>& info_of_case) {
  return info_of_case.param.name;
}

// In the arguments, START stands for the drive's start and NEXT_DAY for a day later.
const std::string kStart = "--start START";

INSTANTIATE_TEST_SUITE_P(
    Cases, FramesRefusal,
    ::testing::Values(
        Refusal{"TrackNotParsing", "<gpx><trk>\n<trkseg>\n</gpx>\n", kStart,
                "track.txt line 3: not well-formed XML"},
        Refusal{"TrackWithoutTime",
                "<gpx><trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\"/>\n</trkseg></trk></gpx>", kStart,
                "track.txt line 2: a track point without a time"},
        Refusal{"TrackWithoutFix",
                "$GPRMC,114241.00,V,,,,,,,270824,,,N*75\n$GPGGA,114242.00,,,,,0,00,,,M,,M,,*48\n",
                kStart, "track.txt: holds no usable fix"},
        Refusal{"TrackGoingBack",
                "$GPRMC,114242.00,A,3454.3031,S,05609.8698,W,0,0,270824,,,A*58\n"
                "$GPRMC,114241.00,A,3454.3031,S,05609.8698,W,0,0,270824,,,A*5B\n",
                kStart, "track.txt line 2: the time goes back"},
        Refusal{"TimesNeverOverlap", "", "--start NEXT_DAY", "never overlap those of"},
        Refusal{"AviWithoutStart", "", "",
                "drive.avi: the file holds no creation time; give the video's start with --start"},
        Refusal{"StartWithoutZone", "", "--start 2024-08-27T11:42:41", "usage: crosswalk_frames"},
        Refusal{"NoTemplates", "", "--start START NO_TEMPLATES",
                "no templates in ../input/template/"}),
    refusal_name);

TEST(FramesProgram, RefusesAFolderWithPhotosUnlessAppendingAndNeverReplacesOne) {
  const Workspace ws;
  fs::create_directories(ws.photos());
  write_file(ws.photos() / "IMG_0001.JPG", "an earlier photo");
  // Every name the first crossing's photo can take is taken already.
  const TruthCrossing& first = drive().crossings[0];
  for (long long frame = first.first; frame <= first.last; ++frame) {
    write_file(ws.photos() / photo_name("drive.avi", frame, 0), "a photo of the same name");
  }
  const std::size_t before = ws.photo_files().size();
  const Outcome refused = ws.frames(video_and(drive().gpx()));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("../input/crosswalk/ already holds " + std::to_string(before) +
                             " photos; give --append"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(ws.root() / "input" / "frames.csv"));

  // Appended, after a video that does not open: that one is named and the run goes on.
  write_file(ws.root() / "input" / "frames.csv",
             kFramesCsvHeader + std::string("IMG_0001.JPG,x,1,2024-01-01T00:00:00.000Z,1,2,0.5\n"));
  const fs::path broken = ws.root() / "broken.mp4";
  write_file(broken, "not a video at all");
  const Outcome o = ws.frames(quoted(broken.string()) + " " + video_and(drive().gpx()) +
                              " --start " + drive().start + " --append");
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find(broken.string() + ": cannot open the video"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(" already exists; not replaced"), std::string::npos) << o.err;
  EXPECT_EQ(read_file(ws.photos() / "IMG_0001.JPG"), "an earlier photo");
  for (long long frame = first.first; frame <= first.last; ++frame) {
    EXPECT_EQ(read_file(ws.photos() / photo_name("drive.avi", frame, 0)),
              "a photo of the same name");
  }
  const std::vector<Row> rows = frames_rows(ws.csv());
  ASSERT_EQ(rows.size(), drive().crossings.size()) << "the earlier row and one per crossing but "
                                                      "the first";
  EXPECT_EQ(rows[0].photo, "IMG_0001.JPG");
  EXPECT_EQ(ws.photo_files().size(), before + rows.size() - 1) << "every photo written has its row";
}

}  // namespace
}  // namespace cw::frames
