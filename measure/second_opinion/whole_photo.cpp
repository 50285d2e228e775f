#include "measure/second_opinion/whole_photo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace cw::measure {
namespace {

// The share of a place that lies in the mask, and the share of it that is paint.
struct PlaceLook {
  double inside = 0.0;
  double paint = 0.0;
  double level = 0.0;  // the mean luminance of its inside part
};

// The bar-sized place centred at `c`, `length` along `along` and `thickness` across it.
PlaceLook look_at(const cv::Mat& mask, const cv::Mat& lum, cv::Point2d c, cv::Point2d along,
                  double length, double thickness) {
  const cv::Point2d across(-along.y, along.x);
  constexpr int kAlong = 21;
  constexpr int kAcross = 5;
  int inside = 0;
  int paint = 0;
  double level = 0.0;
  for (int i = 0; i < kAlong; ++i) {
    const double a = (static_cast<double>(i) / (kAlong - 1) - 0.5) * length;
    for (int j = 0; j < kAcross; ++j) {
      const double t = (static_cast<double>(j) / (kAcross - 1) - 0.5) * thickness;
      const cv::Point2d p = c + along * a + across * t;
      if (!(p.x >= -0.5 && p.y >= -0.5 && p.x < mask.cols - 0.5 && p.y < mask.rows - 0.5)) {
        continue;
      }
      const int x = std::clamp(static_cast<int>(std::lround(p.x)), 0, mask.cols - 1);
      const int y = std::clamp(static_cast<int>(std::lround(p.y)), 0, mask.rows - 1);
      ++inside;
      if (mask.at<unsigned char>(y, x) != 0) ++paint;
      level += lum.at<unsigned char>(y, x);
    }
  }
  PlaceLook out;
  out.inside = static_cast<double>(inside) / (kAlong * kAcross);
  out.paint = inside > 0 ? static_cast<double>(paint) / inside : 0.0;
  out.level = inside > 0 ? level / inside : 0.0;
  return out;
}

// A bar's extent across the run and along it (its span): a block's from its rectangle.
double depth_of(const BarBlob& bar, cv::Point2d across) {
  return bar.elongated ? bar.thickness : 2.0 * bar.half_extent(across);
}
double span_of(const BarBlob& bar, cv::Point2d across) {
  return bar.elongated ? bar.length : 2.0 * bar.half_extent(cv::Point2d(-across.y, across.x));
}
cv::Point2d along_of(const BarBlob& bar, cv::Point2d across) {
  return bar.elongated ? bar.along : cv::Point2d(-across.y, across.x);
}

// What lies beyond one end of the run, where its next bar would be: the road (the crossing
// ends), the photo's edge, or paint enough for a further bar that was not seen as one (merged
// with its neighbours, broken, or too thin to tell apart).
enum class Beyond { kRoad, kEdge, kCutBar, kPaint };

// Whether a painted place past the end bar, `look`, is the edge of a light region wider than a
// bar (a kerb, the pavement) rather than a further bar: the road before it (`near`) darker, and
// what lies past it (`far`) as light. A further bar, merged or broken, has road past it too.
bool edge_of_light_region(const PlaceLook& look, const PlaceLook& near, const PlaceLook& far,
                          double contrast, const WholePhotoParams& params) {
  return far.inside > 0.0 && look.level - far.level < params.beyond_lighter * contrast &&
         look.level - near.level >= params.kerb_gap * contrast;
}

// The reasons of a search that found no run of bars at all.
constexpr const char* kNoBars = "no bar-shaped paint in the photo";
constexpr const char* kNoBand = "no band of regular stripes in the photo";
constexpr const char* kTooShort = "the bars side by side are too short for a crossing";

Beyond beyond_end(const cv::Mat& mask, const cv::Mat& lum, const BarChain& chain, bool at_start,
                  const WholePhotoParams& params) {
  const int m = static_cast<int>(chain.bars.size());
  const BarBlob& end = at_start ? chain.bars.front() : chain.bars.back();
  const double k_end = at_start ? 0.0 : m - 1.0;
  const double k_next = at_start ? -1.0 : static_cast<double>(m);
  double step = 0.0;
  const std::optional<double> p_end = fitted_position(chain.fit, k_end);
  const std::optional<double> p_next = fitted_position(chain.fit, k_next);
  const double last_step = at_start ? chain.positions[0] - chain.positions[1]
                                    : chain.positions[m - 1] - chain.positions[m - 2];
  if (p_end && p_next) {
    step = *p_next - *p_end;
  } else {
    // No fit, or one whose horizon lies before the next bar: the spacing shrinks on as it did
    // over the last two gaps, and is looked at all the same.
    step = last_step;
    if (m >= 3) {
      const double before = at_start ? chain.positions[1] - chain.positions[2]
                                     : chain.positions[m - 2] - chain.positions[m - 3];
      if (before != 0.0) step = last_step * std::clamp(last_step / before, 0.4, 1.0);
    }
  }
  if (last_step == 0.0 || step / last_step <= 0.0) return Beyond::kRoad;
  const double grow = std::abs(step / last_step);
  const cv::Point2d along = along_of(end, chain.across);
  const double span = span_of(end, chain.across);
  const double depth = depth_of(end, chain.across);
  const double thickness = depth * grow;
  const cv::Point2d c = end.center + chain.across * step;
  const PlaceLook look = look_at(mask, lum, c, along, 0.8 * span, thickness);
  // The end bar and the gap before it, for the levels of paint and road here.
  const BarBlob& inner = at_start ? chain.bars[1] : chain.bars[m - 2];
  const double gap = std::abs(last_step) - 0.5 * (depth + depth_of(inner, chain.across));
  const PlaceLook bar = look_at(mask, lum, end.center, along, 0.8 * span, 0.6 * depth);
  const PlaceLook road = look_at(mask, lum, 0.5 * (end.center + inner.center), along,
                                 0.8 * std::min(span, span_of(inner, chain.across)), 0.6 * gap);
  // The place against the road just before and just after it: a faint bar stands out from
  // both, where paving, a kerb or a lit patch runs on past the place.
  const PlaceLook near =
      look_at(mask, lum, 0.5 * (end.center + c), along, 0.8 * span, 0.3 * std::abs(step));
  const PlaceLook far = look_at(mask, lum, c + chain.across * (0.5 * step * grow), along,
                                0.8 * span, 0.3 * std::abs(step) * grow);
  const double around = std::max(near.level, far.inside > 0.0 ? far.level : near.level);
  const double contrast = std::max(1.0, bar.level - road.level);
  const double lighter = (look.level - around) / contrast;
  if (look.inside < params.beyond_inside) {
    // A bar cut by the edge shows as paint over the part of its place inside the photo.
    if (look.inside >= params.cut_inside && look.paint >= params.cut_paint) return Beyond::kCutBar;
    return Beyond::kEdge;
  }
  const bool kerb = edge_of_light_region(look, near, far, contrast, params);
  if ((look.paint >= params.beyond_paint && !kerb) ||
      (lighter >= params.beyond_lighter && look.level - around >= params.beyond_levels)) {
    return Beyond::kPaint;
  }
  // Bars thinner than a few pixels run together: paint there may be several of them.
  if (thickness < params.min_thickness && look.paint >= params.beyond_thin_paint) {
    return Beyond::kPaint;
  }
  return Beyond::kRoad;
}

// Four corners clockwise on screen (y down) from the one nearest the top-left.
std::array<cv::Point2d, 4> clockwise(std::array<cv::Point2d, 4> p) {
  cv::Point2d mid(0.0, 0.0);
  for (const cv::Point2d& q : p) mid += q * 0.25;
  std::sort(p.begin(), p.end(), [&mid](cv::Point2d a, cv::Point2d b) {
    return std::atan2(a.y - mid.y, a.x - mid.x) < std::atan2(b.y - mid.y, b.x - mid.x);
  });
  std::size_t first = 0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i].x + p[i].y < p[first].x + p[first].y) first = i;
  }
  std::rotate(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(first), p.end());
  return p;
}

