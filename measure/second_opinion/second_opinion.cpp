#include "measure/second_opinion/second_opinion.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

#include <opencv2/imgproc.hpp>

#include "common/numeric.h"
#include "common/out_of_memory.h"
#include "measure/second_opinion/band_skew.h"
#include "measure/second_opinion/paint_mask.h"
#include "measure/second_opinion/row_opening.h"
#include "measure/second_opinion/stripe_lattice.h"
#include "measure/second_opinion/stripe_length.h"
#include "measure/second_opinion/upright_profile.h"
#include "measure/second_opinion/whiteness.h"

namespace cw::measure {
namespace {

// The smallest whiteness image the stages can work on: a few stripes of a few pixels each.
constexpr int kMinCols = 16;
constexpr int kMinRows = 8;

struct Geometry {
  RowBand band;
  UprightWarp warp;
  std::vector<RowRun> reference_runs;  // the reference row's chain
  int stripe_width = 0;                // the median width of its runs
};

struct VariantResult {
  std::optional<int> count;
  double wear = 0.0;
  std::string reason;
};

std::vector<std::vector<RowRun>> all_row_runs(const cv::Mat& mask, int min_width) {
  std::vector<std::vector<RowRun>> runs(static_cast<std::size_t>(mask.rows));
  for (int y = 0; y < mask.rows; ++y)
    runs[static_cast<std::size_t>(y)] = row_runs(mask, y, min_width);
  return runs;
}

// The band and the lines of a level mask; `rows` is the window's height at half resolution.
std::optional<Geometry> geometry_of(const cv::Mat& mask, int rows, const SecondOpinionParams& p,
                                    std::string* reason) {
  // Worn paint breaks a stripe along its length; closing the mask along the columns bridges the
  // breaks for finding the band and the lines, while the profile still sees the paint as it is.
  const int reach = std::max(1, static_cast<int>(std::clamp(p.bridge, 0.0, 1.0) * mask.rows));
  cv::Mat bridged;
  cv::morphologyEx(mask, bridged, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, reach)));
  const std::vector<std::vector<RowRun>> runs = all_row_runs(bridged, p.band.min_run_width);
  const std::optional<RowBand> band = stripe_band(runs, p.band);
  if (!band) {
    *reason = "no band of regular stripes";
    return std::nullopt;
  }
  // A few rows of chance regularity in texture or noise are no crossing.
  if (band->height() < std::max(6.0, p.min_band * rows)) {
    *reason = "band too short";
    return std::nullopt;
  }
  const std::optional<UprightWarp> warp = stripe_lines(runs, *band, p.band.regularity, p.lines);
  if (!warp) {
    *reason = "no stripe lines";
    return std::nullopt;
  }
  Geometry g{*band, *warp, {}};
  const std::vector<RowRun>& ref = runs[static_cast<std::size_t>(band->reference_row)];
  const RunChain chain = longest_regular_chain(ref, p.band.regularity);
  std::vector<int> widths;
  for (const std::size_t i : chain.runs) {
    g.reference_runs.push_back(ref[i]);
    widths.push_back(ref[i].width());
  }
  std::sort(widths.begin(), widths.end());
  g.stripe_width = widths.empty() ? 0 : widths[widths.size() / 2];
  // The chains hold only where the paint is good enough; the stripes reach further.
  g.band = stripe_length(bridged, *band, *warp, g.reference_runs, p.length);
  return g;
}

// The share of paint on the reference row's stripes in the upright profile: at the reference row
// the warp leaves every column where it is, so those runs are stripes of the profile too.
double stripe_share(const std::vector<double>& profile, const std::vector<RowRun>& runs) {
  double sum = 0.0;
  int columns = 0;
  for (const RowRun& r : runs) {
    for (int u = r.start; u < r.end; ++u) sum += profile[static_cast<std::size_t>(u)];
    columns += r.width();
  }
  return columns > 0 ? sum / columns : 0.0;
}

