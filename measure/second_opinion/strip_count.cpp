#include "measure/second_opinion/strip_count.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/numeric.h"
#include "measure/second_opinion/paint_contrast.h"

namespace cw::measure {
namespace {

StripCount none(std::string reason) {
  StripCount out;
  out.reason = std::move(reason);
  return out;
}

// The direction of the photo's strongest edges, in radians from 0 to pi: the gradient across
// its bars. None where no edge is strong enough.
std::optional<double> edge_direction(const cv::Mat& lum, const StripCountRules& rules) {
  cv::Mat blurred;
  cv::GaussianBlur(lum, blurred, cv::Size(5, 5), 1.2, 1.2);
  cv::Mat gx;
  cv::Mat gy;
  cv::Sobel(blurred, gx, CV_32F, 1, 0, 3);
  cv::Sobel(blurred, gy, CV_32F, 0, 1, 3);
  // Edge strength by degree, summed in row order so that the result never depends on threads.
  std::array<double, 180> by_degree{};
  for (int y = 0; y < lum.rows; ++y) {
    const float* a = gx.ptr<float>(y);
    const float* b = gy.ptr<float>(y);
    for (int x = 0; x < lum.cols; ++x) {
      const double m = std::hypot(static_cast<double>(a[x]), static_cast<double>(b[x]));
      if (!(m >= rules.min_edge)) continue;
      double angle = std::atan2(static_cast<double>(b[x]), static_cast<double>(a[x]));
      if (angle < 0.0) angle += kPi;
      const int degree = std::clamp(static_cast<int>(angle / kPi * 180.0), 0, 179);
      by_degree[static_cast<std::size_t>(degree)] += m;
    }
  }
  int best = -1;
  double best_sum = 0.0;
  for (int d = 0; d < 180; ++d) {
    double sum = 0.0;
    for (int k = -3; k <= 3; ++k) sum += by_degree[static_cast<std::size_t>((d + k + 180) % 180)];
    if (sum > best_sum) {
      best_sum = sum;
      best = d;
    }
  }
  if (best < 0) return std::nullopt;
  return (best + 0.5) * kPi / 180.0;
}

// The working luminance turned by `degrees` about its middle into a frame that holds all of it,
// and where that frame shows the photo.
struct Turned {
  cv::Mat lum;
  cv::Mat inside;  // 255 where a pixel of the photo lies, else 0
};

Turned turned(const cv::Mat& lum, double degrees) {
  const cv::Point2f middle(static_cast<float>(lum.cols) / 2.0f,
                           static_cast<float>(lum.rows) / 2.0f);
  cv::Mat turn = cv::getRotationMatrix2D(middle, degrees, 1.0);
  const cv::Rect2f frame =
      cv::RotatedRect(middle, cv::Size2f(lum.size()), static_cast<float>(degrees)).boundingRect2f();
  turn.at<double>(0, 2) += frame.width / 2.0 - middle.x;
  turn.at<double>(1, 2) += frame.height / 2.0 - middle.y;
  const cv::Size size(std::max(1, static_cast<int>(std::ceil(frame.width))),
                      std::max(1, static_cast<int>(std::ceil(frame.height))));
  Turned out;
  cv::warpAffine(lum, out.lum, turn, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  const cv::Mat all(lum.size(), CV_8UC1, cv::Scalar(255));
  cv::warpAffine(all, out.inside, turn, size, cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                 cv::Scalar(0));
  return out;
}

// The mean level of a strip across rows, over its longest stretch of rows that lies wholly in
// the photo: rows from .. from + level.size() - 1.
struct Profile {
  int from = 0;
  std::vector<double> level;
};

Profile strip_profile(const Turned& t, int x0, int width, double lean) {
  const int rows = t.lum.rows;
  std::vector<double> level(static_cast<std::size_t>(rows), -1.0);
  for (int y = 0; y < rows; ++y) {
    const double shift = lean * (y - 0.5 * rows);
    const int start = static_cast<int>(std::lround(x0 + shift));
    if (start < 0 || start + width > t.lum.cols) continue;
    const unsigned char* in = t.inside.ptr<unsigned char>(y);
    const unsigned char* l = t.lum.ptr<unsigned char>(y);
    int sum = 0;
    bool whole = true;
    for (int x = start; x < start + width; ++x) {
      if (in[x] == 0) {
        whole = false;
        break;
      }
      sum += l[x];
    }
    if (whole) level[static_cast<std::size_t>(y)] = static_cast<double>(sum) / width;
  }
  Profile best;
  for (int y = 0; y < rows;) {
    if (level[static_cast<std::size_t>(y)] < 0.0) {
      ++y;
      continue;
    }
    int end = y;
    while (end < rows && level[static_cast<std::size_t>(end)] >= 0.0) ++end;
    if (end - y > static_cast<int>(best.level.size())) {
      best.from = y;
      best.level.assign(level.begin() + y, level.begin() + end);
    }
    y = end;
  }
  return best;
}

// A stretch of rows of a strip: from .. to - 1.
struct Span {
  double from = 0.0;
  double to = 0.0;
  double middle() const { return 0.5 * (from + to); }
  double width() const { return to - from; }
};

// The lowest or highest level within `half` rows of each row, by a running window.
std::vector<double> running_extreme(const std::vector<double>& p, int half, bool highest) {
  const int n = static_cast<int>(p.size());
  std::vector<double> out(p.size());
  std::deque<int> window;  // rows whose levels run monotonically, the extreme first
  const auto better = [highest](double a, double b) { return highest ? a >= b : a <= b; };
  int next = 0;
  for (int i = 0; i < n; ++i) {
    const int last = std::min(n - 1, i + half);
    for (; next <= last; ++next) {
      while (!window.empty() && better(p[static_cast<std::size_t>(next)],
                                       p[static_cast<std::size_t>(window.back())])) {
        window.pop_back();
      }
      window.push_back(next);
    }
    while (window.front() < i - half) window.pop_front();
    out[static_cast<std::size_t>(i)] = p[static_cast<std::size_t>(window.front())];
  }
  return out;
}

// The bright plateaus of a profile, pieces close together joined.
std::vector<Span> plateaus(const std::vector<double>& p, int half, const StripCountRules& rules) {
  const std::vector<double> low = running_extreme(p, half, false);
  const std::vector<double> high = running_extreme(p, half, true);
  std::vector<Span> raw;
  const int n = static_cast<int>(p.size());
  for (int i = 0; i < n;) {
    const auto on = [&](int k) {
      const std::size_t s = static_cast<std::size_t>(k);
      return high[s] - low[s] >= rules.min_contrast && p[s] > 0.5 * (low[s] + high[s]);
    };
    if (!on(i)) {
      ++i;
      continue;
    }
    int end = i;
    while (end < n && on(end)) ++end;
    raw.push_back({static_cast<double>(i), static_cast<double>(end)});
    i = end;
  }
  std::vector<Span> out;
  for (const Span& s : raw) {
    if (!out.empty() &&
        s.from - out.back().to <= rules.merge_share * 0.5 * (s.width() + out.back().width())) {
      out.back().to = s.to;
    } else {
      out.push_back(s);
    }
  }
  return out;
}

// The mean of the profile over rows from .. to - 1, cut to it (0 where nothing is left).
double mean_level(const std::vector<double>& p, double from, double to) {
  const int a = std::max(0, static_cast<int>(from));
  const int b = std::min(static_cast<int>(p.size()), static_cast<int>(to));
  double sum = 0.0;
  for (int i = a; i < b; ++i) sum += p[static_cast<std::size_t>(i)];
  return b > a ? sum / (b - a) : 0.0;
}

// How far the piece `cut` stands out from the road between it and `nearest`, as a share of
// how far `nearest` does.
double brightness_against(const std::vector<double>& p, const Span& nearest, const Span& cut) {
  const double road = mean_level(p, nearest.to, cut.from);
  return (mean_level(p, cut.from, cut.to) - road) /
         std::max(1.0, mean_level(p, nearest.from, nearest.to) - road);
}

// The bars of one strip, whose levels are `profile`: the longest run of plateaus that widen
// towards the camera (down the strip) in a crossing's rhythm, with a bar cut by the photo's
// edge past its nearest one where that is as bright as paint; 0 where the run is shorter than
// min_run, gives fewer than min_bars or does not widen as a view along a crossing does.
int strip_bars(const std::vector<double>& profile, const std::vector<Span>& spans,
               const StripCountRules& rules) {
  const double stretch_end = static_cast<double>(profile.size());
  std::size_t best_first = 0;
  std::size_t best_count = 0;
  for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
    std::size_t j = i + 1;
    for (; j < spans.size(); ++j) {
      const Span& a = spans[j - 1];
      const Span& b = spans[j];
      const double mean = 0.5 * (a.width() + b.width());
      const double gap = b.from - a.to;
      if (b.width() < rules.min_widening * a.width() ||
          b.width() > rules.max_widening * a.width() || gap < rules.min_gap * mean ||
          gap > rules.max_gap * mean) {
        break;
      }
      if (j >= i + 2) {
        const double before = a.middle() - spans[j - 2].middle();
        const double step = b.middle() - a.middle();
        if (step < rules.min_step_growth * before || step > rules.max_step_growth * before) break;
      }
    }
    if (j - i > best_count) {
      best_count = j - i;
      best_first = i;
    }
  }
  if (static_cast<int>(best_count) < std::max(2, rules.min_run)) return 0;
  const Span& farthest = spans[best_first];
  const std::size_t last = best_first + best_count - 1;
  const Span& nearest = spans[last];
  if (nearest.width() < rules.min_growth * farthest.width()) return 0;
  int count = static_cast<int>(best_count);
  if (last + 1 < spans.size()) {
    const Span& cut = spans[last + 1];
    const double gap = cut.from - nearest.to;
    const double gap_before = nearest.from - spans[last - 1].to;
    // The turned photo's edge blurs its last rows a little.
    if (cut.to >= stretch_end - 3.0 && gap >= rules.min_cut_gap * gap_before &&
        gap <= rules.max_cut_gap * gap_before &&
        brightness_against(profile, nearest, cut) >= rules.min_cut_brightness) {
      ++count;
    }
  }
  return count >= rules.min_bars ? count : 0;
}

}  // namespace

StripCount strip_count(const cv::Mat& photo_bgr, const StripCountRules& rules) {
  if (photo_bgr.empty() || photo_bgr.type() != CV_8UC3) {
    return none("the photo has no colour image");
  }
  if (std::min(photo_bgr.cols, photo_bgr.rows) < rules.min_side) {
    return none("the photo is too small to search");
  }
  PaintContrastRules size;
  size.working_side = rules.working_side;
  const cv::Mat lum = working_luminance(photo_bgr, size);
  if (std::min(lum.cols, lum.rows) < rules.min_side / 2) {
    return none("the photo is too narrow to search");
  }
  const std::optional<double> across = edge_direction(lum, rules);
  if (!across) return none("no edges in the photo");
  const double tilt = (*across - 0.5 * kPi) * 180.0 / kPi;
  if (std::abs(tilt) > rules.max_tilt_degrees) return none("the bars do not lie across the view");
  const Turned t = turned(lum, tilt);
  // Strips and windows keep their size on a photo smaller than the working size: its bars are
  // no thinner for it.
  const int side = std::max(1, rules.working_side);
  const int width = std::max(4, side / std::max(1, rules.strip_share));
  const int half = std::max(8, side / std::max(1, rules.window_share));
  const int steps = std::max(0, rules.lean_steps);
  std::map<int, int> strips;  // bars -> strips that give them
  for (int k = -steps; k <= steps; ++k) {
    const double lean = steps > 0 ? rules.max_lean * k / steps : 0.0;
    for (int x0 = 0; x0 + width <= t.lum.cols; x0 += std::max(1, width / 2)) {
      const Profile p = strip_profile(t, x0, width, lean);
      if (p.level.size() < 20) continue;
      const std::vector<Span> spans = plateaus(p.level, half, rules);
      const int bars = strip_bars(p.level, spans, rules);
      if (bars > 0) ++strips[bars];
    }
  }
  int most = 0;
  for (const auto& [bars, given] : strips) most = std::max(most, given);
  for (auto it = strips.rbegin(); it != strips.rend(); ++it) {
    if (it->second >= rules.min_strips && it->second >= rules.min_share_of_most * most) {
      StripCount out;
      out.count = it->first;
      for (const auto& [bars, given] : strips) {
        if (bars > rules.min_bars && bars < it->first && given >= rules.min_strips &&
            given >= rules.min_share_also_given * most) {
          out.also_given.push_back(bars);
        }
      }
      return out;
    }
  }
  return none("no run of bars widening towards the camera on enough strips");
}

StripCount strip_count(const cv::Mat& photo_bgr) {
  return strip_count(photo_bgr, StripCountRules());
}

}  // namespace cw::measure
