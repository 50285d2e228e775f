#include "tools/frames/track_file.h"

#include <fstream>
#include <iterator>

#include "tools/frames/gpx_track.h"
#include "tools/frames/nmea_track.h"

namespace cw::frames {

TrackReading read_track_text(const std::string& text, const std::string& file_name,
                             std::optional<double> start_hint) {
  std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
    ++at;
  }
  if (at < text.size() && text[at] == '<') return read_gpx(text, file_name);
  return read_nmea(text, file_name, start_hint);
}

TrackReading read_track_file(const std::string& path, std::optional<double> start_hint) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in || in.bad()) {
    TrackReading reading;
    reading.problem = track_problem(path, 0, "cannot be read");
    return reading;
  }
  if (text.empty()) {
    TrackReading reading;
    reading.problem = track_problem(path, 0, "is empty");
    return reading;
  }
  return read_track_text(text, path, start_hint);
}

}  // namespace cw::frames
