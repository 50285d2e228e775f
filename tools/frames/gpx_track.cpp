#include "tools/frames/gpx_track.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <vector>

#include "tools/frames/utc_time.h"

namespace cw::frames {
namespace {

// The element's name without a namespace prefix: "gpx:trkpt" -> "trkpt".
std::string local_name(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* colon = std::strrchr(name, ':');
  return colon == nullptr ? name : colon + 1;
}

// Line, counted from 1, of a byte offset into `text`.
int line_of(const std::string& text, std::ptrdiff_t offset) {
  if (offset < 0) return 0;
  const auto end = text.begin() + std::min(offset, static_cast<std::ptrdiff_t>(text.size()));
  return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n";
  const std::size_t first = s.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// A decimal number filling the whole text, within [-limit, limit].
std::optional<double> coordinate(const std::string& raw, double limit) {
  const std::string text = trimmed(raw);
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno == ERANGE || end != text.c_str() + text.size()) return std::nullopt;
  if (!(std::fabs(v) <= limit)) return std::nullopt;
  return v;
}

pugi::xml_node child_named(const pugi::xml_node& parent, const char* name) {
  for (const pugi::xml_node& child : parent.children()) {
    if (child.type() == pugi::node_element && local_name(child) == name) return child;
  }
  return pugi::xml_node();
}

}  // namespace

TrackReading read_gpx(const std::string& text, const std::string& file_name) {
  TrackReading reading;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    reading.problem = track_problem(file_name, line_of(text, parsed.offset),
                                    std::string("not well-formed XML: ") + parsed.description());
    return reading;
  }
  const pugi::xml_node root = doc.document_element();
  if (local_name(root) != "gpx") {
    reading.problem =
        track_problem(file_name, line_of(text, root.offset_debug()),
                      "the root element is <" + quoted_excerpt(root.name()) + ">, not <gpx>");
    return reading;
  }
  std::vector<TrackFix> fixes;
  int void_fixes = 0;
  for (const pugi::xml_node& trk : root.children()) {
    if (trk.type() != pugi::node_element || local_name(trk) != "trk") continue;
    for (const pugi::xml_node& seg : trk.children()) {
      if (seg.type() != pugi::node_element || local_name(seg) != "trkseg") continue;
      for (const pugi::xml_node& pt : seg.children()) {
        if (pt.type() != pugi::node_element || local_name(pt) != "trkpt") continue;
        const int line = line_of(text, pt.offset_debug());
        const auto fail = [&](const std::string& what) {
          reading.problem = track_problem(file_name, line, what);
          return reading;
        };
        const std::optional<double> lat = coordinate(pt.attribute("lat").value(), 90.0);
        const std::optional<double> lon = coordinate(pt.attribute("lon").value(), 180.0);
        if (!lat) return fail("a track point without a latitude from -90 to 90 (lat)");
        if (!lon) return fail("a track point without a longitude from -180 to 180 (lon)");
        const pugi::xml_node time = child_named(pt, "time");
        if (!time) return fail("a track point without a time");
        const std::string time_text = trimmed(time.child_value());
        const std::optional<ZonedTime> when = parse_iso8601(time_text);
        if (!when) {
          return fail("the time '" + quoted_excerpt(time_text) +
                      "' is not an ISO 8601 time with a zone");
        }
        const pugi::xml_node fix = child_named(pt, "fix");
        if (fix && trimmed(fix.child_value()) == "none") {
          ++void_fixes;
          continue;
        }
        fixes.push_back(TrackFix{when->utc_seconds, *lat, *lon, line});
      }
    }
  }
  return finish_track(file_name, std::move(fixes), void_fixes, 0);
}

}  // namespace cw::frames
