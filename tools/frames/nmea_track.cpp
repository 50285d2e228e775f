#include "tools/frames/nmea_track.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "common/civil_date.h"
#include "tools/frames/utc_time.h"

namespace cw::frames {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The fields between "$" and "*" when the line is a sentence whose checksum (the exclusive or of
// every byte between them) matches; nothing otherwise. Trailing spaces are allowed.
std::optional<std::vector<std::string>> sentence_fields(const std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  if (end < 4 || line[0] != '$' || line[end - 3] != '*') return std::nullopt;
  const int hi = hex_digit(line[end - 2]), lo = hex_digit(line[end - 1]);
  if (hi < 0 || lo < 0) return std::nullopt;
  unsigned sum = 0;
  for (std::size_t i = 1; i < end - 3; ++i) {
    if (line[i] == '*' || line[i] == '$') return std::nullopt;
    sum ^= static_cast<unsigned char>(line[i]);
  }
  if (sum != static_cast<unsigned>(hi * 16 + lo)) return std::nullopt;
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = 1; i < end - 3; ++i) {
    if (line[i] == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field += line[i];
    }
  }
  fields.push_back(field);
  return fields;
}

// "hhmmss" or "hhmmss.sss" as seconds of the day.
std::optional<double> time_of_day(const std::string& f) {
  if (f.size() < 6) return std::nullopt;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!is_digit(f[i])) return std::nullopt;
  }
  const int h = (f[0] - '0') * 10 + (f[1] - '0');
  const int m = (f[2] - '0') * 10 + (f[3] - '0');
  const int s = (f[4] - '0') * 10 + (f[5] - '0');
  if (h > 23 || m > 59 || s > 60) return std::nullopt;
  double fraction = 0.0;
  if (f.size() > 6) {
    if (f[6] != '.' || f.size() == 7) return std::nullopt;
    double scale = 0.1;
    for (std::size_t i = 7; i < f.size(); ++i) {
      if (!is_digit(f[i])) return std::nullopt;
      fraction += (f[i] - '0') * scale;
      scale /= 10.0;
    }
  }
  return h * 3600.0 + m * 60.0 + s + fraction;
}

// "ddmmyy" as days since the epoch; years 80 to 99 are 1980 to 1999, the rest 2000 to 2079.
std::optional<long long> date_days(const std::string& f) {
  if (f.size() != 6) return std::nullopt;
  for (char c : f) {
    if (!is_digit(c)) return std::nullopt;
  }
  const int d = (f[0] - '0') * 10 + (f[1] - '0');
  const int m = (f[2] - '0') * 10 + (f[3] - '0');
  const int yy = (f[4] - '0') * 10 + (f[5] - '0');
  const int y = yy >= 80 ? 1900 + yy : 2000 + yy;
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  // A day the month lacks (31 April) does not come back from its day number.
  const std::int64_t days = days_from_civil(y, m, d);
  int y2 = 0, m2 = 0, d2 = 0;
  civil_from_days(days, y2, m2, d2);
  if (y2 != y || m2 != m || d2 != d) return std::nullopt;
  return static_cast<long long>(days);
}

// "ddmm.mmmm" (degrees in `degree_digits` digits, then minutes below 60) with its hemisphere,
// as signed degrees within `limit`.
std::optional<double> angle(const std::string& value, const std::string& hemisphere,
                            std::size_t degree_digits, char positive, char negative, double limit) {
  if (value.size() < degree_digits + 2 || hemisphere.size() != 1) return std::nullopt;
  if (hemisphere[0] != positive && hemisphere[0] != negative) return std::nullopt;
  int degrees = 0;
  for (std::size_t i = 0; i < degree_digits; ++i) {
    if (!is_digit(value[i])) return std::nullopt;
    degrees = degrees * 10 + (value[i] - '0');
  }
  const std::string minutes_text = value.substr(degree_digits);
  if (!is_digit(minutes_text[0]) || !is_digit(minutes_text[1])) return std::nullopt;
  double minutes = (minutes_text[0] - '0') * 10 + (minutes_text[1] - '0');
  if (minutes_text.size() > 2) {
    if (minutes_text[2] != '.') return std::nullopt;
    double scale = 0.1;
    for (std::size_t i = 3; i < minutes_text.size(); ++i) {
      if (!is_digit(minutes_text[i])) return std::nullopt;
      minutes += (minutes_text[i] - '0') * scale;
      scale /= 10.0;
    }
  }
  if (!(minutes < 60.0)) return std::nullopt;
  const double v = degrees + minutes / 60.0;
  if (v > limit) return std::nullopt;
  return hemisphere[0] == negative ? -v : v;
}

struct Reading {
  double time_of_day = 0;
  std::optional<long long> day;  // RMC only
  double latitude = 0, longitude = 0;
  bool valid = false;
  int quality = -1;  // GGA only
  int line = 0;
};

// The position fields `at` to `at + 3` (latitude, N/S, longitude, E/W).
bool read_position(const std::vector<std::string>& f, std::size_t at, Reading& r) {
  const std::optional<double> lat = angle(f[at], f[at + 1], 2, 'N', 'S', 90.0);
  const std::optional<double> lon = angle(f[at + 2], f[at + 3], 3, 'E', 'W', 180.0);
  if (!lat || !lon) return false;
  r.latitude = *lat;
  r.longitude = *lon;
  return true;
}

