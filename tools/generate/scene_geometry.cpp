#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "common/numeric.h"
#include "tools/generate/scene_model.h"

namespace cw::tools::scene_parts {

void check_params(const SceneParams& p) {
  const auto fail = [](const char* what) { throw std::invalid_argument(what); };
  if (p.width < 32 || p.width > 12000 || p.height < 32 || p.height > 12000) {
    fail("scene size must be 32 to 12000 pixels in each direction");
  }
  if (p.stripes < 1 || p.stripes > 40) fail("stripes must be 1 to 40");
  if (!(p.worn_fraction >= 0.0 && p.worn_fraction <= 0.9)) fail("worn_fraction must be 0 to 0.9");
  if (!(std::fabs(p.tilt_deg) <= 30.0)) fail("tilt_deg must be -30 to 30");
  if (!(p.bar_width_m >= 0.1 && p.bar_width_m <= 2.0)) fail("bar_width_m must be 0.1 to 2");
  if (!(p.gap_m >= 0.1 && p.gap_m <= 3.0)) fail("gap_m must be 0.1 to 3");
  if (!(p.depth_m >= 0.5 && p.depth_m <= 10.0)) fail("depth_m must be 0.5 to 10");
  if (!(p.span >= 0.05 && p.span <= 0.95)) fail("span must be 0.05 to 0.95");
  if (!(p.near_edge_row >= 0.3 && p.near_edge_row <= 0.97))
    fail("near_edge_row must be 0.3 to 0.97");
  if (!(p.offset >= -1.0 && p.offset <= 1.0)) fail("offset must be -1 to 1");
  if (!(p.camera_height_m >= 0.3 && p.camera_height_m <= 20.0))
    fail("camera_height_m must be 0.3 to 20");
  if (!(p.hfov_deg >= 20.0 && p.hfov_deg <= 120.0)) fail("hfov_deg must be 20 to 120");
  if (p.cars < 0 || p.cars > 8) fail("cars must be 0 to 8");
  if (p.jpeg_quality < 1 || p.jpeg_quality > 100) fail("jpeg_quality must be 1 to 100");
  if (!(std::fabs(p.yaw_deg) <= 45.0)) fail("yaw_deg must be -45 to 45");
  if (p.cut_side < -1 || p.cut_side > 1) fail("cut_side must be -1, 0 or 1");
  if (!(p.cut_periods >= 0.0 && p.cut_periods <= 4.0)) fail("cut_periods must be 0 to 4");
  if (!(p.kerb_distance_m >= 0.1 && p.kerb_distance_m <= 5.0))
    fail("kerb_distance_m must be 0.1 to 5");
  if (!(p.road_margin_m >= 0.1 && p.road_margin_m <= 3.0)) fail("road_margin_m must be 0.1 to 3");
  if (!(p.horizon_row >= 0.0 && p.horizon_row <= 0.6)) fail("horizon_row must be 0 to 0.6");
}

// Places camera and crossing so that the crossing's near edge covers `span` of the width at
// `near_edge_row`, the horizon stays in the picture, and the tilted crossing stays inside the
// photo (shrinking the span if it would not).
void fit_canvas(Fit& fit) {
  const SceneParams& p = fit.used;
  const double W = p.width, H = p.height;
  const double tilt = p.tilt_deg * kPi / 180.0;
  const double ct = std::fabs(std::cos(tilt)), st = std::fabs(std::sin(tilt));
  fit.ox = std::ceil(std::max(0.0, (W * ct + H * st - W) / 2.0)) + 2.0;
  fit.oy = std::ceil(std::max(0.0, (W * st + H * ct - H) / 2.0)) + 2.0;
  fit.canvas_w = cw::truncate_to_int(W + 2.0 * fit.ox);
  fit.canvas_h = cw::truncate_to_int(H + 2.0 * fit.oy);

  const cv::Point2f canvas_centre(static_cast<float>(fit.ox + W / 2.0),
                                  static_cast<float>(fit.oy + H / 2.0));
  cv::Mat rot = cv::getRotationMatrix2D(canvas_centre, p.tilt_deg, 1.0);
  rot.at<double>(0, 2) -= fit.ox;
  rot.at<double>(1, 2) -= fit.oy;
  fit.to_photo = cv::Matx23d(rot.ptr<double>());

  Crossing& x = fit.xing;
  x.bars = p.stripes;
  x.bar = p.bar_width_m;
  x.gap = p.gap_m;
  x.period = x.bar + x.gap;
  x.length = x.bars * x.bar + (x.bars - 1) * x.gap;
  x.x0 = -x.length / 2.0;
}

Fit fit_geometry(const SceneParams& params, double vp_shift) {
  if (params.pavement) return fit_pavement_view(params, vp_shift);
  Fit fit;
  fit.used = params;
  SceneParams& p = fit.used;
  const double W = p.width, H = p.height;
  fit_canvas(fit);
  Crossing& x = fit.xing;

  const double f = (W / 2.0) / std::tan(p.hfov_deg * kPi / 360.0);
  for (int attempt = 0; attempt < 60; ++attempt) {
    const double p_near = p.span * W / x.length;  // pixels per metre at the near edge
    const double v_near = p.near_edge_row * H;
    // Keep the horizon between 6 % and 55 % of the height by moving the camera up or down.
    double cam_h = p.camera_height_m;
    double yh = v_near - p_near * cam_h;
    if (yh < 0.06 * H) cam_h = (v_near - 0.06 * H) / p_near;
    if (yh > 0.55 * H && v_near > 0.55 * H) cam_h = (v_near - 0.55 * H) / p_near;
    p.camera_height_m = cam_h;
    yh = v_near - p_near * cam_h;

    Camera& c = fit.cam;
    c.f = f;
    c.h = cam_h;
    c.yh = yh + fit.oy;
    c.cx = W / 2.0 + vp_shift * W + fit.ox;
    x.z_near = f / p_near;
    x.z_far = x.z_near + p.depth_m;
    const double room = (1.0 - p.span) * W / 2.0 * 0.9;
    const double u_centre = W / 2.0 + p.offset * room + fit.ox;
    c.xc = -(u_centre - c.cx) / p_near;
    if (p.yaw_deg != 0.0) {
      c.yawed = true;
      c.yaw_cos = std::cos(p.yaw_deg * kPi / 180.0);
      c.yaw_sin = std::sin(p.yaw_deg * kPi / 180.0);
      c.pivot_z = (x.z_near + x.z_far) / 2.0;
    }

    bool inside = true;
    for (double cz : {x.z_near, x.z_far}) {
      for (double cxm : {x.x0, x.x0 + x.length}) {
        // A turned road may bring a corner close to the camera, or behind it.
        if (c.yawed && c.depth(cxm, cz) < 1.0) inside = false;
        const cv::Point2d q = apply(fit.to_photo, c.project_road(cxm, cz));
        if (q.x < 0.01 * W || q.x > 0.99 * W || q.y < 0.02 * H || q.y > 0.985 * H) {
          inside = false;
        }
      }
    }
    if (inside) {
      if (p.cut_side != 0) {
        // Slide the camera sideways until the crossing's end on that side lies the wanted
        // number of bar periods beyond the photo's edge at the band's middle row (where the
        // truth's stripes in the photo are counted): at the depth halfway in image rows
        // between the near and the far edge.
        const double z_mid = 2.0 / (1.0 / x.z_near + 1.0 / x.z_far);
        const double per_metre = f / z_mid;
        const double end_x = p.cut_side < 0 ? x.x0 : x.x0 + x.length;
        const double u_end = c.project_road(end_x, z_mid).x;
        const double beyond = p.cut_periods * x.period * per_metre;
        const double target = p.cut_side < 0 ? fit.ox - beyond : fit.ox + W + beyond;
        c.xc += (u_end - target) / per_metre;
      }
      return fit;
    }
    p.span *= 0.95;
    if (p.near_edge_row > 0.8) p.near_edge_row = std::max(0.8, p.near_edge_row - 0.02);
    if (p.near_edge_row < 0.6) p.near_edge_row = std::min(0.6, p.near_edge_row + 0.02);
  }
  throw std::invalid_argument("the crossing does not fit the photo at this tilt; lower the tilt");
}

}  // namespace cw::tools::scene_parts
