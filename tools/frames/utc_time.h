#pragma once
// Instants on the track's clock: seconds since 1970-01-01T00:00:00Z as a double, read from and
// written as ISO 8601 text.

#include <optional>
#include <string>

namespace cw::frames {

// An instant read from ISO 8601 text, with the zone it was written in.
struct ZonedTime {
  double utc_seconds = 0;  // seconds since 1970-01-01T00:00:00Z, fractions kept
  int zone_minutes = 0;    // the text's zone: local clock minus UTC, in minutes
};

// Reads "2024-05-06T09:12:30Z", "2024-05-06T18:12:30.25+09:00", "...+0900" or "...-03"; a space
// may stand for the "T". The zone is required: text without one names no instant. Fields out of
// range (month 13, 24:00:00, 61 seconds, a day the month lacks, a zone beyond 14 hours) give
// nothing.
std::optional<ZonedTime> parse_iso8601(const std::string& text);

// "2024-05-06T09:12:30.400Z": UTC, milliseconds rounded half up; throws std::domain_error for a
// time outside the years 0 to 9999.
std::string format_utc_millis(double utc_seconds);

// Seconds since 1970-01-01T00:00:00Z of a civil date and time of day in UTC.
double utc_seconds_of(int year, int month, int day, int hour, int minute, double second);

// Whole days since 1970-01-01 of the UTC date holding `utc_seconds` (floor, so that the second
// before the epoch is day -1).
long long utc_day_of(double utc_seconds);

}  // namespace cw::frames