// The run's outline in working pixels: the outer long sides of its first and last bars.
std::array<cv::Point2d, 4> run_outline(const BarChain& chain) {
  const BarBlob& a = chain.bars.front();
  const BarBlob& b = chain.bars.back();
  const auto outer = [&chain](const BarBlob& bar, double sign) {
    const cv::Point2d u = along_of(bar, chain.across) * (0.5 * span_of(bar, chain.across));
    const cv::Point2d v = chain.across * (sign * bar.half_extent(chain.across));
    return std::array<cv::Point2d, 2>{bar.center - u + v, bar.center + u + v};
  };
  const std::array<cv::Point2d, 2> s = outer(a, -1.0);
  const std::array<cv::Point2d, 2> e = outer(b, 1.0);
  return clockwise({s[0], s[1], e[0], e[1]});
}

// A point of the working image in photo pixels.
cv::Point2d to_photo(cv::Point2d q, double scale) {
  return cv::Point2d((q.x + 0.5) / scale - 0.5, (q.y + 0.5) / scale - 0.5);
}

bool wholly_inside(const std::vector<cv::Point2d>& corners, double scale, const cv::Rect& window) {
  for (const cv::Point2d& q : corners) {
    const double x = to_photo(q, scale).x;
    const double y = to_photo(q, scale).y;
    if (!(x >= window.x - 0.5 && y >= window.y - 0.5 && x <= window.x + window.width - 0.5 &&
          y <= window.y + window.height - 0.5)) {
      return false;
    }
  }
  return true;
}

