#pragma once
// Where and when the photos of a generated survey were taken: a drive through a town's street
// grid, stopping before one crossing per photo.

#include <cstdint>
#include <string>
#include <vector>

namespace cw::tools {

// A town the generated surveys drive through, and the box every position of its route lies in.
struct Town {
  double centre_latitude = 0;   // degrees, north positive
  double centre_longitude = 0;  // degrees, east positive
  int utc_offset_hours = 0;     // local clock minus UTC
  double min_latitude = 0, max_latitude = 0;
  double min_longitude = 0, max_longitude = 0;
};

// Calendar date and time of day, on whichever clock the field says.
struct ClockTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

// One photo's position and time.
struct SurveyFix {
  double latitude = 0;   // degrees, WGS 84
  double longitude = 0;  // degrees, WGS 84
  ClockTime utc;         // what the GPS receiver stamps
  ClockTime local;       // what the camera's clock shows
};

// The town of a seed; seeds are spread over towns on both sides of the equator and of the
// Greenwich meridian. Depends on nothing but the seed.
const Town& town_for_seed(std::uint64_t seed);

// The positions and times of `count` photos of a seed's survey. With later_days > 0 it is a
// later survey of the same crossings: each position moved by one to five metres, each time
// later_days days later. Draws from engines of its own, so that the scenes of a seed do not
// depend on it.
std::vector<SurveyFix> survey_route(std::uint64_t seed, int count, int later_days = 0);

// The time `seconds` after `t` (negative: before), over month and year ends.
ClockTime add_seconds(const ClockTime& t, std::int64_t seconds);

}  // namespace cw::tools