// Counts on `stripes_profile` (the paint that ends with the band) and measures the wear on
// `profile` (all paint on the stripes).
VariantResult count_profile(const std::vector<double>& stripes_profile,
                            const std::vector<double>& profile, double high, double level,
                            int stripe_width, const SecondOpinionParams& p) {
  VariantResult out;
  const std::vector<Plateau> found = plateaus(stripes_profile, level * high, p.join);
  SequenceRules rules = p.sequence;
  rules.min_width = std::max(1, static_cast<int>(p.fine * stripe_width));
  const PlateauSequence seq = regular_sequence(found, rules);
  const std::vector<StripeSpan> stripes = complete_stripes(stripes_profile, found, seq, p.lattice);
  if (static_cast<int>(stripes.size()) < p.min_stripes) {
    out.reason = "fewer than three regular stripes";
    return out;
  }
  // The stripes stand out from the gaps between them, as painted stripes on a road do and
  // chance regularities in noise, gravel or texture do not.
  double on = 0.0, between = 0.0;
  int on_columns = 0, between_columns = 0;
  for (std::size_t i = 0; i < stripes.size(); ++i) {
    for (int u = stripes[i].start; u < stripes[i].end; ++u) {
      on += stripes_profile[static_cast<std::size_t>(u)];
      ++on_columns;
    }
    if (i + 1 == stripes.size()) break;
    for (int u = stripes[i].end; u < stripes[i + 1].start; ++u) {
      between += stripes_profile[static_cast<std::size_t>(u)];
      ++between_columns;
    }
  }
  const double on_mean = on / std::max(on_columns, 1);
  const double between_mean = between / std::max(between_columns, 1);
  if (on_mean - between_mean < p.min_contrast) {
    out.reason = "stripes do not stand out";
    return out;
  }
  out.count = static_cast<int>(stripes.size());
  out.wear = unpainted_share(profile, stripes);
  return out;
}

int modal(const std::vector<std::optional<int>>& counts, std::optional<int> central) {
  std::map<int, int> tally;
  for (const auto& c : counts) {
    if (c) ++tally[*c];
  }
  int best = 0, most = 0;
  for (const auto& [count, n] : tally) {
    // The map runs from the smallest count up, so a strict comparison keeps the smallest.
    if (n > most) {
      best = count;
      most = n;
    }
  }
  if (central && tally[*central] == most) return *central;
  return best;
}

SecondOpinion opinion(const cv::Mat& img_resize, std::optional<int> printed,
                      const SecondOpinionParams& p) {
  SecondOpinion out;
  const std::size_t nb = p.background_widths.size(), nt = p.threshold_fractions.size(),
                    nl = p.plateau_levels.size();
  const std::size_t variants = nb * nt * nl;
  out.variant_counts.assign(variants, std::nullopt);
  const auto finish = [&](const std::string& reason) {
    out.reason = reason;
    if (printed) out.confidence = 0.0;
    return out;
  };
  if (variants == 0) return finish("no variants");
  if (img_resize.empty()) return finish("empty window");
  if (img_resize.type() != CV_8UC3) return finish("not a colour image");
  const cv::Mat white = half_whiteness(img_resize);
  if (white.cols < kMinCols || white.rows < kMinRows) return finish("window too small");

  // What the variants share: one whiteness image, one contrast image and bright level per
  // background width, one mask per threshold, one band and set of lines for all.
  std::vector<cv::Mat> contrasts(nb);
  std::vector<int> highs(nb, 0);
  for (std::size_t b = 0; b < nb; ++b) {
    const double share = std::clamp(p.background_widths[b], 0.0, 1.0);
    const int width = std::max(3, static_cast<int>(share * white.cols));
    cv::Mat contrast = row_contrast(white, width);
    // A window without any mark that stands out has no paint, whatever its levels.
    const LevelCounts counts = level_counts(contrast);
    if (level_at_share(counts, 0.99) < p.min_bright) continue;
    highs[b] = std::max(1, level_at_share(counts, std::clamp(p.bright_share, 0.0, 1.0)));
    contrasts[b] = std::move(contrast);
  }
  const std::size_t central_b = nb / 2, central_t = nt / 2, central_l = nl / 2;
  const std::size_t central_mask = central_b * nt + central_t;
  if (contrasts[central_b].empty()) return finish("no bright paint");
  const auto threshold = [&](std::size_t b, std::size_t t) {
    return static_cast<int>(std::clamp(p.threshold_fractions[t], 0.0, 1.0) * highs[b]);
  };

  // Everything laid level by the slant of the central mask, so that rows run along the band.
  const double skew =
      band_skew(paint_mask(contrasts[central_b], threshold(central_b, central_t)), p.skew);
  const std::vector<int> shifts = skew_shifts(skew, white.cols);
  const int lift =
      shifts.empty() ? 0 : std::max(0, *std::max_element(shifts.begin(), shifts.end()));
  std::vector<cv::Mat> masks(nb * nt);
  for (std::size_t b = 0; b < nb; ++b) {
    if (contrasts[b].empty()) continue;
    const cv::Mat level = level_band(contrasts[b], shifts);
    for (std::size_t t = 0; t < nt; ++t) masks[b * nt + t] = paint_mask(level, threshold(b, t));
  }

  // The geometry from the central mask, or from the first other mask that has one.
  std::string reason;
  std::optional<Geometry> geometry = geometry_of(masks[central_mask], white.rows, p, &reason);
  for (std::size_t m = 0; !geometry && m < masks.size(); ++m) {
    if (m == central_mask || masks[m].empty()) continue;
    std::string ignored;
    geometry = geometry_of(masks[m], white.rows, p, &ignored);
  }
  if (!geometry) return finish(reason);
  // Back from the level half-resolution masks to the window: a level row y lies at
  // y - lift + skew * (x - cols / 2) of the half-resolution window, and a half-resolution pixel
  // centre k between the window's pixels 2k and 2k + 1.
  out.band = WindowBand{2 * (geometry->band.top - lift), 2 * (geometry->band.bottom - lift), skew};
  const auto vp = geometry->warp.vanishing_point();
  if (vp && std::fabs(vp->y - geometry->band.reference_row) <= p.parallel_beyond * white.rows) {
    // The middle column is a whole column, as the band's skew counts it.
    const double y =
        vp->y - lift + skew * (vp->x - white.cols / 2);  // NOLINT(bugprone-integer-division)
    out.vanishing_point = cv::Point2d(2.0 * vp->x + 0.5, 2.0 * y + 0.5);
  }

  std::vector<VariantResult> results(variants);
  // Where the lines cross the band and the rows beyond it, once for all masks.
  const cv::Size level_size = masks[central_mask].size();
  const UprightSampler inside(geometry->band, geometry->warp, level_size);
  const BeyondRows beyond =
      beyond_rows(geometry->band, geometry->warp, level_size.height, p.beyond, p.beyond_gap);
  const UprightSampler above(beyond.above, geometry->warp, level_size);
  const UprightSampler below(beyond.below, geometry->warp, level_size);
  const std::size_t cols = static_cast<std::size_t>(level_size.width);
  for (std::size_t m = 0; m < masks.size(); ++m) {
    if (masks[m].empty()) {
      for (std::size_t l = 0; l < nl; ++l) results[m * nl + l].reason = "no bright paint";
      continue;
    }
    const std::vector<double> profile = inside.profile(masks[m]);
    const std::vector<double> stripes_profile = without_through_lines(
        profile,
        beyond_band(beyond.above.height() > 0 ? above.profile(masks[m]) : std::vector<double>(),
                    beyond.below.height() > 0 ? below.profile(masks[m]) : std::vector<double>(),
                    cols));
    const double high = stripe_share(stripes_profile, geometry->reference_runs);
    for (std::size_t l = 0; l < nl; ++l) {
      results[m * nl + l] =
          count_profile(stripes_profile, profile, high, std::clamp(p.plateau_levels[l], 0.0, 1.0),
                        geometry->stripe_width, p);
    }
  }
  int agreeing = 0;
  for (std::size_t v = 0; v < variants; ++v) {
    out.variant_counts[v] = results[v].count;
    // In 64 bits, so that no printed count can overflow.
    if (printed && results[v].count &&
        static_cast<long long>(*results[v].count) == static_cast<long long>(*printed) - 1) {
      ++agreeing;
    }
  }
  const VariantResult& central = results[central_mask * nl + central_l];
  if (std::any_of(out.variant_counts.begin(), out.variant_counts.end(),
                  [](const auto& c) { return c.has_value(); })) {
    out.count = modal(out.variant_counts, central.count);
    std::vector<double> wears;
    for (const VariantResult& r : results) {
      if (r.count == out.count) wears.push_back(r.wear);
    }
    out.wear = median(wears).value();
  } else {
    out.reason = central.reason;
  }
  if (printed) out.confidence = static_cast<double>(agreeing) / static_cast<double>(variants);
  return out;
}

