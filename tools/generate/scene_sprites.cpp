#include "tools/generate/scene_sprites.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "tools/generate/scene_shading.h"

namespace cw::tools::scene_parts {

namespace {

struct Sprite {
  cv::Mat& canvas;
  double u0, v0, s;  // canvas position of the object's ground point; pixels per metre

  cv::Point px(double x, double y) const {
    // Sixteenths of a pixel for the sub-pixel drawing functions.
    return {cw::truncate_to_int(std::floor((u0 + x * s) * 16.0 + 0.5)),
            cw::truncate_to_int(std::floor((v0 - y * s) * 16.0 + 0.5))};
  }
  void poly(std::initializer_list<std::pair<double, double>> pts, const Colour& c) const {
    std::vector<cv::Point> p;
    for (const auto& q : pts) p.push_back(px(q.first, q.second));
    cv::fillConvexPoly(canvas, p, cv::Scalar(c[0], c[1], c[2]), cv::LINE_AA, 4);
  }
  void rect(double x0, double y0, double x1, double y1, const Colour& c) const {
    poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c);
  }
  void disc(double x, double y, double r, const Colour& c) const {
    const cv::Point centre = px(x, y);
    const int radius = std::max(1, cw::truncate_to_int(r * s * 16.0));
    cv::circle(canvas, centre, radius, cv::Scalar(c[0], c[1], c[2]), cv::FILLED, cv::LINE_AA, 4);
  }
};

// Darkens a convex region, for the shadow under a car.
void darken(cv::Mat& canvas, const std::vector<cv::Point>& pts16, double factor) {
  cv::Rect box = cv::boundingRect(pts16);
  box = cv::Rect(box.x / 16 - 2, box.y / 16 - 2, box.width / 16 + 5, box.height / 16 + 5) &
        cv::Rect(0, 0, canvas.cols, canvas.rows);
  if (box.empty()) return;
  cv::Mat mask = cv::Mat::zeros(box.size(), CV_8U);
  std::vector<cv::Point> local;
  for (const auto& p : pts16) local.emplace_back(p.x - box.x * 16, p.y - box.y * 16);
  cv::fillConvexPoly(mask, local, cv::Scalar(255), cv::LINE_AA, 4);
  cv::Mat roi = canvas(box);
  for (int r = 0; r < roi.rows; ++r) {
    for (int k = 0; k < roi.cols; ++k) {
      const double m = mask.at<std::uint8_t>(r, k) / 255.0;
      if (m <= 0) continue;
      cv::Vec3b& px = roi.at<cv::Vec3b>(r, k);
      for (int ch = 0; ch < 3; ++ch) {
        px[ch] = cv::saturate_cast<std::uint8_t>(px[ch] * (1.0 - m * (1.0 - factor)));
      }
    }
  }
}

}  // namespace

void draw_car(cv::Mat& canvas, const World& w, const Car& car) {
  const Camera& c = w.cam;
  if (!(c.depth(car.x, car.z) > 0.5)) return;  // behind a turned camera
  const cv::Point2d g = c.project_road(car.x, car.z);
  const double s = c.f / c.depth(car.x, car.z);
  if (s * 1.8 < 2.0) return;  // too far to see
  const Sprite sp{canvas, g.x, g.y, s};
  const double hz = haze_of(w, car.z) * 0.8;
  const auto fog = [&](const Colour& col) { return mix(col, w.horizon, hz); };
  std::vector<cv::Point> under;
  for (int i = 0; i < 12; ++i) {
    const double a = 2.0 * kPi * i / 12.0;
    under.push_back(sp.px(1.05 * std::cos(a), 0.05 * std::sin(a)));
  }
  darken(canvas, under, 0.45);
  const double t = car.tall;
  const Colour tyre(28, 28, 30);
  sp.rect(-0.86, 0.0, -0.58, 0.58, fog(tyre));
  sp.rect(0.58, 0.0, 0.86, 0.58, fog(tyre));
  sp.poly({{-0.9, 0.22},
           {0.9, 0.22},
           {0.9, 0.95 * t},
           {0.84, 1.0 * t},
           {-0.84, 1.0 * t},
           {-0.9, 0.95 * t}},
          fog(car.body));
  sp.rect(-0.9, 0.2, 0.9, 0.4, fog(Colour(45, 45, 48)));
  sp.poly({{-0.76, 1.0 * t}, {0.76, 1.0 * t}, {0.62, 1.45 * t}, {-0.62, 1.45 * t}},
          fog(car.body * 0.92));
  sp.poly({{-0.67, 1.04 * t}, {0.67, 1.04 * t}, {0.55, 1.4 * t}, {-0.55, 1.4 * t}},
          fog(Colour(62, 55, 50)));
  const Colour lamp = car.front ? Colour(225, 235, 240) : Colour(30, 30, 215);
  sp.rect(-0.86, 0.7 * t, -0.6, 0.88 * t, fog(lamp));
  sp.rect(0.6, 0.7 * t, 0.86, 0.88 * t, fog(lamp));
  sp.rect(-0.17, 0.45, 0.17, 0.62, fog(Colour(225, 232, 230)));
  sp.rect(-0.12, 0.5, 0.12, 0.54, fog(Colour(50, 110, 40)));
}

