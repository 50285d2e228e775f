#include "tools/report/photo_position.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <mutex>
#include <vector>

namespace cw::tools {

namespace {

// Exiv2 reports what it skips on standard error; the report says it once, in its own words.
void silence_exiv2() {
  static std::once_flag once;
  std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

struct Reading {
  bool ok = false;
  double value = 0;
  std::string problem;
};

Reading failed(std::string problem) {
  Reading r;
  r.problem = std::move(problem);
  return r;
}

// The rationals of a field as numerator-denominator pairs, whether stored signed or unsigned;
// nullopt for any other type.
std::optional<std::vector<std::pair<double, double>>> rationals(const Exiv2::Exifdatum& d) {
  std::vector<std::pair<double, double>> out;
  const Exiv2::Value& v = d.value();
  if (const auto* u = dynamic_cast<const Exiv2::URationalValue*>(&v)) {
    for (const Exiv2::URational& r : u->value_) out.emplace_back(r.first, r.second);
    return out;
  }
  if (const auto* s = dynamic_cast<const Exiv2::RationalValue*>(&v)) {
    for (const Exiv2::Rational& r : s->value_) out.emplace_back(r.first, r.second);
    return out;
  }
  return std::nullopt;
}

const Exiv2::Exifdatum* find(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? nullptr : &*it;
}

std::string text_of(const Exiv2::Exifdatum& d) {
  std::string s = d.value().toString();
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
  return s;
}

// One coordinate: three rationals (degrees, minutes, seconds) and its reference letter.
Reading coordinate(const Exiv2::ExifData& exif, const char* field, const char* ref_field,
                   char positive, char negative, double limit) {
  const Exiv2::Exifdatum* value = find(exif, field);
  const Exiv2::Exifdatum* ref = find(exif, ref_field);
  const std::string name = std::string(field).substr(std::string("Exif.GPSInfo.").size());
  const std::string ref_name = std::string(ref_field).substr(std::string("Exif.GPSInfo.").size());
  if (value == nullptr) return failed("no " + name);
  if (ref == nullptr) return failed("no " + ref_name);
  const auto parts = rationals(*value);
  if (!parts || parts->size() != 3) return failed(name + " is not three rationals");
  double dms[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const auto [num, den] = (*parts)[i];
    if (den == 0) return failed(name + " has a zero denominator");
    dms[i] = num / den;
    if (!(dms[i] >= 0.0)) return failed(name + " has a negative part");
  }
  if (dms[1] >= 60.0 || dms[2] >= 60.0) {
    return failed(name + " has minutes or seconds of 60 or more");
  }
  const double degrees = dms[0] + dms[1] / 60.0 + dms[2] / 3600.0;
  if (degrees > limit) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %.6f is beyond %g degrees", name.c_str(), degrees, limit);
    return failed(buf);
  }
  const std::string letter = text_of(*ref);
  if (letter.size() != 1 || (letter[0] != positive && letter[0] != negative)) {
    return failed(ref_name + " '" + letter + "' is not " + positive + " or " + negative);
  }
  Reading r;
  r.ok = true;
  r.value = letter[0] == negative ? -degrees : degrees;
  return r;
}

bool two_digits(const std::string& s, std::size_t at, int lo, int hi, int& out) {
  if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') {
    return false;
  }
  out = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return out >= lo && out <= hi;
}

// "YYYY:MM:DD" (the separators may also be '-') into "YYYY-MM-DD", or empty.
std::string iso_date(const std::string& s) {
  if (s.size() < 10) return {};
  for (std::size_t i = 0; i < 4; ++i) {
    if (s[i] < '0' || s[i] > '9') return {};
  }
  int month = 0, day = 0;
  if ((s[4] != ':' && s[4] != '-') || (s[7] != ':' && s[7] != '-') ||
      !two_digits(s, 5, 1, 12, month) || !two_digits(s, 8, 1, 31, day)) {
    return {};
  }
  return s.substr(0, 4) + "-" + s.substr(5, 2) + "-" + s.substr(8, 2);
}

std::string gps_taken(const Exiv2::ExifData& exif) {
  const Exiv2::Exifdatum* date = find(exif, "Exif.GPSInfo.GPSDateStamp");
  const Exiv2::Exifdatum* time = find(exif, "Exif.GPSInfo.GPSTimeStamp");
  if (date == nullptr || time == nullptr) return {};
  const std::string day = iso_date(text_of(*date));
  const auto parts = rationals(*time);
  if (day.empty() || !parts || parts->size() != 3) return {};
  double hms[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const auto [num, den] = (*parts)[i];
    if (den == 0 || !(num / den >= 0.0)) return {};
    hms[i] = num / den;
  }
  if (hms[0] >= 24.0 || hms[1] >= 60.0 || hms[2] >= 61.0 || hms[0] != std::floor(hms[0]) ||
      hms[1] != std::floor(hms[1])) {
    return {};
  }
  // Whole seconds as two digits; a receiver that gives fractions keeps up to three of them.
  char buf[48];
  const double whole = std::floor(hms[2]);
  if (hms[2] == whole) {
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02dZ", static_cast<int>(hms[0]),
                  static_cast<int>(hms[1]), static_cast<int>(whole));
  } else {
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%06.3fZ", static_cast<int>(hms[0]),
                  static_cast<int>(hms[1]), hms[2]);
  }
  return day + buf;
}

