#include "measure/second_opinion/upright_band.h"

#include <algorithm>
#include <cmath>

namespace cw::measure {
namespace {

int width(const BandRun& r) { return r.end - r.start; }

std::vector<BandRun> row_runs(const cv::Mat& mask, int row, int min_width) {
  std::vector<BandRun> out;
  const unsigned char* m = mask.ptr<unsigned char>(row);
  int x = 0;
  while (x < mask.cols) {
    if (m[x] == 0) {
      ++x;
      continue;
    }
    BandRun r{x, x};
    while (x < mask.cols && m[x] != 0) ++x;
    r.end = x;
    // A one-pixel break is noise inside the paint.
    if (!out.empty() && r.start - out.back().end <= 1) {
      out.back().end = r.end;
    } else {
      out.push_back(r);
    }
  }
  out.erase(std::remove_if(out.begin(), out.end(),
                           [min_width](const BandRun& r) { return width(r) < min_width; }),
            out.end());
  return out;
}

bool neighbours(const BandRun& a, const BandRun& b, const UprightRules& rules) {
  const double wa = width(a);
  const double wb = width(b);
  if (std::max(wa, wb) > rules.max_width_ratio * std::min(wa, wb)) return false;
  const double gap = b.start - a.end;
  const double mean = 0.5 * (wa + wb);
  return gap >= rules.min_gap * mean && gap <= rules.max_gap * mean;
}

double paint_share(const cv::Mat& mask, int top, int bottom, int x0, int x1) {
  top = std::max(0, top);
  bottom = std::min(mask.rows, bottom);
  x0 = std::max(0, x0);
  x1 = std::min(mask.cols, x1);
  if (bottom <= top || x1 <= x0) return 0.0;
  const cv::Rect r(x0, top, x1 - x0, bottom - top);
  return static_cast<double>(cv::countNonZero(mask(r))) / static_cast<double>(r.area());
}

// One row's regular run, with the row it came from.
struct RowRhythm {
  int row = 0;
  std::vector<BandRun> runs;
};

// One bar followed down a band: its runs on the first and last rows it shows on, and the sums
// of its runs' middles and widths over the rows it shows on.
struct BarTrack {
  int first_row = 0;
  int last_row = 0;
  BandRun first;
  BandRun last;
  int rows = 0;
  double middles = 0.0;
  double widths = 0.0;
};

// Whether a bar's track runs on as a line past the band of `height` rows: painted, where its
// own drift carries it, on at least `share` of as many rows again above and below the band. A
// lane or edge line does; a bar ends with the band.
bool runs_past_band(const cv::Mat& mask, const BarTrack& t, int height, double share) {
  const double m0 = 0.5 * (t.first.start + t.first.end);
  const double m1 = 0.5 * (t.last.start + t.last.end);
  const double drift = (m1 - m0) / std::max(1, t.last_row - t.first_row);
  const double half = std::max(1.0, 0.5 * t.widths / std::max(1, t.rows));
  int looked = 0;
  int painted = 0;
  for (const int side : {-1, 1}) {
    for (int k = 1; k <= height; ++k) {
      const int y = side < 0 ? t.first_row - k : t.last_row + k;
      if (y < 0 || y >= mask.rows) continue;
      const double x = side < 0 ? m0 - drift * k : m1 + drift * k;
      const int a = std::max(0, static_cast<int>(std::floor(x - half)));
      const int b = std::min(mask.cols - 1, static_cast<int>(std::ceil(x + half)));
      if (a > b) continue;
      ++looked;
      const unsigned char* row = mask.ptr<unsigned char>(y);
      for (int i = a; i <= b; ++i) {
        if (row[i] != 0) {
          ++painted;
          break;
        }
      }
    }
  }
  return looked > 0 && painted >= share * looked;
}

}  // namespace

std::vector<BandRun> regular_runs(const cv::Mat& mask, int row, const UprightRules& rules) {
  const std::vector<BandRun> runs = row_runs(mask, row, rules.min_width);
  std::size_t best_start = 0;
  std::size_t best_len = 0;
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
    std::size_t j = i + 1;
    while (j < runs.size() && neighbours(runs[j - 1], runs[j], rules)) {
      if (j >= i + 2) {
        const double g0 = runs[j - 1].start - runs[j - 2].end;
        const double g1 = runs[j].start - runs[j - 1].end;
        if (std::max(g0, g1) > rules.max_gap_ratio * std::min(g0, g1)) break;
      }
      ++j;
    }
    if (j - i > best_len) {
      best_len = j - i;
      best_start = i;
    }
  }
  if (best_len < 2) return {};
  return std::vector<BandRun>(runs.begin() + static_cast<std::ptrdiff_t>(best_start),
                              runs.begin() + static_cast<std::ptrdiff_t>(best_start + best_len));
}

