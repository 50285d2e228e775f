#include "measure/stripe_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "common/numeric.h"
#include "measure/axis_row.h"

namespace cw::measure {

namespace {

// Neighbouring sorted lengths closer than this (pixels) are taken as the same stripe width.
constexpr double kWidthTolerance = 5.0;

double distance(cv::Point a, cv::Point b) {
  const std::int64_t dx = static_cast<std::int64_t>(b.x) - a.x;
  const std::int64_t dy = static_cast<std::int64_t>(b.y) - a.y;
  return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

WhiteRun make_run(cv::Point start, cv::Point end) {
  WhiteRun run;
  run.length = distance(start, end);
  run.midpoint = cv::Point2d((static_cast<double>(start.x) + static_cast<double>(end.x)) / 2.0,
                             (static_cast<double>(start.y) + static_cast<double>(end.y)) / 2.0);
  run.start_x = start.x;
  run.end_x = end.x;
  return run;
}

}  // namespace

std::vector<WhiteRun> scan_white_runs(const cv::Mat& closed_mask, const AxisSegment& seg) {
  if (closed_mask.type() != CV_8UC1) throw std::invalid_argument("the mask must be CV_8UC1");
  const int x_min = std::min(seg.vec1.x, seg.vec2.x);
  const int x_max = std::max(seg.vec1.x, seg.vec2.x);
  if (x_min < 0 || x_max >= closed_mask.cols) throw std::out_of_range("axis outside the mask");

  // flag: a non-white sample has been seen; flagg: a run is open or has just ended and waits for
  // the non-white sample that re-arms the scan.
  bool flag = false;
  bool flagg = false;
  bool run_open = false;
  cv::Point left_temp;
  std::vector<WhiteRun> runs;
  for (int x = x_min; x <= x_max; ++x) {
    const int y = axis_y(seg, x);
    if (y < 0 || y >= closed_mask.rows) throw std::out_of_range("axis outside the mask");
    const bool white = closed_mask.at<unsigned char>(y, x) == 255;
    if (!flag) {
      if (!white) flag = true;
    } else if (!flagg) {
      if (white) {
        left_temp = cv::Point(x, y);
        run_open = true;
        flagg = true;
      }
    } else if (run_open) {
      if (!white) {
        runs.push_back(make_run(left_temp, cv::Point(x, y)));
        run_open = false;
      }
    } else if (!white) {
      flagg = false;
    }
  }
  return runs;
}

std::vector<std::size_t> longest_first(const std::vector<WhiteRun>& runs) {
  std::vector<std::size_t> order(runs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&runs](std::size_t a, std::size_t b) {
    return runs[a].length > runs[b].length;
  });
  return order;
}

ReferenceWidth reference_width(const std::vector<double>& sorted_lengths, double dif_white_line) {
  if (sorted_lengths.size() < 2) throw std::invalid_argument("at least two runs are needed");
  const std::vector<double>& l = sorted_lengths;
  if (std::fabs(l[0] - l[1]) > l[0] * dif_white_line) {
    for (std::size_t k = 2; k < l.size(); ++k) {
      if (std::fabs(l[k] - l[k - 1]) <= kWidthTolerance) {
        return ReferenceWidth{static_cast<int>(k - 1), l[k - 1]};
      }
    }
    return ReferenceWidth{1, l[1]};
  }
  return ReferenceWidth{0, l[0]};
}

std::optional<double> mean_width(const std::vector<double>& sorted_lengths, ReferenceWidth ref,
                                 double width_ratio) {
  if (ref.index_width < 0) throw std::invalid_argument("negative reference index");
  const double floor_length = ref.candidate * width_ratio;
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t k = static_cast<std::size_t>(ref.index_width); k < sorted_lengths.size(); ++k) {
    if (sorted_lengths[k] <= floor_length) break;
    sum += sorted_lengths[k];
    ++count;
  }
  if (count == 0) return std::nullopt;
  return sum / static_cast<double>(count);
}