// An RMC sentence; nothing when its fields cannot be read. A void fix needs only its time.
std::optional<Reading> read_rmc(const std::vector<std::string>& f) {
  if (f.size() < 10) return std::nullopt;
  Reading r;
  const std::optional<double> tod = time_of_day(f[1]);
  if (!tod) return std::nullopt;
  r.time_of_day = *tod;
  if (f[2] == "V") return r;
  if (f[2] != "A") return std::nullopt;
  // NMEA 2.3 adds a mode; N says the fix is not valid after all.
  if (f.size() >= 13 && f[12] == "N") return r;
  if (!read_position(f, 3, r)) return std::nullopt;
  r.day = date_days(f[9]);
  if (!r.day) return std::nullopt;
  r.valid = true;
  return r;
}

std::optional<Reading> read_gga(const std::vector<std::string>& f) {
  if (f.size() < 7) return std::nullopt;
  Reading r;
  const std::optional<double> tod = time_of_day(f[1]);
  if (!tod) return std::nullopt;
  r.time_of_day = *tod;
  if (f[6].size() != 1 || !is_digit(f[6][0])) return std::nullopt;
  r.quality = f[6][0] - '0';
  if (r.quality == 0) return r;
  if (!read_position(f, 2, r)) return std::nullopt;
  r.valid = true;
  return r;
}

// Time of day in whole milliseconds, the key that pairs a GGA with its RMC.
long long tod_key(double tod) { return std::llround(tod * 1000.0); }

}  // namespace

TrackReading read_nmea(const std::string& text, const std::string& file_name,
                       std::optional<double> start_hint) {
  std::vector<Reading> rmc, gga;
  int bad = 0, sound = 0, first_unsound_line = 0;
  int line_number = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) {
      if (pos > text.size()) break;
      continue;
    }
    line.erase(0, first);
    const std::optional<std::vector<std::string>> fields = sentence_fields(line);
    if (!fields) {
      ++bad;
      if (first_unsound_line == 0) first_unsound_line = line_number;
      continue;
    }
    ++sound;
    const std::string& address = (*fields)[0];
    if (address.size() != 5 || address[0] == 'P') continue;  // proprietary or odd: not ours
    const std::string type = address.substr(2);
    if (type != "RMC" && type != "GGA") continue;
    std::optional<Reading> r = type == "RMC" ? read_rmc(*fields) : read_gga(*fields);
    if (!r) {
      ++bad;
      continue;
    }
    r->line = line_number;
    (type == "RMC" ? rmc : gga).push_back(*r);
  }
  if (sound == 0) {
    TrackReading reading;
    reading.problem =
        track_problem(file_name, first_unsound_line, "not an NMEA sentence with a valid checksum");
    return reading;
  }

  std::vector<TrackFix> fixes;
  int void_fixes = 0;
  if (!rmc.empty()) {
    // The GGA of the same time of day nearest in the log gives the quality of an RMC fix.
    std::multimap<long long, const Reading*> by_time;
    for (const Reading& g : gga) by_time.emplace(tod_key(g.time_of_day), &g);
    for (const Reading& r : rmc) {
      bool valid = r.valid;
      const auto [first, last] = by_time.equal_range(tod_key(r.time_of_day));
      const Reading* nearest = nullptr;
      for (auto it = first; it != last; ++it) {
        if (nearest == nullptr ||
            std::abs(it->second->line - r.line) < std::abs(nearest->line - r.line)) {
          nearest = it->second;
        }
      }
      if (nearest != nullptr && nearest->quality == 0) valid = false;
      if (!valid) {
        ++void_fixes;
        continue;
      }
      fixes.push_back(TrackFix{static_cast<double>(*r.day) * 86400.0 + r.time_of_day, r.latitude,
                               r.longitude, r.line});
    }
    return finish_track(file_name, std::move(fixes), void_fixes, bad);
  }

  bool any_valid = false;
  for (const Reading& g : gga) any_valid = any_valid || g.valid;
  if (any_valid && !start_hint) {
    TrackReading reading;
    reading.problem = track_problem(file_name, 0,
                                    "has GGA fixes without a date (no RMC sentence); give the "
                                    "video's start with --start");
    return reading;
  }
  long long day = 0;
  bool have_day = false;
  double previous_tod = 0.0;
  for (const Reading& g : gga) {
    if (!g.valid) {
      ++void_fixes;
      continue;
    }
    if (!have_day) {
      const long long hint_day = utc_day_of(*start_hint);
      double best = 0.0;
      for (long long d = hint_day - 1; d <= hint_day + 1; ++d) {
        const double gap =
            std::fabs(static_cast<double>(d) * 86400.0 + g.time_of_day - *start_hint);
        if (!have_day || gap < best) {
          best = gap;
          day = d;
          have_day = true;
        }
      }
    } else if (g.time_of_day < previous_tod - 43200.0) {
      ++day;  // past midnight
    }
    previous_tod = g.time_of_day;
    fixes.push_back(TrackFix{static_cast<double>(day) * 86400.0 + g.time_of_day, g.latitude,
                             g.longitude, g.line});
  }
  return finish_track(file_name, std::move(fixes), void_fixes, bad);
}

}  // namespace cw::frames