std::optional<UprightBand> upright_band(const cv::Mat& mask, const UprightRules& rules) {
  if (mask.empty() || mask.type() != CV_8UC1) return std::nullopt;
  // Bands: rows close together that each cross a regular run of a few bars.
  std::vector<std::vector<RowRhythm>> bands;
  std::vector<RowRhythm> current;
  for (int y = 0; y < mask.rows; ++y) {
    if (static_cast<int>(regular_runs(mask, y, rules).size()) < rules.min_row_bars) continue;
    // Every run of the row is followed, so that a bar whose run breaks the rhythm on a row
    // (worn, or joined to a lane line) still shows on the others.
    RowRhythm r{y, row_runs(mask, y, rules.min_width)};
    if (!current.empty() && y - current.back().row > 3) {
      bands.push_back(std::move(current));
      current.clear();
    }
    current.push_back(std::move(r));
  }
  if (!current.empty()) bands.push_back(std::move(current));

  std::optional<UprightBand> best;
  double best_weight = 0.0;
  for (const std::vector<RowRhythm>& band : bands) {
    const int top = band.front().row;
    const int bottom = band.back().row + 1;
    const int height = bottom - top;
    if (height < rules.min_rows) continue;
    // Follow each bar down the band: a run of a row continues the bar whose last run, at most
    // three rows up, it overlaps most.
    std::vector<BarTrack> tracks;
    for (const RowRhythm& r : band) {
      std::vector<bool> taken(tracks.size(), false);
      for (const BandRun& run : r.runs) {
        int best_track = -1;
        int best_overlap = 0;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
          if (taken[t] || r.row - tracks[t].last_row > 3) continue;
          const int overlap =
              std::min(run.end, tracks[t].last.end) - std::max(run.start, tracks[t].last.start);
          if (overlap > best_overlap) {
            best_overlap = overlap;
            best_track = static_cast<int>(t);
          }
        }
        if (best_track < 0) {
          tracks.push_back(BarTrack{r.row, r.row, run, run, 1, 0.5 * (run.start + run.end),
                                    static_cast<double>(width(run))});
          taken.push_back(true);
          continue;
        }
        BarTrack& t = tracks[best_track];
        taken[best_track] = true;
        t.last_row = r.row;
        t.last = run;
        ++t.rows;
        t.middles += 0.5 * (run.start + run.end);
        t.widths += width(run);
      }
    }
    std::vector<BarTrack> seen;
    for (const BarTrack& t : tracks) {
      if (t.rows >= rules.min_presence * height) seen.push_back(t);
    }
    std::sort(seen.begin(), seen.end(), [](const BarTrack& a, const BarTrack& b) {
      return a.middles / a.rows < b.middles / b.rows;
    });
    const auto middle = [](const BarTrack& t) { return t.middles / t.rows; };
    const auto wide = [](const BarTrack& t) { return t.widths / t.rows; };
    // The longest run of bars in the rhythm of a row.
    std::size_t from = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      std::size_t j = i + 1;
      while (j < seen.size()) {
        const double w = wide(seen[j]);
        const double w0 = wide(seen[j - 1]);
        const double gap = middle(seen[j]) - middle(seen[j - 1]) - 0.5 * (w + w0);
        if (std::max(w, w0) > rules.max_width_ratio * std::min(w, w0) ||
            gap < rules.min_gap * 0.5 * (w + w0) || gap > rules.max_gap * 0.5 * (w + w0)) {
          break;
        }
        if (j >= i + 2) {
          const double w00 = wide(seen[j - 2]);
          const double g0 = middle(seen[j - 1]) - middle(seen[j - 2]) - 0.5 * (w0 + w00);
          if (std::max(g0, gap) > rules.max_gap_ratio * std::min(g0, gap)) break;
        }
        ++j;
      }
      if (j - i > count) {
        count = j - i;
        from = i;
      }
    }
    // An end of the run that runs on past the band is a line beside the crossing.
    while (count > 0 && runs_past_band(mask, seen[from], height, rules.min_line_share)) {
      ++from;
      --count;
    }
    while (count > 0 &&
           runs_past_band(mask, seen[from + count - 1], height, rules.min_line_share)) {
      --count;
    }
    if (static_cast<int>(count) < rules.min_bars) continue;
    const std::vector<BarTrack> bars(seen.begin() + static_cast<std::ptrdiff_t>(from),
                                     seen.begin() + static_cast<std::ptrdiff_t>(from + count));
    double mean = 0.0;
    for (const BarTrack& t : bars) mean += wide(t) / static_cast<double>(bars.size());
    // Paint that shows on fewer rows close beyond either end may be a further bar, worn or
    // broken: the run is then not known to end there.
    bool unsure = false;
    const double lead = middle(bars[1]) - middle(bars[0]);
    const double trail = middle(bars[count - 1]) - middle(bars[count - 2]);
    for (const BarTrack& t : tracks) {
      if (t.rows < rules.min_presence_beyond * height) continue;
      const double m = middle(t);
      const bool past_an_end =
          (m < middle(bars[0]) - 0.5 * lead && m > middle(bars[0]) - rules.beyond * lead) ||
          (m > middle(bars[count - 1]) + 0.5 * trail &&
           m < middle(bars[count - 1]) + rules.beyond * trail);
      // A line running on past the band, taken off the run or beside it, is no further bar.
      if (past_an_end && !runs_past_band(mask, t, height, rules.min_line_share)) unsure = true;
    }
    const bool regular = true;
    if (!regular || height < rules.min_height * mean) continue;
    int x0 = mask.cols;
    int x1 = 0;
    for (const BarTrack& t : bars) {
      x0 = std::min({x0, t.first.start, t.last.start});
      x1 = std::max({x1, t.first.end, t.last.end});
    }
    const int margin = std::max(2, height / 2);
    if (paint_share(mask, top - margin, top - 1, x0, x1) > rules.max_paint_around ||
        paint_share(mask, bottom + 1, bottom + margin, x0, x1) > rules.max_paint_around) {
      continue;
    }
    const double weight = static_cast<double>(bars.size()) * height;
    if (weight <= best_weight) continue;
    best_weight = weight;
    UprightBand out;
    out.top = top;
    out.bottom = bottom;
    out.count = static_cast<int>(bars.size());
    out.unsure = unsure;
    for (const BarTrack& t : bars) {
      out.top_runs.push_back(t.first);
      out.bottom_runs.push_back(t.last);
      if (t.first.start == 0 || t.last.start == 0) out.cut_left = out.cut_left || &t == &bars[0];
      if (t.first.end == mask.cols || t.last.end == mask.cols) {
        out.cut_right = out.cut_right || &t == &bars.back();
      }
    }
    best = out;
  }
  return best;
}

cv::Point2d ShearedMask::unsheared(cv::Point2d p) const {
  return cv::Point2d(p.x, p.y - pad + slope * (p.x - 0.5 * mask.cols));
}

ShearedMask sheared(const cv::Mat& mask, double slope) {
  ShearedMask out;
  out.slope = slope;
  if (mask.empty() || mask.type() != CV_8UC1) return out;
  const double reach = std::abs(slope) * 0.5 * mask.cols;
  out.pad = std::isfinite(reach) ? static_cast<int>(std::ceil(std::min(reach, 1e6))) : 0;
  out.mask = cv::Mat(mask.rows + 2 * out.pad, mask.cols, CV_8UC1, cv::Scalar(0));
  for (int x = 0; x < mask.cols; ++x) {
    const int shift = static_cast<int>(std::lround(slope * (x - 0.5 * mask.cols)));
    for (int y = 0; y < out.mask.rows; ++y) {
      const int from = y - out.pad + shift;
      if (from >= 0 && from < mask.rows) {
        out.mask.at<unsigned char>(y, x) = mask.at<unsigned char>(from, x);
      }
    }
  }
  return out;
}

}  // namespace cw::measure