std::optional<CrossingEnds> crossing_ends(const std::vector<WhiteRun>& runs, double threshold,
                                          const AxisSegment& seg) {
  const auto qualifies = [threshold](const WhiteRun& r) { return r.length > threshold; };
  const auto first = std::find_if(runs.begin(), runs.end(), qualifies);
  if (first == runs.end()) return std::nullopt;
  const auto last = std::find_if(runs.rbegin(), runs.rend(), qualifies);
  CrossingEnds ends;
  ends.left = cv::Point(first->start_x, axis_y(seg, first->start_x));
  ends.right = cv::Point(last->end_x, axis_y(seg, last->end_x));
  return ends;
}

int runs_longer_than(const std::vector<WhiteRun>& runs, double threshold) {
  return static_cast<int>(std::count_if(
      runs.begin(), runs.end(), [threshold](const WhiteRun& r) { return r.length > threshold; }));
}

double crosswalk_distance(const CrossingEnds& ends) { return distance(ends.left, ends.right); }

int stripe_count(double crosswalk_dist, double white_width) {
  const double stripe_period = 2.0 * white_width;
  // fmod is exact, so a zero remainder means the quotient is a whole number, not merely close.
  const double remainder = std::fmod(crosswalk_dist, stripe_period);
  const double whole = std::round((crosswalk_dist - remainder) / stripe_period);
  const std::int64_t count = truncate_toward_zero(whole) + (remainder == 0.0 ? 1 : 2);
  if (count < std::numeric_limits<int>::min() || count > std::numeric_limits<int>::max()) {
    throw std::domain_error("stripe count does not fit an int");
  }
  return static_cast<int>(count);
}

StripeCount count_stripes(const cv::Mat& closed_mask, const AxisSegment& seg,
                          const StripeParams& p) {
  StripeCount out;
  out.runs = scan_white_runs(closed_mask, seg);
  if (out.runs.size() < 2) {
    out.error = MeasureError::kFewRuns;
    return out;
  }
  const std::vector<std::size_t> order = longest_first(out.runs);
  std::vector<double> sorted_lengths;
  sorted_lengths.reserve(order.size());
  for (std::size_t i : order) sorted_lengths.push_back(out.runs[i].length);

  const ReferenceWidth ref = reference_width(sorted_lengths, p.dif_white_line);
  const std::optional<double> width = mean_width(sorted_lengths, ref, p.width_ratio);
  if (!width) {
    out.error = MeasureError::kUndefinedWidth;
    return out;
  }
  const double threshold = *width * p.standard_white_width;
  out.stripes_seen = runs_longer_than(out.runs, threshold);
  const std::optional<CrossingEnds> ends = crossing_ends(out.runs, threshold, seg);
  if (!ends) {
    out.error = MeasureError::kNoStripe;
    return out;
  }

  StripeMeasures& m = out.measures;
  m.x_min = std::min(seg.vec1.x, seg.vec2.x);
  m.x_max = std::max(seg.vec1.x, seg.vec2.x);
  m.index_width = ref.index_width;
  m.white_width = *width;
  m.left = ends->left;
  m.right = ends->right;
  m.crosswalk_dist = crosswalk_distance(*ends);
  m.counter = stripe_count(m.crosswalk_dist, m.white_width);
  // The midpoint is never negative, so truncation is its floor.
  m.y_coordinate =
      truncate_to_int(out.runs[order[static_cast<std::size_t>(ref.index_width)]].midpoint.y);
  return out;
}

void draw_ends(cv::Mat& bgr_image, cv::Point left, cv::Point right) {
  cv::circle(bgr_image, left, 15, cv::Scalar(255, 0, 0), cv::FILLED);
  cv::circle(bgr_image, right, 15, cv::Scalar(0, 0, 255), cv::FILLED);
}

}  // namespace cw::measure
