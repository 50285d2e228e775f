#include "tools/report/survey_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/civil_date.h"

namespace cw::tools {

namespace {

bool digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Seconds since 1970 on the time's own clock, and whether it is UTC.
struct Instant {
  double seconds = 0;
  bool utc = false;
};

std::optional<Instant> parse_instant(const std::string& s) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  if (s.size() < 19 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec)) {
    return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  std::size_t at = 19;
  double fraction = 0;
  if (at < s.size() && s[at] == '.') {
    double scale = 0.1;
    ++at;
    const std::size_t first = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      fraction += (s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  Instant t;
  if (at < s.size() && s[at] == 'Z') {
    t.utc = true;
    ++at;
  }
  if (at != s.size()) return std::nullopt;
  t.seconds = static_cast<double>(days_from_civil(y, mo, d)) * 86400.0 + h * 3600.0 + mi * 60.0 +
              sec + fraction;
  return t;
}

std::optional<double> wear_of(const ReportRow& row) {
  if (row.record.status != RecordStatus::kOk) return std::nullopt;
  return row.record.wear_percent;
}

}  // namespace

const char* pairing_text(RowChange::Kind kind) {
  switch (kind) {
    case RowChange::Kind::kNotCompared:
      return "";
    case RowChange::Kind::kUnpaired:
      return "none";
    case RowChange::Kind::kByPosition:
      return "position";
    case RowChange::Kind::kByName:
      return "name";
    case RowChange::Kind::kAmbiguous:
      return "ambiguous";
  }
  return "";
}

std::optional<double> days_between(const std::string& from, const std::string& to) {
  const std::optional<Instant> a = parse_instant(from);
  const std::optional<Instant> b = parse_instant(to);
  if (!a || !b || a->utc != b->utc) return std::nullopt;
  return (b->seconds - a->seconds) / 86400.0;
}

SurveyComparison compare_surveys(const std::vector<ReportRow>& rows,
                                 std::vector<EarlierCrossing> earlier, std::string earlier_path,
                                 double radius_m) {
  SurveyComparison c;
  c.earlier_path = std::move(earlier_path);
  c.radius_m = radius_m;
  c.earlier = std::move(earlier);
  c.rows.resize(rows.size());

  // Unreadable lines name no crossing and take no part.
  std::vector<std::size_t> row_of;
  std::vector<SurveyCrossing> now;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].record.status == RecordStatus::kUnreadable) continue;
    row_of.push_back(i);
    SurveyCrossing s;
    s.name = rows[i].record.name;
    if (rows[i].position)
      s.position = LatLon{rows[i].position->latitude, rows[i].position->longitude};
    now.push_back(s);
    c.rows[i].kind = RowChange::Kind::kUnpaired;
  }
  std::vector<SurveyCrossing> before;
  for (const EarlierCrossing& e : c.earlier) before.push_back({e.name, e.position});

  const SurveyPairing pairing = pair_surveys(now, before, radius_m);
  for (const CrossingPair& p : pairing.pairs) {
    const std::size_t row = row_of[p.current];
    RowChange& ch = c.rows[row];
    ch.kind = p.by == CrossingPair::By::kPosition ? RowChange::Kind::kByPosition
                                                  : RowChange::Kind::kByName;
    ch.earlier = p.earlier;
    ch.distance_m = p.distance_m;
    const EarlierCrossing& e = c.earlier[p.earlier];
    const std::optional<double> wear = wear_of(rows[row]);
    if (wear && e.wear) {
      // Both rates carry at most two decimals, so the difference is exact to the hundredth.
      const double diff = *wear - *e.wear;
      ch.wear_change = std::round(diff * 100.0) / 100.0;
    }
    if (rows[row].position && !e.taken.empty()) {
      ch.days = days_between(e.taken, rows[row].position->taken);
    }
  }
  for (const AmbiguousCrossing& a : pairing.ambiguous) {
    RowChange& ch = c.rows[row_of[a.current]];
    ch.kind = RowChange::Kind::kAmbiguous;
    ch.candidates = a.candidates;
  }
  c.unpaired_earlier = pairing.unpaired_earlier;
  return c;
}

std::vector<std::size_t> pairs_by_increase(const SurveyComparison& c) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const RowChange::Kind k = c.rows[i].kind;
    if (k == RowChange::Kind::kByPosition || k == RowChange::Kind::kByName) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const std::optional<double>& wa = c.rows[a].wear_change;
    const std::optional<double>& wb = c.rows[b].wear_change;
    if (wa && wb) return *wa > *wb;
    return wa.has_value() && !wb.has_value();
  });
  return order;
}

}  // namespace cw::tools
