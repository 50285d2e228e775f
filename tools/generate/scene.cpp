#include "tools/generate/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/numeric.h"
#include "tools/generate/scene_draws.h"
#include "tools/generate/scene_model.h"
#include "tools/generate/scene_shading.h"
#include "tools/generate/scene_sprites.h"

namespace cw::tools {
namespace {

using namespace scene_parts;

// ---------------------------------------------------------------------------------------------
// The full render of the upright canvas.

void render_canvas(const World& w, const PaintField& pf, cv::Mat& canvas) {
  const Camera& c = w.cam;
  canvas.create(w.canvas_h, w.canvas_w, CV_8UC3);
  cv::parallel_for_(cv::Range(0, w.canvas_h), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const double v = r + 0.5;
      const double dyr = (v - c.yh) / c.f;
      cv::Vec3b* out = canvas.ptr<cv::Vec3b>(r);
      for (int k = 0; k < w.canvas_w; ++k) {
        const double u = k + 0.5;
        const double dxr = (u - c.cx) / c.f;
        const double t_ground = dyr > 1e-7 ? std::min(c.h / dyr, 20000.0) : -1.0;
        Colour col;
        double dist = 0.0;
        bool done = false;
        for (const Facade* fa : {&w.left, &w.right}) {
          // Building fronts stand along the camera's own axis; a turned road has none.
          if (done || !fa->present || c.yawed) continue;
          const double rel = fa->x - c.xc;
          if (std::fabs(dxr) < 1e-9 || rel / dxr <= 0.3) continue;
          const double t = rel / dxr;
          if (t_ground > 0 && t >= t_ground) continue;
          const double y = c.h - dyr * t;
          const double dz = t * t / (c.f * std::fabs(rel));
          Colour fc;
          if (shade_facade(*fa, t, y, dz, t / c.f, &fc)) {
            col = fc;
            dist = t;
            done = true;
          }
        }
        if (!done && w.front.present) {
          // The building fronts a camera on the pavement faces: where the ray meets the plane
          // of road X = front.x, ahead of the camera and before it meets the ground.
          const double x_at_camera = c.yaw_cos * c.xc + c.yaw_sin * c.pivot_z;
          const double x_per_depth = c.yaw_cos * dxr - c.yaw_sin;
          if (std::fabs(x_per_depth) > 1e-9) {
            const double t = (w.front.x - x_at_camera) / x_per_depth;
            if (t > 0.3 && (t_ground <= 0 || t < t_ground)) {
              const double along =
                  c.pivot_z + c.yaw_sin * (c.xc + dxr * t) + c.yaw_cos * (t - c.pivot_z);
              const double y = c.h - dyr * t;
              Colour fc;
              if (shade_facade(w.front, along, y, t / c.f, t / c.f, &fc)) {
                col = fc;
                dist = t;
                done = true;
              }
            }
          }
        }
        if (!done && t_ground > 0) {
          const double z = t_ground;
          const double x = c.xc + dxr * z;
          double cov = 0.0, remain = 1.0;
          if (pf.rect.contains(cv::Point(k, r))) {
            cov = pf.cover.at<double>(r - pf.rect.y, k - pf.rect.x);
            remain = pf.remain.at<double>(r - pf.rect.y, k - pf.rect.x);
          }
          col = shade_ground(w, x, z, z / c.f, z * z / (c.f * c.h), cov, remain);
          dist = z;
          done = true;
          // Blend into the sky over the last pixel rows before the horizon.
          const double near_horizon = clamp01((v - c.yh) / 1.5);
          col = mix(shade_sky(w, u, c.yh - 0.5), col, near_horizon);
        }
        if (!done) {
          col = shade_sky(w, u, v);
        } else {
          col = mix(col, w.horizon, haze_of(w, dist));
        }
        out[k] = cv::Vec3b(cv::saturate_cast<std::uint8_t>(col[0]),
                           cv::saturate_cast<std::uint8_t>(col[1]),
                           cv::saturate_cast<std::uint8_t>(col[2]));
      }
    }
  });
  for (const Pole& p : w.poles) draw_pole(canvas, w, p);
  draw_wires(canvas, w);
  for (const Car& car : w.cars) draw_car(canvas, w, car);
  if (w.sign) draw_sign(canvas, w);
}

