#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "tools/generate/scene_model.h"

namespace cw::tools::scene_parts {

namespace {

// Value above which `fraction` of the total weight lies (weights of equal values stay
// together). Returns +infinity when nothing is to be taken.
double upper_quantile(std::vector<std::pair<double, double>> v, double fraction) {
  if (fraction <= 0.0 || v.empty()) return std::numeric_limits<double>::infinity();
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  double total = 0.0;
  for (const auto& e : v) total += e.second;
  const double want = fraction * total;
  double acc = 0.0;
  for (const auto& e : v) {
    acc += e.second;
    if (acc >= want) return e.first;
  }
  return v.back().first;
}

// Lower-bias of the wear noise: wheels wear the paint in their tracks.
double track_bias(const World& w, double x) {
  double b = 0.0;
  for (double t : w.tracks) {
    const double d = (x - t) / 0.35;
    b += std::exp(-0.5 * d * d);
  }
  return b;
}

}  // namespace

PaintField paint_field(const World& w, double worn_target) {
  const Camera& c = w.cam;
  const Crossing& x = w.xing;
  const cv::Point2d nl = c.project(x.x0, x.z_near), nr = c.project(x.x0 + x.length, x.z_near);
  const cv::Point2d fl = c.project(x.x0, x.z_far);
  double left = std::min(nl.x, fl.x), right = std::max(nr.x, nl.x), top = fl.y, bottom = nl.y;
  if (c.yawed) {
    // The turned crossing's corners in any order.
    left = right = c.project_road(x.x0, x.z_near).x;
    top = bottom = c.project_road(x.x0, x.z_near).y;
    for (const double zc : {x.z_near, x.z_far}) {
      for (const double xc : {x.x0, x.x0 + x.length}) {
        const cv::Point2d q = c.project_road(xc, zc);
        left = std::min(left, q.x);
        right = std::max(right, q.x);
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
      }
    }
  }
  const int x0 = std::max(0, cw::truncate_to_int(std::floor(left)) - 3);
  const int x1 = std::min(w.canvas_w, cw::truncate_to_int(std::ceil(right)) + 4);
  const int y0 = std::max(0, cw::truncate_to_int(std::floor(top)) - 3);
  const int y1 = std::min(w.canvas_h, cw::truncate_to_int(std::ceil(bottom)) + 4);

  PaintField pf;
  pf.rect = cv::Rect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
  pf.cover = cv::Mat::zeros(pf.rect.size(), CV_64F);
  pf.remain = cv::Mat::ones(pf.rect.size(), CV_64F);
  cv::Mat scratch(pf.rect.size(), CV_64F, cv::Scalar(0));
  cv::Mat dirt(pf.rect.size(), CV_64F, cv::Scalar(0));
  cv::Mat patch(pf.rect.size(), CV_64F, cv::Scalar(0));

  const std::uint64_t s_scratch = w.noise(20), s_scratch2 = w.noise(21), s_dirt = w.noise(22);
  const std::uint64_t s_patch = w.noise(23);
  std::vector<std::pair<double, double>> sv, dv;
  for (int r = 0; r < pf.rect.height; ++r) {
    const double v = pf.rect.y + r + 0.5;
    const double dyr = (v - c.yh) / c.f;
    if (dyr <= 0) continue;
    const double z = c.h / dyr;
    const double fz = z * z / (c.f * c.h);
    for (int k = 0; k < pf.rect.width; ++k) {
      const double u = pf.rect.x + k + 0.5;
      const cv::Point2d on_road = c.road_of(c.xc + (u - c.cx) / c.f * z, z);
      const double X = on_road.x, Z = on_road.y;
      const double fx = z / c.f;
      const double cov = x.coverage(X, Z, fx, fz);
      pf.cover.at<double>(r, k) = cov;
      if (cov <= 0.0 || worn_target <= 0.0) continue;
      const double tb = track_bias(w, X);
      // Scratches run along the driving direction, mostly in the wheel tracks.
      const double s1 = value_noise(X / 0.03, Z / 0.9, s_scratch);
      const double zs = Z * 0.98 + X * 0.2;  // a second family, slightly skewed
      const double s2 = value_noise(X / 0.025 - Z * 0.1, zs / 0.7, s_scratch2);
      const double s = std::max(s1, s2) + 0.12 * tb;
      scratch.at<double>(r, k) = s;
      sv.emplace_back(s, cov);
      const double d =
          value_noise(X / 0.06, Z / 0.06, s_dirt) + 0.3 * value_noise(X / 0.6, Z / 0.6, s_dirt + 1);
      dirt.at<double>(r, k) = d;
      dv.emplace_back(d, cov);
      // Patches: large-scale wear, worst in the wheel tracks and at the ends of the bars.
      const double edge = std::exp(-(Z - x.z_near) / 0.35) + 0.6 * std::exp(-(x.z_far - Z) / 0.35);
      patch.at<double>(r, k) =
          fbm(X / 0.45, Z / 0.6, s_patch, 4, fx / 0.45) - 0.22 * tb - 0.12 * edge;
    }
  }
  if (worn_target <= 0.0) return pf;

  // Scratches and dirt take about a fifth of the wear; erased patches take the rest.
  const double t_scratch = upper_quantile(sv, 0.12 * worn_target);
  const double t_dirt = upper_quantile(dv, 0.08 * worn_target);
  double total = 0.0, gone = 0.0;
  std::vector<std::pair<double, double>> pv;
  for (int r = 0; r < pf.rect.height; ++r) {
    for (int k = 0; k < pf.rect.width; ++k) {
      const double cov = pf.cover.at<double>(r, k);
      if (cov <= 0.0) continue;
      double keep = 1.0;
      keep *= 1.0 - smoothstep(t_scratch - 0.004, t_scratch + 0.004, scratch.at<double>(r, k));
      keep *= 1.0 - 0.95 * smoothstep(t_dirt - 0.01, t_dirt + 0.01, dirt.at<double>(r, k));
      pf.remain.at<double>(r, k) = keep;
      total += cov;
      gone += cov * (1.0 - keep);
      // Negated so that the lowest patch noise comes first.
      pv.emplace_back(-patch.at<double>(r, k), cov * keep);
    }
  }
  double still = 0.0;
  for (const auto& e : pv) still += e.second;
  const double want = worn_target * total - gone;
  if (want <= 0.0 || still <= 0.0) return pf;
  const double t_patch = -upper_quantile(pv, std::min(1.0, want / still));
  for (int r = 0; r < pf.rect.height; ++r) {
    for (int k = 0; k < pf.rect.width; ++k) {
      if (pf.cover.at<double>(r, k) <= 0.0) continue;
      const double keep = smoothstep(t_patch - 0.008, t_patch + 0.008, patch.at<double>(r, k));
      pf.remain.at<double>(r, k) *= keep;
    }
  }
  return pf;
}

double worn_share(const PaintField& pf) {
  double total = 0.0, kept = 0.0;
  for (int r = 0; r < pf.cover.rows; ++r) {
    for (int k = 0; k < pf.cover.cols; ++k) {
      const double cov = pf.cover.at<double>(r, k);
      total += cov;
      kept += cov * pf.remain.at<double>(r, k);
    }
  }
  if (total <= 0.0) return 0.0;
  return std::max(0.0, 1.0 - kept / total);
}

}  // namespace cw::tools::scene_parts
