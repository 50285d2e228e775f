#include "tools/frames/frame_output.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "tools/frames/utc_time.h"
#include "tools/generate/gps_exif.h"

namespace cw::frames {
namespace {

TEST(PhotoName, PadsTheFrameNumberToSixDigitsOrToTheLastFrame) {
  EXPECT_EQ(photo_name("../video/drive.mp4", 42, 300), "drive_000042.JPG");
  EXPECT_EQ(photo_name("/a/b/day.1.avi", 0, 0), "day.1_000000.JPG");
  EXPECT_EQ(photo_name("long.mp4", 1000000, 1000001), "long_1000000.JPG");
  EXPECT_EQ(photo_name("long.mp4", 5, 12345678), "long_00000005.JPG");
}

TEST(FramesCsvRow, QuotesNamesAndFixesTheDecimals) {
  FramesRow row{"a_000001.JPG",
                "my drive, \"day 1\".mp4",
                1,
                parse_iso8601("2024-05-06T09:12:30.4Z")->utc_seconds,
                GeoPoint{-34.90505261, -56.16386071},
                0.87654};
  EXPECT_EQ(frames_csv_row(row),
            "a_000001.JPG,\"my drive, \"\"day 1\"\".mp4\",1,2024-05-06T09:12:30.400Z,-34.9050526,"
            "-56.1638607,0.8765\n");
}

TEST(PhotoJpeg, CarriesTheGeneratedPhotosExifWithTheCameraClock) {
  cv::Mat frame(36, 64, CV_8UC3, cv::Scalar(40, 90, 160));
  frame(cv::Rect(10, 10, 20, 8)).setTo(cv::Scalar(250, 250, 250));
  LookedFrame looked;
  looked.utc_seconds = parse_iso8601("2024-05-06T23:59:59.9Z")->utc_seconds;
  looked.position = GeoPoint{-41.2865, 174.7762};
  // The camera's clock ran 2.5 s late, on New Zealand's time.
  const std::string jpeg = photo_jpeg(frame, looked, CameraClock{2.5, 12 * 60});

  tools::SurveyFix fix;
  fix.latitude = -41.2865;
  fix.longitude = 174.7762;
  fix.utc = {2024, 5, 6, 23, 59, 59};
  fix.local = {2024, 5, 7, 11, 59, 57};
  std::vector<std::uint8_t> plain;
  ASSERT_TRUE(cv::imencode(".jpg", frame, plain));
  EXPECT_EQ(jpeg, tools::insert_after_start_of_image(std::string(plain.begin(), plain.end()),
                                                     tools::gps_exif_segment(fix)));
}

}  // namespace
}  // namespace cw::frames