// The run's length along its bars: the longest bar.
double run_length(const BarChain& chain) {
  double longest = 0.0;
  for (const BarBlob& b : chain.bars) longest = std::max(longest, span_of(b, chain.across));
  return longest;
}

WholePhotoCrossing none(std::string reason) {
  WholePhotoCrossing out;
  out.reason = std::move(reason);
  return out;
}

// The search by bars chained side by side, on the working mask.
WholePhotoCrossing chained_bars(const cv::Mat& lum, const cv::Mat& mask, double scale,
                                const std::optional<cv::Rect>& window,
                                const WholePhotoParams& params) {
  const std::vector<BarBlob> bars = bar_blobs(mask, params.blobs);
  if (bars.empty()) return none(kNoBars);
  const std::vector<BarChain> chains = bar_chains(bars, params.chain);
  if (chains.empty() || static_cast<int>(chains.front().bars.size()) < params.min_bars) {
    return none(kNoBand);
  }
  const BarChain& main = chains.front();
  if (run_length(main) < params.min_run_length * std::max(lum.cols, lum.rows)) {
    return none(kTooShort);
  }
  const std::string irregular = irregularity(main, params.chain);
  if (!irregular.empty()) return none(irregular);
  const Beyond before = beyond_end(mask, lum, main, true, params);
  const Beyond after = beyond_end(mask, lum, main, false, params);
  if (before == Beyond::kPaint || after == Beyond::kPaint) {
    return none("paint goes on past an end of the run of bars (merged or broken bars)");
  }
  WholePhotoCrossing out;
  int cut = 0;
  int extra = 0;
  for (const auto& [beyond, bar] : {std::pair<Beyond, const BarBlob*>{before, &main.bars.front()},
                                    std::pair<Beyond, const BarBlob*>{after, &main.bars.back()}}) {
    if (beyond == Beyond::kCutBar) {
      ++cut;
      ++extra;
    } else if (beyond == Beyond::kEdge && bar->touches_border) {
      ++cut;
    }
  }
  out.count = static_cast<int>(main.bars.size()) + extra;
  out.cut_by_edge = cut;
  if (window) {
    int inside = 0;
    for (const BarBlob& b : main.bars) {
      if (wholly_inside(b.corners(), scale, *window)) ++inside;
    }
    out.in_window = inside;
  }
  std::array<cv::Point2d, 4> corners = run_outline(main);
  for (cv::Point2d& q : corners) q = to_photo(q, scale);
  out.outline = corners;
  return out;
}

// The mean of `image` (CV_8UC1) over columns x0 .. x1 - 1 of rows top .. bottom - 1, cut to
// the image; `fallback` where nothing of it is inside.
double mean_over(const cv::Mat& image, int top, int bottom, int x0, int x1, double fallback) {
  const int a = std::max(0, x0);
  const int b = std::min(image.cols, x1);
  const int t = std::max(0, top);
  const int u = std::min(image.rows, bottom);
  if (b <= a || u <= t) return fallback;
  return cv::mean(image(cv::Rect(a, t, b - a, u - t)))[0];
}