void draw_pole(cv::Mat& canvas, const World& w, const Pole& pole) {
  if (pole.z < 1.5) return;
  const Camera& c = w.cam;
  if (!(c.depth(pole.x, pole.z) > 0.5)) return;
  const cv::Point2d g = c.project_road(pole.x, pole.z);
  const double s = c.f / c.depth(pole.x, pole.z);
  const Sprite sp{canvas, g.x, g.y, s};
  const Colour col = mix(Colour(150, 152, 150) * (pole.x < 0 ? w.left.light : w.right.light),
                         w.horizon, haze_of(w, pole.z));
  sp.poly({{-0.17, 0.0}, {0.17, 0.0}, {0.12, 9.0}, {-0.12, 9.0}}, col);
  sp.rect(-0.7, 8.2, 0.7, 8.35, col * 0.8);
}

void draw_wires(cv::Mat& canvas, const World& w) {
  const Camera& c = w.cam;
  for (double side : {-1.0, 1.0}) {
    std::vector<cv::Point2d> tops;
    for (const Pole& p : w.poles) {
      if (p.x * side > 0 && p.z > 1.5 && c.depth(p.x, p.z) > 1.5) tops.push_back({p.x, p.z});
    }
    for (std::size_t i = 1; i < tops.size(); ++i) {
      for (double dy : {0.0, -0.5}) {
        std::vector<cv::Point> pts;
        for (int k = 0; k <= 16; ++k) {
          const double a = k / 16.0;
          const double z = tops[i - 1].y + (tops[i].y - tops[i - 1].y) * a;
          const double sag = 0.6 * 4.0 * a * (1.0 - a);
          const double y = 8.3 + dy - sag;
          const cv::Point2d g = c.ground_of(tops[i - 1].x, z);
          const double u = c.cx + c.f * (g.x - c.xc) / g.y;
          const double v = c.yh + c.f * (c.h - y) / g.y;
          pts.emplace_back(cw::truncate_to_int(std::floor(u * 16.0 + 0.5)),
                           cw::truncate_to_int(std::floor(v * 16.0 + 0.5)));
        }
        cv::polylines(canvas, pts, false, cv::Scalar(55, 55, 55), 1, cv::LINE_AA, 4);
      }
    }
  }
}

void draw_sign(cv::Mat& canvas, const World& w) {
  const Camera& c = w.cam;
  if (!(c.depth(w.sign_x, w.sign_z) > 0.5)) return;
  const cv::Point2d g = c.project_road(w.sign_x, w.sign_z);
  const double s = c.f / c.depth(w.sign_x, w.sign_z);
  const Sprite sp{canvas, g.x, g.y, s};
  sp.rect(-0.04, 0.0, 0.04, 3.2, Colour(165, 165, 160));
  const Colour blue(175, 85, 5), white(238, 240, 240);
  sp.rect(-0.33, 2.45, 0.33, 3.11, white);
  sp.rect(-0.3, 2.48, 0.3, 3.08, blue);
  sp.poly({{-0.26, 2.53}, {0.26, 2.53}, {0.0, 3.0}}, white);
  const Colour ink(30, 30, 30);
  sp.disc(0.0, 2.86, 0.035, ink);
  sp.poly({{-0.03, 2.82}, {0.03, 2.82}, {0.05, 2.68}, {-0.01, 2.68}}, ink);
  sp.poly({{-0.01, 2.69}, {0.03, 2.69}, {-0.06, 2.57}, {-0.1, 2.58}}, ink);
  sp.poly({{0.0, 2.69}, {0.04, 2.69}, {0.1, 2.57}, {0.06, 2.56}}, ink);
}

}  // namespace cw::tools::scene_parts
