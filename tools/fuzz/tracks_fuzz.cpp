// Fuzz target: the two track readers on arbitrary bytes. Every input must either give a track
// whose fixes are in strictly increasing time, on the globe, each from a line of the text, or
// one line naming the file and what is wrong; positions between its fixes stay on the globe.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "tools/frames/gpx_track.h"
#include "tools/frames/nmea_track.h"
#include "tools/frames/track_file.h"
#include "tools/frames/track_position.h"

namespace {

constexpr const char* kFile = "track.txt";

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "tracks fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

bool on_globe(double latitude, double longitude) {
  return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
         std::fabs(longitude) <= 180.0;
}

void check(const cw::frames::TrackReading& r, const std::string& text) {
  if (!r.track) {
    const std::string prefix =
        std::string(kFile) +
        (r.problem.rfind(kFile + std::string(" line "), 0) == 0 ? " line " : ": ");
    if (r.problem.compare(0, prefix.size(), prefix) != 0)
      fail("message does not name the file", r.problem);
    if (r.problem.find_first_of("\r\n") != std::string::npos)
      fail("message spans lines", r.problem);
    return;
  }
  const cw::frames::Track& t = *r.track;
  if (t.fixes.empty()) fail("a track without a fix", "");
  if (t.void_fixes < 0 || t.bad_sentences < 0) fail("a negative count", "");
  long long lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  for (std::size_t i = 0; i < t.fixes.size(); ++i) {
    const cw::frames::TrackFix& f = t.fixes[i];
    if (!on_globe(f.latitude, f.longitude)) fail("a fix off the globe", std::to_string(f.latitude));
    if (!std::isfinite(f.utc_seconds)) fail("a fix without a finite time", "");
    if (i > 0 && !(f.utc_seconds > t.fixes[i - 1].utc_seconds)) fail("times not increasing", "");
    if (f.line < 1 || f.line > lines) fail("a fix from no line", std::to_string(f.line));
  }
  const double first = t.fixes.front().utc_seconds, last = t.fixes.back().utc_seconds;
  for (const double u : {0.0, 0.37, 0.5, 1.0}) {
    const std::optional<cw::frames::GeoPoint> p =
        cw::frames::position_at(t, first + (last - first) * u);
    if (p && !on_globe(p->latitude, p->longitude)) fail("a position off the globe", "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The video's start that dates a log of GGA sentences alone: 2024-05-06T09:12:30Z.
  const std::optional<double> hint = 1714986750.0;
  check(cw::frames::read_track_text(text, kFile, std::nullopt), text);
  check(cw::frames::read_gpx(text, kFile), text);
  check(cw::frames::read_nmea(text, kFile, hint), text);
  // Any other exception escapes, and the fuzzer reports it with the stack of the throw.
  return 0;
}