// What lies beside the first (`left`) or last bar of an upright band, where a further bar
// would be, on the levelled mask and luminance.
Beyond beside_band(const cv::Mat& mask, const cv::Mat& lum, const UprightBand& band, bool left,
                   const WholePhotoParams& params) {
  const std::vector<BandRun>& runs = band.top_runs;
  const std::size_t n = runs.size();
  const BandRun& end = left ? runs[0] : runs[n - 1];
  const BandRun& inner = left ? runs[1] : runs[n - 2];
  const int w = std::max(1, end.end - end.start);
  const int gap = std::max(1, left ? inner.start - end.end : end.start - inner.end);
  const int x0 = left ? end.start - gap - w : end.end + gap;
  const int x1 = x0 + w;
  const int inside0 = std::max(0, x0);
  const int inside1 = std::min(mask.cols, x1);
  const double inside = static_cast<double>(std::max(0, inside1 - inside0)) / w;
  const double paint = mean_over(mask, band.top, band.bottom, x0, x1, 0.0) / 255.0;
  if (inside < params.beyond_inside) {
    if (inside >= params.cut_inside && paint >= params.cut_paint) return Beyond::kCutBar;
    return Beyond::kEdge;
  }
  if (paint >= params.beyond_paint) return Beyond::kPaint;
  // A faint bar stands out from the road on both sides of its place.
  const double place = mean_over(lum, band.top, band.bottom, x0, x1, 0.0);
  const int near0 = left ? x1 : end.end;
  const int near1 = left ? end.start : x0;
  const int far0 = left ? x0 - gap : x1;
  const int far1 = left ? x0 : x1 + gap;
  const double near = mean_over(lum, band.top, band.bottom, near0, near1, place);
  const double far = mean_over(lum, band.top, band.bottom, far0, far1, near);
  const double bar = mean_over(lum, band.top, band.bottom, end.start, end.end, place);
  const int r0 = left ? end.end : inner.end;
  const int r1 = left ? inner.start : end.start;
  const double road = mean_over(lum, band.top, band.bottom, r0, r1, near);
  const double around = std::max(near, far);
  const double lighter = (place - around) / std::max(1.0, bar - road);
  if (lighter >= params.beyond_lighter && place - around >= params.beyond_levels) {
    return Beyond::kPaint;
  }
  return Beyond::kRoad;
}

