// A crossing photographed from the pavement at one of its ends, looking along it across the
// road. The road's own coordinates are those of every scene (X across the road, the bars side by
// side along it; Z along the road, the bars' length); the camera's ground is the road turned by
// a quarter turn and the view's own yaw, so that the camera looks along -X from the pavement on
// the road's +X side, and the shading, paint and wear of the carriageway view serve unchanged.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/generate/scene_draws.h"
#include "tools/generate/scene_model.h"

namespace cw::tools::scene_parts {

namespace {

// Where the bars lie along the road's Z: far enough from Z = 0 that the poles and signs placed
// along the kerbs, which keep to positive Z, stand on either side of the view.
constexpr double kPavementCrossingZ = 60.0;

// Bars whose middle, across their width, shows at least partly in the photo.
int bars_seen_at_middle(const Fit& fit) {
  const Camera& c = fit.cam;
  const Crossing& x = fit.xing;
  const double z_mid = (x.z_near + x.z_far) / 2.0;
  const double W = fit.used.width, H = fit.used.height;
  int seen = 0;
  for (int i = 0; i < x.bars; ++i) {
    bool any = false;
    const double left = x.x0 + i * x.period;
    for (int k = 0; k <= 8 && !any; ++k) {
      const double bx = left + x.bar * k / 8.0;
      if (!(c.depth(bx, z_mid) > 0.05)) continue;
      const cv::Point2d q = apply(fit.to_photo, c.project_road(bx, z_mid));
      any = q.x >= 0.0 && q.x < W && q.y >= 0.0 && q.y < H;
    }
    seen += any ? 1 : 0;
  }
  return seen;
}

}  // namespace

Fit fit_pavement_view(const SceneParams& params, double vp_shift) {
  Fit fit;
  fit.used = params;
  SceneParams& p = fit.used;
  p.kerbs = true;  // the camera stands on a pavement
  p.cars = 0;      // cars seen from the side are not drawn
  fit_canvas(fit);
  const double W = p.width, H = p.height;
  Crossing& x = fit.xing;
  x.z_near = kPavementCrossingZ;
  x.z_far = x.z_near + p.depth_m;
  fit.road_half = x.length / 2.0 + p.road_margin_m;
  const double kerb_w = World().kerb_w;
  const double f = (W / 2.0) / std::tan(p.hfov_deg * kPi / 360.0);

  for (int attempt = 0; attempt < 80; ++attempt) {
    Camera& c = fit.cam;
    c = Camera();
    c.f = f;
    c.h = p.camera_height_m;
    c.yh = p.horizon_row * H + fit.oy;
    c.cx = W / 2.0 + vp_shift * W + fit.ox;
    const double yaw = (90.0 + p.yaw_deg) * kPi / 180.0;
    c.yawed = true;
    c.yaw_cos = std::cos(yaw);
    c.yaw_sin = std::sin(yaw);
    // The camera's road position, and the lateral position and pivot that put it there: the
    // camera's ground point (xc, 0) turned about (0, pivot_z) lands on (cam_x, cam_z).
    const double cam_x = fit.road_half + kerb_w + p.kerb_distance_m;
    const double cam_z = (x.z_near + x.z_far) / 2.0 + p.offset * p.depth_m / 2.0;
    const double det = c.yaw_cos - 1.0;
    c.xc = (cam_x * (1.0 - c.yaw_cos) - c.yaw_sin * cam_z) / det;
    c.pivot_z = (c.yaw_cos * cam_z - c.yaw_sin * cam_x) / det;

    bool ahead = true;
    for (double cz : {x.z_near, x.z_far}) {
      for (double cxm : {x.x0, x.x0 + x.length}) ahead = ahead && c.depth(cxm, cz) > 0.4;
    }
    const double z_mid = (x.z_near + x.z_far) / 2.0;
    const cv::Point2d far_mid = apply(fit.to_photo, c.project_road(x.x0 + x.bar / 2.0, z_mid));
    const bool far_seen =
        far_mid.x > 0.03 * W && far_mid.x < 0.97 * W && far_mid.y > 0.02 * H && far_mid.y < 0.9 * H;
    const int wanted = std::max(std::min(3, x.bars), x.bars - 2);
    const bool enough = bars_seen_at_middle(fit) >= wanted;
    if (ahead && far_seen && enough) return fit;
    if (!ahead || !far_seen) {
      p.yaw_deg *= 0.8;
      p.offset *= 0.8;
    }
    if (!ahead || !enough) {
      // Look further down, then step back from the kerb, to bring the near bars into view.
      if (p.horizon_row > 0.0) {
        p.horizon_row = std::max(0.0, p.horizon_row - 0.03);
      } else {
        p.kerb_distance_m = std::min(5.0, p.kerb_distance_m + 0.25);
      }
    }
  }
  throw std::invalid_argument("the crossing does not fit a pavement view of this photo");
}

void dress_pavement_view(World& w, const Fit& fit, std::mt19937_64& rng) {
  const Crossing& x = w.xing;
  const double rh = fit.road_half;
  w.road_half = rh;
  w.two_lanes = 2.0 * rh >= 5.5;
  if (w.two_lanes) {
    w.tracks = {-rh / 2 - 0.8, -rh / 2 + 0.8, rh / 2 - 0.8, rh / 2 + 0.8};
  } else {
    w.tracks = {-0.8, 0.8};
  }
  w.edge_x = rh - uniform(rng, 0.2, 0.35);
  if (w.stop_line) {
    // Across one lane, or the whole road, before the crossing.
    const bool far_lane = chance(rng, 0.5);
    w.stop_x0 = w.two_lanes && !far_lane ? 0.1 : -rh + 0.3;
    w.stop_x1 = w.two_lanes && far_lane ? -0.1 : rh - 0.3;
  }
  w.manhole_x = uniform(rng, -rh + 0.8, rh - 0.8);
  w.repair_x0 = uniform(rng, -rh, 0.0);
  w.repair_x1 = w.repair_x0 + uniform(rng, 0.8, 3.0);
  w.repair_z0 = x.z_near + uniform(rng, -12.0, 8.0);
  w.repair_z1 = w.repair_z0 + uniform(rng, 1.0, 4.0);
  if (w.repair_z1 > x.z_near - 0.5 && w.repair_z0 < x.z_far + 0.5) w.repair = false;

  w.kerbs = true;
  const double kerb_out = rh + w.kerb_w;
  w.left.present = false;
  w.right.present = false;
  // The sun lights the far side's fronts, or not; the poles take the same light.
  w.front.present = chance(rng, 0.85);
  w.front.x = -(kerb_out + uniform(rng, 1.5, 4.5));
  w.front.segment = uniform(rng, 7, 16);
  w.front.phase = uniform(rng, 0, 16);
  w.front.light = chance(rng, 0.5) ? uniform(rng, 0.9, 1.05) : uniform(rng, 0.6, 0.8);
  w.front.seed = rng();
  w.left.light = w.right.light = w.front.light;

  // Poles along the far kerb only: one beside the camera would fill the photo.
  w.poles.clear();
  double z = x.z_near - uniform(rng, 25.0, 45.0);
  while (z < x.z_far + 45.0) {
    w.poles.push_back({-(kerb_out + 0.35), z});
    z += uniform(rng, 18.0, 30.0);
  }
  w.cars.clear();
  // The crossing's sign on the far pavement, beside the crossing.
  w.sign_x = -(kerb_out + 0.45);
  w.sign_z =
      (chance(rng, 0.5) ? x.z_near - uniform(rng, 0.4, 1.5) : x.z_far + uniform(rng, 0.4, 1.5));
}

}  // namespace cw::tools::scene_parts
