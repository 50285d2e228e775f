#include "tools/frames/utc_time.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "common/civil_date.h"

namespace cw::frames {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `count` digits of `text` from `at`, or -1 when any is not a digit.
int digits(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

int days_in_month(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

double utc_seconds_of(int year, int month, int day, int hour, int minute, double second) {
  return static_cast<double>(days_from_civil(year, month, day)) * 86400.0 + hour * 3600.0 +
         minute * 60.0 + second;
}

long long utc_day_of(double utc_seconds) {
  return static_cast<long long>(std::floor(utc_seconds / 86400.0));
}

std::optional<ZonedTime> parse_iso8601(const std::string& text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction]zone
  const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), sec = digits(text, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || sec < 0 || sec > 59) {
    return std::nullopt;
  }
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  if (day > days_in_month(year, month)) return std::nullopt;
  std::size_t at = 19;
  double fraction = 0.0;
  if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
    ++at;
    double scale = 0.1;
    const std::size_t first = at;
    while (at < text.size() && is_digit(text[at])) {
      fraction += (text[at] - '0') * scale;
      scale /= 10.0;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  if (at >= text.size()) return std::nullopt;  // no zone
  int zone = 0;
  if (text[at] == 'Z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    const int zh = digits(text, at, 2);
    if (zh < 0) return std::nullopt;
    at += 2;
    int zm = 0;
    if (at < text.size()) {
      if (text[at] == ':') ++at;
      zm = digits(text, at, 2);
      if (zm < 0) return std::nullopt;
      at += 2;
    }
    if (zm > 59 || zh * 60 + zm > 14 * 60) return std::nullopt;
    zone = sign * (zh * 60 + zm);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  ZonedTime t;
  t.zone_minutes = zone;
  t.utc_seconds = utc_seconds_of(year, month, day, hour, minute, sec + fraction) - zone * 60.0;
  return t;
}

std::string format_utc_millis(double utc_seconds) {
  // Years 0 to 9999 in seconds since the epoch.
  if (!(utc_seconds >= -62167219200.0 && utc_seconds < 253402300800.0)) {
    throw std::domain_error("time outside the years 0 to 9999");
  }
  const auto millis = static_cast<long long>(std::floor(utc_seconds * 1000.0 + 0.5));
  long long days = millis / 86400000;
  long long rest = millis % 86400000;
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  int y = 0, m = 0, d = 0;
  civil_from_days(days, y, m, d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, m, d,
                static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
  return buf;
}

}  // namespace cw::frames
