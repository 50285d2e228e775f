// The GPX and NMEA readers on small tracks written in the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/frames/gpx_track.h"
#include "tools/frames/nmea_track.h"
#include "tools/frames/track_file.h"
#include "tools/frames/utc_time.h"

namespace cw::frames {
namespace {

double at(const char* iso) { return parse_iso8601(iso)->utc_seconds; }

// A sentence with its checksum: the exclusive or of the bytes between "$" and "*".
std::string sentence(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail + "\r\n";
}

std::string rmc(const std::string& hms, char status, const std::string& date = "060524") {
  return sentence("GPRMC," + hms + "," + status + ",3412.3456,S,05609.8765,W,12.0,90.0," + date +
                  ",,,A");
}
std::string gga(const std::string& hms, int quality) {
  return sentence("GNGGA," + hms + ",3412.3456,S,05609.8765,W," + std::to_string(quality) +
                  ",08,1.0,20.0,M,0.0,M,,");
}

constexpr double kLatitude = -(34.0 + 12.3456 / 60.0);
constexpr double kLongitude = -(56.0 + 9.8765 / 60.0);

const char* const kGpxHead =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<trk><trkseg>\n";
const char* const kGpxTail = "</trkseg></trk>\n</gpx>\n";

std::string gpx_point(const std::string& lat, const std::string& lon, const std::string& inner) {
  return "<trkpt lat=\"" + lat + "\" lon=\"" + lon + "\">" + inner + "</trkpt>\n";
}

TEST(GpxTrack, ReadsEveryTrackPointOfEverySegmentInFileOrder) {
  const std::string text =
      std::string(kGpxHead) + gpx_point("45.5", "-73.5", "<time>2024-05-06T09:12:30Z</time>") +
      gpx_point("45.50001", "-73.50002", "<ele>3</ele><time>2024-05-06T11:12:31+02:00</time>") +
      "</trkseg><trkseg>\n" +
      gpx_point("45.5", "-73.5", "<time>2024-05-06T09:12:32Z</time><fix>none</fix>") +
      gpx_point("45.50003", "-73.50004", "<time>2024-05-06T09:12:33.5Z</time><fix>3d</fix>") +
      kGpxTail + "<!-- waypoints elsewhere are not part of the drive -->\n";
  const TrackReading r = read_gpx(text, "drive.gpx");
  ASSERT_TRUE(r.track) << r.problem;
  const std::vector<TrackFix>& f = r.track->fixes;
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(r.track->void_fixes, 1);
  EXPECT_DOUBLE_EQ(f[0].utc_seconds, at("2024-05-06T09:12:30Z"));
  EXPECT_DOUBLE_EQ(f[1].utc_seconds, at("2024-05-06T09:12:31Z"));
  EXPECT_DOUBLE_EQ(f[2].utc_seconds, at("2024-05-06T09:12:33.5Z"));
  EXPECT_DOUBLE_EQ(f[1].latitude, 45.50001);
  EXPECT_DOUBLE_EQ(f[1].longitude, -73.50002);
  EXPECT_EQ(f[0].line, 4);
  EXPECT_EQ(f[2].line, 8);
}

TEST(GpxTrack, ReadsPrefixedElementsOfGpx10) {
  const std::string text =
      "<g:gpx version=\"1.0\" xmlns:g=\"http://www.topografix.com/GPX/1/0\"><g:trk><g:trkseg>"
      "<g:trkpt lat=\"-41.2\" lon=\"174.7\"><g:time>2024-05-06T09:12:30Z</g:time></g:trkpt>"
      "</g:trkseg></g:trk></g:gpx>";
  const TrackReading r = read_track_text(text, "old.gpx", std::nullopt);
  ASSERT_TRUE(r.track) << r.problem;
  EXPECT_EQ(r.track->fixes.size(), 1u);
}

struct Refusal {
  const char* name;
  std::string text;
  std::string problem;  // the whole message
};

std::string refusal_name(const ::testing::TestParamInfo<Refusal>& case_info) {
  return case_info.param.name;
}

class GpxRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(GpxRefusal, NamesTheFileAndTheLine) {
  const TrackReading r = read_gpx(GetParam().text, "t.gpx");
  EXPECT_FALSE(r.track);
  EXPECT_EQ(r.problem, GetParam().problem);
}

std::string one_point(const std::string& point) { return kGpxHead + point + kGpxTail; }

INSTANTIATE_TEST_SUITE_P(
    Cases, GpxRefusal,
    ::testing::Values(
        Refusal{"NotXml", "<gpx>\n<trk>\n</gpx>",
                "t.gpx line 3: not well-formed XML: Start-end tags mismatch"},
        Refusal{"NotGpx", "<?xml version=\"1.0\"?>\n<kml/>",
                "t.gpx line 2: the root element is <kml>, not <gpx>"},
        Refusal{"NoTime", one_point(gpx_point("1", "2", "<ele>4</ele>")),
                "t.gpx line 4: a track point without a time"},
        Refusal{"NoZone", one_point(gpx_point("1", "2", "<time>2024-05-06T09:12:30</time>")),
                "t.gpx line 4: the time '2024-05-06T09:12:30' is not an ISO 8601 time with a "
                "zone"},
        Refusal{"TimeOverLines",
                one_point(gpx_point("1", "2", "<time>2024-05-06\nT09:12:30Z</time>")),
                "t.gpx line 4: the time '2024-05-06?T09:12:30Z' is not an ISO 8601 time with a "
                "zone"},
        Refusal{"LatitudeOutOfRange",
                one_point(gpx_point("91", "2", "<time>2024-05-06T09:12:30Z</time>")),
                "t.gpx line 4: a track point without a latitude from -90 to 90 (lat)"},
        Refusal{"LongitudeNotANumber",
                one_point(gpx_point("1", "2e", "<time>2024-05-06T09:12:30Z</time>")),
                "t.gpx line 4: a track point without a longitude from -180 to 180 (lon)"},
        Refusal{"TimeGoesBack",
                one_point(gpx_point("1", "2", "<time>2024-05-06T09:12:31Z</time>") +
                          gpx_point("1", "2", "<time>2024-05-06T09:12:30Z</time>")),
                "t.gpx line 5: the time goes back, from 2024-05-06T09:12:31.000Z (line 4) to "
                "2024-05-06T09:12:30.000Z"},
        Refusal{"NoPoint", one_point(""), "t.gpx: holds no usable fix"},
        Refusal{"OnlyVoidPoints",
                one_point(gpx_point("1", "2", "<time>2024-05-06T09:12:30Z</time><fix>none</fix>")),
                "t.gpx: holds no usable fix (left out: 1 void fixes, 0 bad sentences)"}),
    refusal_name);

TEST(NmeaTrack, ChecksTheChecksumOfTheTextbookSentence) {
  const std::string good = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\n";
  const TrackReading r = read_nmea(good, "t.nmea", std::nullopt);
  ASSERT_TRUE(r.track) << r.problem;
  EXPECT_DOUBLE_EQ(r.track->fixes[0].utc_seconds, at("1994-03-23T12:35:19Z"));
  EXPECT_DOUBLE_EQ(r.track->fixes[0].latitude, 48.0 + 7.038 / 60.0);
  EXPECT_DOUBLE_EQ(r.track->fixes[0].longitude, 11.0 + 31.0 / 60.0);
  std::string bad = good;
  bad[bad.size() - 2] = 'B';
  EXPECT_FALSE(read_nmea(bad, "t.nmea", std::nullopt).track);
}

TEST(NmeaTrack, TakesValidRmcFixesAndCountsWhatItLeavesOut) {
  std::string text = gga("091230.00", 1) + rmc("091230.00", 'A');
  text += sentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
  text += rmc("091231.00", 'V');                               // void
  text += gga("091232.00", 0) + rmc("091232.00", 'A');         // the GGA says no fix
  text += "$GPRMC,091233.00,A,3412.3456,S,05609.8765,W*00\n";  // bad checksum
  text += "garbage line\n\n";
  text += sentence("GPRMC,091234.00,A,3412.3456,X,05609.8765,W,1,1,060524,,,A");  // bad field
  text += sentence("GPRMC,091235.50,A,3412.3456,S,05609.8765,W,1,1,060524,,,N");  // mode N
  text += rmc("091236.50", 'A') + gga("091236.50", 2);
  text += rmc("091236.50", 'A');  // the same instant again
  const TrackReading r = read_nmea(text, "t.nmea", std::nullopt);
  ASSERT_TRUE(r.track) << r.problem;
  const std::vector<TrackFix>& f = r.track->fixes;
  ASSERT_EQ(f.size(), 2u);
  EXPECT_DOUBLE_EQ(f[0].utc_seconds, at("2024-05-06T09:12:30Z"));
  EXPECT_DOUBLE_EQ(f[1].utc_seconds, at("2024-05-06T09:12:36.5Z"));
  EXPECT_DOUBLE_EQ(f[0].latitude, kLatitude);
  EXPECT_DOUBLE_EQ(f[0].longitude, kLongitude);
  EXPECT_EQ(f[0].line, 2);
  EXPECT_EQ(r.track->void_fixes, 3);
  EXPECT_EQ(r.track->bad_sentences, 3);
}

TEST(NmeaTrack, DatesGgaAloneFromTheStartAndRollsOverAtMidnight) {
  const std::string text = gga("235958.00", 1) + gga("235959.00", 0) + gga("000000.00", 1);
  // A start just after midnight: the first fix belongs to the day before.
  const TrackReading r = read_nmea(text, "t.nmea", at("2024-05-07T00:00:01Z"));
  ASSERT_TRUE(r.track) << r.problem;
  ASSERT_EQ(r.track->fixes.size(), 2u);
  EXPECT_DOUBLE_EQ(r.track->fixes[0].utc_seconds, at("2024-05-06T23:59:58Z"));
  EXPECT_DOUBLE_EQ(r.track->fixes[1].utc_seconds, at("2024-05-07T00:00:00Z"));
  EXPECT_EQ(r.track->void_fixes, 1);

  const TrackReading undated = read_nmea(text, "t.nmea", std::nullopt);
  EXPECT_FALSE(undated.track);
  EXPECT_EQ(undated.problem,
            "t.nmea: has GGA fixes without a date (no RMC sentence); give the video's start with "
            "--start");
}

class NmeaRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(NmeaRefusal, NamesTheFileAndTheLine) {
  const TrackReading r = read_nmea(GetParam().text, "t.nmea", at("2024-05-06T09:00:00Z"));
  EXPECT_FALSE(r.track);
  EXPECT_EQ(r.problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NmeaRefusal,
    ::testing::Values(
        Refusal{"NoSentence", "\n\nthis is not a track\n$GPRMC,1*00\n",
                "t.nmea line 3: not an NMEA sentence with a valid checksum"},
        Refusal{"OnlyVoid", rmc("091230.00", 'V') + gga("091231.00", 0),
                "t.nmea: holds no usable fix (left out: 1 void fixes, 0 bad sentences)"},
        Refusal{"TimeGoesBack", rmc("091231.00", 'A') + rmc("091230.00", 'A'),
                "t.nmea line 2: the time goes back, from 2024-05-06T09:12:31.000Z (line 1) to "
                "2024-05-06T09:12:30.000Z"},
        Refusal{"GgaTimeGoesBack", gga("091231.00", 1) + gga("091230.00", 1),
                "t.nmea line 2: the time goes back, from 2024-05-06T09:12:31.000Z (line 1) to "
                "2024-05-06T09:12:30.000Z"},
        Refusal{"DayTheMonthLacks", rmc("091230.00", 'A', "310424"),
                "t.nmea: holds no usable fix (left out: 0 void fixes, 1 bad sentences)"}),
    refusal_name);

TEST(TrackText, IsGpxWhenItOpensWithMarkupAfterAByteOrderMark) {
  const std::string gpx =
      "\xEF\xBB\xBF \r\n" + one_point(gpx_point("1", "2", "<time>2024-05-06T09:12:30Z</time>"));
  EXPECT_TRUE(read_track_text(gpx, "t", std::nullopt).track);
  const TrackReading nmea = read_track_text(" " + rmc("091230.00", 'A'), "t", std::nullopt);
  EXPECT_TRUE(nmea.track) << nmea.problem;
}

}  // namespace
}  // namespace cw::frames
