#include "tools/report/photo_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/generate/gps_exif.h"
#include "tools/report/exif_test_jpeg.h"

namespace cw::tools {
namespace {

using exif_test::app1;
using exif_test::Entry;
using exif_test::jpeg_with;
using exif_test::TiffBuilder;

// The fields a camera writes for a position, in the builder's byte order.
struct Fix {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lat, lon;
  std::string lat_ref, lon_ref;
};

std::vector<Entry> gps_fields(const TiffBuilder& b, const Fix& f) {
  return {b.ascii(0x0001, f.lat_ref), b.rationals(0x0002, f.lat), b.ascii(0x0003, f.lon_ref),
          b.rationals(0x0004, f.lon)};
}

// Tokyo Tower: 35°39'31.00" N, 139°44'44.00" E, seconds in hundredths.
const Fix kTokyo = {{{35, 1}, {39, 1}, {3100, 100}}, {{139, 1}, {44, 1}, {4400, 100}}, "N", "E"};
constexpr double kTokyoLat = 35.0 + 39.0 / 60.0 + 31.0 / 3600.0;
constexpr double kTokyoLon = 139.0 + 44.0 / 60.0 + 44.0 / 3600.0;

TEST(PhotoPosition, ReadsDegreesMinutesSecondsInEveryQuarter) {
  struct Case {
    bool big_endian;
    Fix fix;
    double lat, lon;
  };
  const std::vector<Case> cases = {
      {false, kTokyo, kTokyoLat, kTokyoLon},
      {true, kTokyo, kTokyoLat, kTokyoLon},
      // Buenos Aires, south and west: 34°36'12" S, 58°22'54" W.
      {true,
       {{{34, 1}, {36, 1}, {12, 1}}, {{58, 1}, {22, 1}, {54, 1}}, "S", "W"},
       -(34 + 36 / 60.0 + 12 / 3600.0),
       -(58 + 22 / 60.0 + 54 / 3600.0)},
      // Sydney, south and east, with decimal minutes and no seconds as some receivers write.
      {false,
       {{{33, 1}, {5211, 100}, {0, 1}}, {{151, 1}, {1254, 100}, {0, 1}}, "S", "E"},
       -(33 + 52.11 / 60.0),
       151 + 12.54 / 60.0},
      // Montreal, north and west, as decimal degrees in the degrees field.
      {false,
       {{{4550170, 100000}, {0, 1}, {0, 1}}, {{7356730, 100000}, {0, 1}, {0, 1}}, "N", "W"},
       45.5017,
       -73.5673},
      // The extremes are still positions.
      {false, {{{90, 1}, {0, 1}, {0, 1}}, {{180, 1}, {0, 1}, {0, 1}}, "S", "W"}, -90.0, -180.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lat) + ", " + std::to_string(c.lon));
    const TiffBuilder b(c.big_endian);
    const PositionReading r =
        read_photo_position_from_bytes(jpeg_with(app1(b.tiff(gps_fields(b, c.fix)))));
    ASSERT_TRUE(r.position.has_value()) << r.problem;
    EXPECT_NEAR(r.position->latitude, c.lat, 1e-9);
    EXPECT_NEAR(r.position->longitude, c.lon, 1e-9);
    EXPECT_EQ(r.position->taken, "");
  }
}

TEST(PhotoPosition, TakenIsTheGpsTimeInUtcElseTheCameraClock) {
  const TiffBuilder b(false);
  const Entry gps_date = b.ascii(0x001D, "2024:05:01");
  const Entry gps_time = b.rationals(0x0007, {{9, 1}, {12, 1}, {30, 1}});
  const Entry original = b.ascii(0x9003, "2024:05:01 18:12:31");
  struct Case {
    std::vector<Entry> gps, exif;
    std::string taken;
  };
  std::vector<Entry> base = gps_fields(b, kTokyo);
  const auto with = [&](std::vector<Entry> extra) {
    std::vector<Entry> all = base;
    all.insert(all.begin() + 1, extra.begin(), extra.end());
    std::sort(all.begin(), all.end(), [](const Entry& x, const Entry& y) { return x.tag < y.tag; });
    return all;
  };
  const std::vector<Case> cases = {
      {with({gps_time, gps_date}), {original}, "2024-05-01T09:12:30Z"},
      {with({b.rationals(0x0007, {{9, 1}, {12, 1}, {30250, 1000}}), gps_date}),
       {},
       "2024-05-01T09:12:30.250Z"},
      {with({gps_date}), {original}, "2024-05-01T18:12:31"},  // no GPS time
      {with({gps_time}), {original}, "2024-05-01T18:12:31"},  // no GPS date
      {with({b.rationals(0x0007, {{25, 1}, {0, 1}, {0, 1}}), gps_date}),
       {original},
       "2024-05-01T18:12:31"},  // an impossible hour
      {with({gps_time, gps_date}), {}, "2024-05-01T09:12:30Z"},
      {base, {b.ascii(0x9003, "2024:13:01 18:12:31")}, ""},  // month 13
      {base, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken);
    const PositionReading r =
        read_photo_position_from_bytes(jpeg_with(app1(b.tiff(c.gps, c.exif))));
    ASSERT_TRUE(r.position.has_value()) << r.problem;
    EXPECT_EQ(r.position->taken, c.taken);
  }
}

TEST(PhotoPosition, BadExifGivesNoPositionAndSaysWhy) {
  const TiffBuilder b(false);
  const auto fields = [&](Fix f) { return gps_fields(b, f); };
  Fix lat95 = kTokyo;
  lat95.lat = {{95, 1}, {0, 1}, {0, 1}};
  Fix lon181 = kTokyo;
  lon181.lon = {{180, 1}, {0, 1}, {1, 1}};
  Fix ref_x = kTokyo;
  ref_x.lat_ref = "X";
  Fix ref_swapped = kTokyo;
  ref_swapped.lon_ref = "N";
  Fix ref_long = kTokyo;
  ref_long.lat_ref = "North";
  Fix zero_den = kTokyo;
  zero_den.lat = {{35, 1}, {39, 0}, {31, 1}};
  Fix minutes60 = kTokyo;
  minutes60.lon = {{139, 1}, {60, 1}, {0, 1}};
  Fix two_parts = kTokyo;
  two_parts.lat = {{35, 1}, {39, 1}};

  std::vector<Entry> no_ref = fields(kTokyo);
  no_ref.erase(no_ref.begin() + 2);  // GPSLongitudeRef
  std::vector<Entry> ascii_lat = fields(kTokyo);
  ascii_lat[1] = b.ascii(0x0002, "35.65");
  std::vector<Entry> void_fix = fields(kTokyo);
  void_fix.push_back(b.ascii(0x0009, "V"));  // GPSStatus

  const std::string good = app1(b.tiff(fields(kTokyo)));
  // The GPS IFD's entries claim values past the end of the segment.
  std::string truncated = good.substr(0, good.size() - 40);
  truncated[2] = static_cast<char>(((truncated.size() - 2) >> 8) & 0xFF);
  truncated[3] = static_cast<char>((truncated.size() - 2) & 0xFF);
  // A pointer to a GPS IFD beyond the segment.
  std::string wild = good;
  const std::size_t gps_pointer = 4 + 6 + 8 + 2 + 8;  // value of IFD0's only entry
  wild.replace(gps_pointer, 4, b.u32(60000));

  struct Case {
    const char* label;
    std::string jpeg;
    const char* problem;  // part of the message
  };
  const std::vector<Case> cases = {
      {"no Exif", jpeg_with(""), "no Exif block"},
      {"Exif without GPS", jpeg_with(app1(b.tiff({}, {b.ascii(0x9003, "2024:05:01 18:12:31")}))),
       "no GPS position"},
      {"latitude 95", jpeg_with(app1(b.tiff(fields(lat95)))), "beyond 90"},
      {"longitude above 180", jpeg_with(app1(b.tiff(fields(lon181)))), "beyond 180"},
      {"reference X", jpeg_with(app1(b.tiff(fields(ref_x)))), "'X' is not N or S"},
      {"N for a longitude", jpeg_with(app1(b.tiff(fields(ref_swapped)))), "'N' is not E or W"},
      {"a word for a letter", jpeg_with(app1(b.tiff(fields(ref_long)))), "is not N or S"},
      {"zero denominator", jpeg_with(app1(b.tiff(fields(zero_den)))), "zero denominator"},
      {"60 minutes", jpeg_with(app1(b.tiff(fields(minutes60)))), "60 or more"},
      {"two parts", jpeg_with(app1(b.tiff(fields(two_parts)))), "not three rationals"},
      {"text for rationals", jpeg_with(app1(b.tiff(ascii_lat))), "not three rationals"},
      {"no reference", jpeg_with(app1(b.tiff(no_ref))), "no GPSLongitudeRef"},
      {"void fix", jpeg_with(app1(b.tiff(void_fix))), "void"},
      {"truncated segment", jpeg_with(truncated), ""},
      {"pointer past the end", jpeg_with(wild), ""},
      {"not an image", std::string("plain text, no JPEG"), ""},
      {"nothing", std::string(), ""},
      {"cut-off JPEG", jpeg_with(good).substr(0, 60), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const PositionReading r = read_photo_position_from_bytes(c.jpeg);
    EXPECT_FALSE(r.position.has_value());
    EXPECT_FALSE(r.problem.empty());
    EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
  }
}

TEST(PhotoPosition, ReadsFilesAndReportsThoseItCannotOpen) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("cw_position_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const TiffBuilder b(true);
  {
    std::ofstream out(dir / "a.JPG", std::ios::binary);
    out << jpeg_with(app1(b.tiff(gps_fields(b, kTokyo))));
  }
  const PositionReading ok = read_photo_position((dir / "a.JPG").string());
  ASSERT_TRUE(ok.position.has_value()) << ok.problem;
  EXPECT_NEAR(ok.position->latitude, kTokyoLat, 1e-9);
  const PositionReading missing = read_photo_position((dir / "none.JPG").string());
  EXPECT_FALSE(missing.position.has_value());
  EXPECT_FALSE(missing.problem.empty());
  std::filesystem::remove_all(dir);
}

// The generator's block reads back as the fix it was made from, in all four quarters, and its
// GPS time is the UTC one.
TEST(PhotoPosition, ReadsTheGeneratorsExifBlock) {
  struct Case {
    double lat, lon;
  };
  for (const Case& c : std::vector<Case>{{36.2381, 137.9691},
                                         {-41.2865, 174.7762},
                                         {-34.9011, -56.1645},
                                         {45.5017, -73.5673},
                                         {0.0000001, -0.0000001}}) {
    SCOPED_TRACE(std::to_string(c.lat) + ", " + std::to_string(c.lon));
    SurveyFix fix;
    fix.latitude = c.lat;
    fix.longitude = c.lon;
    fix.utc = {2024, 2, 29, 23, 59, 58};
    fix.local = {2024, 3, 1, 8, 59, 58};
    const PositionReading r = read_photo_position_from_bytes(jpeg_with(gps_exif_segment(fix)));
    ASSERT_TRUE(r.position.has_value()) << r.problem;
    // Thousandths of an arc second: about 3 cm.
    EXPECT_NEAR(r.position->latitude, c.lat, 0.0005 / 3600.0 + 1e-12);
    EXPECT_NEAR(r.position->longitude, c.lon, 0.0005 / 3600.0 + 1e-12);
    EXPECT_EQ(r.position->taken, "2024-02-29T23:59:58Z");
  }
}

}  // namespace
}  // namespace cw::tools
