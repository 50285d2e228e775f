#include "tools/report/earlier_survey.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "tools/report/csv_reader.h"
#include "tools/report/report_files.h"

namespace cw::tools {

namespace {

EarlierReading failure(std::string problem) {
  EarlierReading r;
  r.problem = std::move(problem);
  return r;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  double v = 0;
  const auto [end, err] =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (err != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

EarlierReading parse_earlier_survey(std::string_view text, const std::string& path) {
  const CsvReading csv = read_csv(text);
  if (!csv.table) {
    return failure(path + " line " + std::to_string(csv.problem.line) +
                   ": not a CSV table: " + csv.problem.what);
  }
  const CsvTable& t = *csv.table;
  int needed[3] = {};
  const char* names[3] = {"name", "wear_percent", "status"};
  for (int k = 0; k < 3; ++k) {
    needed[k] = column_of(t, names[k]);
    if (needed[k] < 0) return failure(path + ": no column '" + names[k] + "'");
  }
  const int lat_col = column_of(t, "latitude");
  const int lon_col = column_of(t, "longitude");
  const int taken_col = column_of(t, "taken");
  if ((lat_col < 0) != (lon_col < 0)) {
    return failure(path + ": no column '" + (lat_col < 0 ? "latitude" : "longitude") +
                   "' beside '" + (lat_col < 0 ? "longitude" : "latitude") + "'");
  }

  std::vector<EarlierCrossing> out;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const std::vector<std::string>& row = t.rows[r];
    const std::string where = path + " line " + std::to_string(t.row_lines[r]) + ": ";
    const std::string& status = row[static_cast<std::size_t>(needed[2])];
    if (status == "unreadable") continue;
    if (status != "ok" && status != "error") {
      return failure(where + "column 'status' holds '" + status + "', not ok, error or unreadable");
    }
    EarlierCrossing c;
    c.line = t.row_lines[r];
    c.name = row[static_cast<std::size_t>(needed[0])];
    c.status = status;
    const std::string& wear = row[static_cast<std::size_t>(needed[1])];
    if (status == "ok") {
      const std::optional<double> v = parse_decimal(wear);
      if (!v || *v < 0) {
        return failure(where + "column 'wear_percent' holds '" + wear + "', not a wear rate");
      }
      c.wear = v;
      c.wear_text = wear;
    }
    if (lat_col >= 0) {
      const std::string& lat = row[static_cast<std::size_t>(lat_col)];
      const std::string& lon = row[static_cast<std::size_t>(lon_col)];
      if (!lat.empty() || !lon.empty()) {
        const std::optional<double> la = parse_decimal(lat);
        const std::optional<double> lo = parse_decimal(lon);
        if (!la || *la < -90 || *la > 90) {
          return failure(where + "column 'latitude' holds '" + lat + "', not a latitude");
        }
        if (!lo || *lo < -180 || *lo > 180) {
          return failure(where + "column 'longitude' holds '" + lon + "', not a longitude");
        }
        c.position = LatLon{*la, *lo};
      }
    }
    if (taken_col >= 0) c.taken = row[static_cast<std::size_t>(taken_col)];
    out.push_back(std::move(c));
  }
  EarlierReading reading;
  reading.crossings = std::move(out);
  return reading;
}

EarlierReading read_earlier_survey(const std::string& path) {
  const std::optional<std::string> text = read_whole_file(path);
  if (!text) return failure(path + ": cannot read the file");
  return parse_earlier_survey(*text, path);
}

}  // namespace cw::tools