// Turns the canvas into the photo: roll, lens softness, exposure gradient, vignetting, sensor
// noise.
cv::Mat camera_pass(const cv::Mat& canvas, const Fit& fit, std::mt19937_64& rng) {
  const int W = fit.used.width, H = fit.used.height;
  cv::Mat photo;
  cv::warpAffine(canvas, photo, cv::Mat(fit.to_photo), cv::Size(W, H), cv::INTER_LINEAR,
                 cv::BORDER_REFLECT);
  const double sigma = uniform(rng, 0.45, 0.85) * std::sqrt(std::max(1.0, W / 1280.0));
  cv::GaussianBlur(photo, photo, cv::Size(0, 0), sigma);
  const double exposure = uniform(rng, 0.85, 1.12);
  const double gx = uniform(rng, -0.22, 0.22), gy = uniform(rng, -0.15, 0.15);
  const double vignette = uniform(rng, 0.1, 0.35);
  const double luma_noise = uniform(rng, 1.5, 4.0), chroma_noise = uniform(rng, 0.5, 1.5);
  const double blue_gain = uniform(rng, 0.96, 1.04);
  const double red_gain = uniform(rng, 0.96, 1.04);
  const Colour balance(blue_gain, 1.0, red_gain);
  const std::uint64_t seed = rng();
  cv::parallel_for_(cv::Range(0, H), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      cv::Vec3b* px = photo.ptr<cv::Vec3b>(r);
      const double ny = (r + 0.5) / H - 0.5;
      for (int k = 0; k < W; ++k) {
        const double nx = (k + 0.5) / W - 0.5;
        const double gain =
            exposure * (1.0 + gx * nx + gy * ny) * (1.0 - vignette * (nx * nx + ny * ny) * 1.6);
        const auto ur = static_cast<std::uint64_t>(r), uk = static_cast<std::uint64_t>(k);
        const auto gauss = [&](std::uint64_t salt) {
          double sum = 0.0;
          for (std::uint64_t i = 0; i < 4; ++i) sum += hash01(ur * 8 + i, uk, seed + salt);
          return (sum - 2.0) * 1.7320508075688772;
        };
        const double luma = gauss(1) * luma_noise;
        for (int ch = 0; ch < 3; ++ch) {
          const double value = px[k][ch] * gain * balance[ch] + luma + gauss(2 + ch) * chroma_noise;
          px[k][ch] = cv::saturate_cast<std::uint8_t>(value);
        }
      }
    }
  });
  return photo;
}

// The truth's geometry and where the crossing lies in the photo.
struct Placement {
  SceneTruth truth;
  cv::Point2d centre;
  cv::Rect box;
};

// The part of a convex polygon on the side of a line where keep(point) is at least 0, the
// line's crossings found where keep changes sign (one step of Sutherland and Hodgman's clip).
template <typename Keep>
std::vector<cv::Point2d> clip_polygon(const std::vector<cv::Point2d>& poly, Keep keep) {
  std::vector<cv::Point2d> out;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const cv::Point2d& a = poly[i];
    const cv::Point2d& b = poly[(i + 1) % poly.size()];
    const double ka = keep(a), kb = keep(b);
    if (ka >= 0.0) out.push_back(a);
    if ((ka >= 0.0) != (kb >= 0.0)) out.push_back(a + (b - a) * (ka / (ka - kb)));
  }
  return out;
}