// The rows of a photo of `photo` size that hold `band`, found on the working mask levelled as
// `level`, with `margin` of the band's height above and below, across the photo's width but its
// last column; none where less than 4 rows are left.
std::optional<cv::Rect> band_window(const UprightBand& band, const ShearedMask& level, double scale,
                                    cv::Size photo, double margin) {
  double top = std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
  for (const double x : {0.0, static_cast<double>(level.mask.cols - 1)}) {
    for (const double y : {static_cast<double>(band.top), static_cast<double>(band.bottom)}) {
      const double row = level.unsheared(cv::Point2d(x, y)).y;
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
  }
  const double reach = margin * (band.bottom - band.top);
  const double y0 = std::floor(to_photo(cv::Point2d(0.0, top - reach), scale).y);
  const double y1 = std::ceil(to_photo(cv::Point2d(0.0, bottom + reach), scale).y);
  if (!std::isfinite(y0) || !std::isfinite(y1)) return std::nullopt;
  const int first = static_cast<int>(std::clamp(y0, 0.0, static_cast<double>(photo.height)));
  const int last = static_cast<int>(std::clamp(y1, 0.0, static_cast<double>(photo.height - 1)));
  if (last - first < 4 || photo.width < 2) return std::nullopt;
  return cv::Rect(0, first, photo.width - 1, last - first);
}

// The search by rows across upright bars, on the working mask.
WholePhotoCrossing upright_bars(const cv::Mat& lum, const cv::Mat& mask, double scale,
                                cv::Size photo, const std::optional<cv::Rect>& window,
                                const WholePhotoParams& params) {
  UprightRules rules = params.upright;
  rules.min_bars = std::max(2, params.min_bars);  // the ends are judged on two bars
  // Level first, then ever more aslant: a steeper band must hold more to be taken.
  std::optional<UprightBand> band;
  ShearedMask level;
  double best = 0.0;
  const int steps = std::max(0, params.slope_steps);
  for (int i = 0; i <= 2 * steps; ++i) {
    const int k = (i + 1) / 2 * (i % 2 == 1 ? 1 : -1);
    const double slope = steps > 0 ? params.max_slope * k / steps : 0.0;
    ShearedMask sm = sheared(mask, slope);
    const std::optional<UprightBand> b = upright_band(sm.mask, rules);
    if (!b) continue;
    const double weight = static_cast<double>(b->count) * (b->bottom - b->top);
    if (weight <= best) continue;
    best = weight;
    band = b;
    level = std::move(sm);
  }
  if (!band) return none(kNoBand);
  const std::optional<cv::Rect> rows =
      band_window(*band, level, scale, photo, params.band_window_margin);
  const cv::Mat level_lum = sheared(lum, level.slope).mask;
  const Beyond left = beside_band(level.mask, level_lum, *band, true, params);
  const Beyond right = beside_band(level.mask, level_lum, *band, false, params);
  if (band->unsure || left == Beyond::kPaint || right == Beyond::kPaint) {
    WholePhotoCrossing out =
        none("paint goes on past an end of the run of bars (merged or broken bars)");
    out.band_window = rows;
    return out;
  }
  WholePhotoCrossing out;
  out.band_window = rows;
  const int extra = (left == Beyond::kCutBar) + (right == Beyond::kCutBar);
  out.count = band->count + extra;
  out.cut_by_edge = extra + (left == Beyond::kEdge && band->cut_left) +
                    (right == Beyond::kEdge && band->cut_right);
  const double top = band->top - 0.5;
  const double bottom = band->bottom - 0.5;
  if (window) {
    int inside = 0;
    for (std::size_t k = 0; k < band->top_runs.size(); ++k) {
      const BandRun& a = band->top_runs[k];
      const BandRun& b = band->bottom_runs[k];
      const std::vector<cv::Point2d> corners = {
          {a.start - 0.5, top}, {a.end - 0.5, top}, {b.end - 0.5, bottom}, {b.start - 0.5, bottom}};
      if (wholly_inside(corners, scale, *window)) ++inside;
    }
    out.in_window = inside;
  }
  std::array<cv::Point2d, 4> corners = {cv::Point2d(band->top_runs.front().start - 0.5, top),
                                        cv::Point2d(band->top_runs.back().end - 0.5, top),
                                        cv::Point2d(band->bottom_runs.back().end - 0.5, bottom),
                                        cv::Point2d(band->bottom_runs.front().start - 0.5, bottom)};
  for (cv::Point2d& q : corners) q = to_photo(level.unsheared(q), scale);
  out.outline = clockwise(corners);
  return out;
}

// The count of the two searches. Where both count, they must agree. A run of bars side by side
// that is there but unsure (its ends, its spacing) stays unsure: rows at a slant cross such bars
// too, and would count them without seeing where they end.
WholePhotoCrossing select_count(const WholePhotoCrossing& chained,
                                const WholePhotoCrossing& upright) {
  if (chained.count && upright.count && *chained.count != *upright.count) {
    return none("the bars side by side and the rows across them give different counts");
  }
  if (chained.count) return chained;
  const bool no_run =
      chained.reason == kNoBars || chained.reason == kNoBand || chained.reason == kTooShort;
  if (upright.count && no_run) return upright;
  return chained;
}

}  // namespace

WholePhotoCrossing whole_photo_search(const cv::Mat& photo_bgr,
                                      const std::optional<cv::Rect>& window,
                                      const WholePhotoParams& params) {
  if (photo_bgr.empty() || photo_bgr.type() != CV_8UC3) {
    return none("the photo has no colour image");
  }
  if (std::min(photo_bgr.cols, photo_bgr.rows) < params.min_side) {
    return none("the photo is too small to search");
  }
  const double scale = working_scale(photo_bgr.size(), params.paint);
  const cv::Mat lum = working_luminance(photo_bgr, params.paint);
  if (std::min(lum.cols, lum.rows) < params.min_side / 2) {
    return none("the photo is too narrow to search");
  }
  const cv::Mat mask = paint_mask(lum, params.paint);
  WholePhotoCrossing chained = chained_bars(lum, mask, scale, window, params);
  WholePhotoCrossing upright = upright_bars(lum, mask, scale, photo_bgr.size(), window, params);
  WholePhotoCrossing out = select_count(chained, upright);
  out.band_window = upright.band_window;  // whichever count is given, or none
  return out;
}

WholePhotoCrossing whole_photo_search(const cv::Mat& photo_bgr,
                                      const std::optional<cv::Rect>& window) {
  return whole_photo_search(photo_bgr, window, WholePhotoParams());
}

}  // namespace cw::measure