// DateTimeOriginal, "YYYY:MM:DD HH:MM:SS" on the camera's clock, as ISO 8601 without a zone.
std::string camera_taken(const Exiv2::ExifData& exif) {
  const Exiv2::Exifdatum* d = find(exif, "Exif.Photo.DateTimeOriginal");
  if (d == nullptr) return {};
  const std::string s = text_of(*d);
  const std::string day = iso_date(s);
  int h = 0, m = 0, sec = 0;
  if (day.empty() || s.size() < 19 || s[10] != ' ' || !two_digits(s, 11, 0, 23, h) ||
      s[13] != ':' || !two_digits(s, 14, 0, 59, m) || s[16] != ':' ||
      !two_digits(s, 17, 0, 60, sec)) {
    return {};
  }
  return day + "T" + s.substr(11, 8);
}

PositionReading from_image(Exiv2::Image& image) {
  PositionReading out;
  image.readMetadata();
  const Exiv2::ExifData& exif = image.exifData();
  if (exif.empty()) {
    out.problem = "no Exif block";
    return out;
  }
  if (find(exif, "Exif.GPSInfo.GPSLatitude") == nullptr &&
      find(exif, "Exif.GPSInfo.GPSLongitude") == nullptr) {
    out.problem = "no GPS position in the Exif block";
    return out;
  }
  if (const Exiv2::Exifdatum* status = find(exif, "Exif.GPSInfo.GPSStatus")) {
    if (text_of(*status) == "V") {
      out.problem = "the receiver marked the fix void (GPSStatus V)";
      return out;
    }
  }
  const Reading lat =
      coordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'N', 'S', 90.0);
  if (!lat.ok) {
    out.problem = lat.problem;
    return out;
  }
  const Reading lon = coordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef",
                                 'E', 'W', 180.0);
  if (!lon.ok) {
    out.problem = lon.problem;
    return out;
  }
  PhotoPosition p;
  p.latitude = lat.value;
  p.longitude = lon.value;
  p.taken = gps_taken(exif);
  if (p.taken.empty()) p.taken = camera_taken(exif);
  out.position = p;
  return out;
}

template <typename Open>
PositionReading read_with(Open open) {
  silence_exiv2();
  PositionReading out;
  try {
    auto image = open();
    if (image.get() == nullptr) {
      out.problem = "not an image file Exiv2 can read";
      return out;
    }
    return from_image(*image);
  } catch (const Exiv2::AnyError& e) {
    out.problem = std::string("the Exif block cannot be read: ") + e.what();
  } catch (const std::exception& e) {
    out.problem = std::string("the Exif block cannot be read: ") + e.what();
  }
  out.position.reset();
  return out;
}

}  // namespace

PositionReading read_photo_position(const std::string& path) {
  return read_with([&] { return Exiv2::ImageFactory::open(path); });
}

PositionReading read_photo_position_from_bytes(std::string_view bytes) {
  return read_with([&] {
    return Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                     static_cast<long>(bytes.size()));
  });
}

}  // namespace cw::tools