// Photo pixels covered by the bar between road X = left and right over the crossing's whole
// length: the bar's outline on the ground, cut where it passes behind the camera, projected and
// cut to the photo.
double painted_area_in_photo(const Fit& fit, double left, double right) {
  const Camera& c = fit.cam;
  const Crossing& x = fit.xing;
  std::vector<cv::Point2d> ground;
  for (const cv::Point2d& road : {cv::Point2d(left, x.z_near), cv::Point2d(right, x.z_near),
                                  cv::Point2d(right, x.z_far), cv::Point2d(left, x.z_far)}) {
    ground.push_back(c.ground_of(road.x, road.y));
  }
  ground = clip_polygon(ground, [](const cv::Point2d& g) { return g.y - 0.05; });
  std::vector<cv::Point2d> photo;
  for (const cv::Point2d& g : ground) photo.push_back(apply(fit.to_photo, c.project(g.x, g.y)));
  const double width = fit.used.width, height = fit.used.height;
  photo = clip_polygon(photo, [](const cv::Point2d& q) { return q.x; });
  photo = clip_polygon(photo, [&](const cv::Point2d& q) { return width - q.x; });
  photo = clip_polygon(photo, [](const cv::Point2d& q) { return q.y; });
  photo = clip_polygon(photo, [&](const cv::Point2d& q) { return height - q.y; });
  double twice = 0.0;
  for (std::size_t i = 0; i < photo.size(); ++i) {
    const cv::Point2d& a = photo[i];
    const cv::Point2d& b = photo[(i + 1) % photo.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::fabs(twice) / 2.0;
}

Placement place(const Fit& fit) {
  Placement out;
  const Camera& c = fit.cam;
  const Crossing& x = fit.xing;
  const double v_near = c.yh + c.f * c.h / x.z_near;
  const double v_far = c.yh + c.f * c.h / x.z_far;
  const double v_mid = (v_near + v_far) / 2.0;
  out.truth.stripes = x.bars;
  double z_mid = c.f * c.h / (v_mid - c.yh);
  if (!c.yawed) {
    out.truth.stripe_width_px = x.bar * (v_mid - c.yh) / c.h;
    out.truth.band_height_px = v_near - v_far;
  } else {
    // The band's middle is no row: the middle bar's width along the crossing there, and the
    // distance of the near edge from the far edge at right angles to the crossing.
    z_mid = (x.z_near + x.z_far) / 2.0;
    const double bar_x = x.x0 + (x.bars / 2) * x.period;
    const cv::Point2d a = c.project_road(bar_x, z_mid), b = c.project_road(bar_x + x.bar, z_mid);
    out.truth.stripe_width_px = cv::norm(b - a);
    const cv::Point2d along = (b - a) / std::max(out.truth.stripe_width_px, 1e-9);
    const cv::Point2d across = c.project_road(0.0, x.z_near) - c.project_road(0.0, x.z_far);
    out.truth.band_height_px = std::fabs(across.x * along.y - across.y * along.x);
  }
  out.centre = apply(fit.to_photo, c.project_road(0.0, z_mid));
  const int width = fit.used.width, height = fit.used.height;
  for (int i = 0; i < x.bars; ++i) {
    const double left = x.x0 + i * x.period;
    bool inside = true;
    for (const double bx : {left, left + x.bar}) {
      const cv::Point2d q = apply(fit.to_photo, c.project_road(bx, z_mid));
      inside = inside && q.x >= 0.0 && q.x < width && q.y >= 0.0 && q.y < height;
    }
    out.truth.stripes_in_photo += inside ? 1 : 0;
    const bool partly = inside || painted_area_in_photo(fit, left, left + x.bar) > 0.5;
    out.truth.stripes_partly_in_photo += partly ? 1 : 0;
  }

  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  for (double z : {x.z_near, x.z_far}) {
    for (double xm : {x.x0, x.x0 + x.length}) {
      const cv::Point2d q = apply(fit.to_photo, c.project_road(xm, z));
      x0 = std::min(x0, q.x);
      y0 = std::min(y0, q.y);
      x1 = std::max(x1, q.x);
      y1 = std::max(y1, q.y);
    }
  }
  const int bx0 = cw::truncate_to_int(std::floor(x0)), by0 = cw::truncate_to_int(std::floor(y0));
  const int bx1 = cw::truncate_to_int(std::ceil(x1)), by1 = cw::truncate_to_int(std::ceil(y1));
  out.box = cv::Rect(bx0, by0, bx1 - bx0, by1 - by0) & cv::Rect(0, 0, width, height);
  return out;
}

// The bars' remaining paint in photo pixels: the canvas's paint share taken through the same roll
// and scale as the photo, at least half a pixel of paint counting as paint.
cv::Mat paint_truth(const PaintField& pf, const Fit& fit, cv::Size canvas_size) {
  cv::Mat share(canvas_size, CV_32F, cv::Scalar(0));
  if (!pf.rect.empty()) {
    cv::Mat kept;
    cv::multiply(pf.cover, pf.remain, kept);
    kept.convertTo(share(pf.rect), CV_32F);
  }
  cv::Mat photo;
  cv::warpAffine(share, photo, cv::Mat(fit.to_photo), cv::Size(fit.used.width, fit.used.height),
                 cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat mask;
  cv::compare(photo, 0.5, mask, cv::CMP_GE);
  return mask;
}

}  // namespace

const std::vector<cv::Size>& typical_photo_sizes() {
  static const std::vector<cv::Size> sizes = {{640, 480},  {800, 600},   {1024, 768}, {1280, 720},
                                              {1280, 960}, {1440, 1080}, {1920, 1080}};
  return sizes;
}

SceneParams random_params(std::mt19937_64& rng, int width, int height) {
  const int stripes = uniform_int(rng, 3, 12);
  const double worn = uniform(rng, 0.0, 0.5);
  return random_params(rng, width, height, stripes, worn);
}

SceneParams random_params(std::mt19937_64& rng, int width, int height, int stripes,
                          double worn_fraction) {
  SceneParams p;
  p.width = width;
  p.height = height;
  p.stripes = stripes;
  p.worn_fraction = worn_fraction;
  p.tilt_deg = uniform(rng, -6.0, 6.0);
  p.shadow = chance(rng, 0.4);
  p.bar_width_m = uniform(rng, 0.4, 0.5);
  p.gap_m = p.bar_width_m * uniform(rng, 1.0, 1.2);
  p.depth_m = uniform(rng, 2.5, 4.0);
  // Few bars make a narrow road, seen from closer; many bars fill more of the width.
  const double n = std::min(std::max(p.stripes - 3, 0), 12);
  p.span = uniform(rng, 0.35 + 0.03 * n, 0.6 + 0.033 * n);
  p.near_edge_row = uniform(rng, 0.7, 0.9);
  p.offset = uniform(rng, -0.6, 0.6);
  p.camera_height_m = uniform(rng, 1.2, 1.6);
  p.hfov_deg = uniform(rng, 50.0, 75.0);
  p.lane_lines = chance(rng, 0.85);
  p.stop_line = chance(rng, 0.35);
  p.tyre_marks = chance(rng, 0.7);
  p.kerbs = chance(rng, 0.85);
  p.cars = uniform_int(rng, 0, 3);
  p.sign = chance(rng, 0.6);
  if (p.cars == 0 && !p.sign) p.sign = true;  // something strongly coloured in every photo
  p.jpeg_quality = uniform_int(rng, 75, 95);
  return p;
}

SceneParams random_params(std::mt19937_64& rng) {
  const auto& sizes = typical_photo_sizes();
  const cv::Size s =
      sizes[static_cast<std::size_t>(uniform_int(rng, 0, static_cast<int>(sizes.size()) - 1))];
  return random_params(rng, s.width, s.height);
}

SceneFrame frame_scene(const SceneParams& params, std::uint64_t seed) {
  check_params(params);
  // The same first draw as render_scene, so that the fit is the same.
  std::mt19937_64 rng(seed);
  const double vp_shift = uniform(rng, -0.03, 0.03);
  const Fit fit = fit_geometry(params, vp_shift);
  return SceneFrame{fit.used, place(fit).truth};
}

Scene render_scene(const SceneParams& params, std::uint64_t seed) {
  check_params(params);
  std::mt19937_64 rng(seed);
  const double vp_shift = uniform(rng, -0.03, 0.03);
  const Fit fit = fit_geometry(params, vp_shift);
  World world = build_world(fit, rng);
  if (fit.used.pavement) {
    // From an engine of its own, so that the scene's engine draws what it always drew.
    std::mt19937_64 pavement_rng(mix64(world.seed ^ 0x9b05688c2b3e6c1fULL));
    dress_pavement_view(world, fit, pavement_rng);
  }
  PaintField pf = paint_field(world, fit.used.worn_fraction);
  if (!params.crossing) {
    pf.cover.setTo(0.0);
    world.stop_line = false;
    world.line_stop_near = std::numeric_limits<double>::infinity();
  }

  cv::Mat canvas;
  render_canvas(world, pf, canvas);

  Scene scene;
  scene.params = fit.used;
  scene.bgr = camera_pass(canvas, fit, rng);
  scene.paint = paint_truth(pf, fit, canvas.size());

  const Placement placed = place(fit);
  scene.truth = placed.truth;
  if (!params.crossing) {
    scene.truth.stripes = 0;
    scene.truth.stripes_in_photo = 0;
    scene.truth.stripes_partly_in_photo = 0;
  }
  scene.truth.worn_fraction = worn_share(pf);
  scene.crossing_centre = placed.centre;
  scene.crossing_box = placed.box;
  return scene;
}

}  // namespace cw::tools
