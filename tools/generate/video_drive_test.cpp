// The generated drive: its files, their agreement with each other and with the truth, and the
// options that start it.

#include "tools/generate/video_drive.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <opencv2/videoio.hpp>
#include <string>

#include "tests/support/test_files.h"

namespace cw::tools {
namespace {

namespace fs = std::filesystem;
using test_support::count_of;
using test_support::read_file;

class VideoDrive : public test_support::TempFolderTest {};

TEST_F(VideoDrive, IsTheSameForASeedAndAgreesWithItsTruth) {
  DriveOptions options;
  options.frame_size = cv::Size(320, 180);
  options.fps = 4;
  options.crossings = 2;
  const DriveReport first = write_video_workspace((dir_ / "a").string(), 5, options);
  const DriveReport again = write_video_workspace((dir_ / "b").string(), 5, options);
  const std::vector<std::string> files = test_support::files_under(dir_ / "a");
  ASSERT_EQ(files, test_support::files_under(dir_ / "b"));
  for (const std::string& f : files) {
    EXPECT_TRUE(read_file(dir_ / "a" / f) == read_file(dir_ / "b" / f)) << f;
  }

  ASSERT_EQ(first.crossings.size(), 2u);
  long long before = -1;
  for (const DriveCrossing& c : first.crossings) {
    EXPECT_GT(c.first_frame, before);
    EXPECT_LE(c.first_frame, c.view_frame);
    EXPECT_LE(c.view_frame, c.last_frame);
    before = c.last_frame;
  }
  EXPECT_LT(before, first.frames);
  EXPECT_EQ(count_of(read_file(dir_ / "a" / "video_truth.csv"), "\n"), 3u);

  cv::VideoCapture video((dir_ / "a" / "video" / "drive.avi").string(), cv::CAP_FFMPEG);
  ASSERT_TRUE(video.isOpened());
  EXPECT_EQ(video.get(cv::CAP_PROP_FRAME_COUNT), static_cast<double>(first.frames));
  EXPECT_EQ(video.get(cv::CAP_PROP_FPS), 4.0);
  EXPECT_EQ(video.get(cv::CAP_PROP_FRAME_WIDTH), 320.0);

  // One fix a second, as track points and as a GGA and an RMC sentence each, over the whole
  // drive and a few seconds either side.
  const std::size_t fixes = count_of(read_file(dir_ / "a" / "video" / "drive.gpx"), "<trkpt ");
  const std::string nmea = read_file(dir_ / "a" / "video" / "drive.nmea");
  EXPECT_EQ(count_of(nmea, "$GPGGA,"), fixes);
  EXPECT_EQ(count_of(nmea, "$GPRMC,"), fixes);
  EXPECT_GE(static_cast<double>(fixes), first.frames / 4.0 + 6.0);
  EXPECT_EQ(test_support::files_under(dir_ / "a" / "input" / "template").size(), 2u);
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "input" / "crosswalk"));
}

TEST(DriveOption, ReadsItsOwnOptionsAndRefusesValuesOutOfRange) {
  DriveOptions o;
  EXPECT_TRUE(read_drive_option("--frame-size", "640x360", o));
  EXPECT_EQ(o.frame_size, cv::Size(640, 360));
  EXPECT_TRUE(read_drive_option("--fps", "12", o));
  EXPECT_EQ(o.fps, 12);
  EXPECT_TRUE(read_drive_option("--crossings", "50", o));
  EXPECT_EQ(o.crossings, 50);
  EXPECT_FALSE(read_drive_option("--photos", "3", o));
  for (const auto& [option, value] :
       std::vector<std::pair<std::string, std::string>>{{"--frame-size", "641x360"},
                                                        {"--frame-size", "640"},
                                                        {"--frame-size", "3842x2160"},
                                                        {"--frame-size", "x360"},
                                                        {"--fps", "0"},
                                                        {"--fps", "121"},
                                                        {"--fps", "2.5"},
                                                        {"--crossings", "51"},
                                                        {"--crossings", ""}}) {
    EXPECT_THROW(read_drive_option(option, value, o), std::invalid_argument) << option << value;
  }
}

TEST_F(VideoDrive, TheGeneratorTakesTheDriveOptionsOnlyWithVideo) {
  const char* bin = std::getenv("CROSSWALK_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string ws = "'" + (dir_ / "ws").string() + "'";
  for (const std::string& args :
       {ws + " --video --photos 3", ws + " --crossings 3", ws + " --video --later-survey 10",
        ws + " --fps 10", ws + " --video --frame-size 10x10"}) {
    const std::string command = "'" + (fs::path(bin) / "crosswalk_generate").string() + "' " +
                                args + " >/dev/null 2>'" + (dir_ / "err").string() + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << args;
    EXPECT_NE(read_file(dir_ / "err").find("usage: crosswalk_generate"), std::string::npos) << args;
  }
  EXPECT_FALSE(fs::exists(dir_ / "ws"));
}

}  // namespace
}  // namespace cw::tools