// What a failure inside the second count leaves: memory running out ends the run; nothing else
// may cost the photo its results line.
SecondOpinion after_failure(const std::exception& e, std::optional<int> printed) {
  rethrow_if_out_of_memory(e, "the second count of the stripes");
  SecondOpinion out;
  out.reason = "internal failure";
  if (printed) out.confidence = 0.0;
  return out;
}

}  // namespace

// Defined here rather than in the header, so that the lists are built in one place.
SecondOpinionParams::SecondOpinionParams()
    : background_widths{0.125, 0.17, 0.25},
      threshold_fractions{0.4, 0.55, 0.7},
      plateau_levels{0.35, 0.5, 0.65} {}

SecondOpinion second_opinion(const cv::Mat& img_resize, std::optional<int> printed_count,
                             const SecondOpinionParams& params) {
  try {
    return opinion(img_resize, printed_count, params);
  } catch (const std::exception& e) {
    return after_failure(e, printed_count);
  }
}

SecondOpinion second_opinion(const cv::Mat& img_resize, std::optional<int> printed_count) {
  try {
    const SecondOpinionParams params;
    return opinion(img_resize, printed_count, params);
  } catch (const std::exception& e) {
    return after_failure(e, printed_count);
  }
}

std::optional<double> variant_agreement(const SecondOpinion& opinion) {
  if (!opinion.count || opinion.variant_counts.empty()) return std::nullopt;
  const auto same = std::count(opinion.variant_counts.begin(), opinion.variant_counts.end(),
                               std::optional<int>(*opinion.count));
  return static_cast<double>(same) / static_cast<double>(opinion.variant_counts.size());
}

}  // namespace cw::measure
