#include "tools/generate/scene_shading.h"

#include <array>
#include <cmath>

namespace cw::tools::scene_parts {

namespace {

// Blister paving `across` metres from the kerb's back into the pavement: slabs of domes in a
// square grid, drawn over `under`; where the domes are finer than a pixel they blend into their
// mean.
Colour tactile_paving(const World& w, double across, double x, double z, double fx, double fz,
                      const Colour& under) {
  if (across < 0.0 || across > w.tactile_depth || z < w.tactile_z0 || z > w.tactile_z1) {
    return under;
  }
  const double pitch = w.tactile_pitch;
  const double dome = periodic_coverage(x, fx, pitch, 0.0, 0.45 * pitch) *
                      periodic_coverage(z, fz, pitch, 0.0, 0.45 * pitch);
  const double joint = std::max(periodic_coverage(x, fx, 0.3, 0.0, 0.008),
                                periodic_coverage(z, fz, 0.3, 0.0, 0.008));
  Colour col = mix(w.tactile_col * 0.88, w.tactile_col * 1.1, dome);
  col *= 1.0 - 0.4 * joint;
  return col;
}

// Coverage of the triangles of a give-way line: bases `teeth_base` wide on the line Z = teeth_z,
// apices teeth_height nearer the camera, teeth_gap apart.
double sharks_teeth(const World& w, double x, double z, double fx, double fz) {
  if (x < w.teeth_x0 || x > w.teeth_x1) return 0.0;
  const double t = (w.teeth_z - z) / w.teeth_height;  // 0 at the base, 1 at the apex
  if (t < 0.0 || t > 1.0) return 0.0;
  const double period = w.teeth_base + w.teeth_gap;
  const double local = x - w.teeth_x0 - std::floor((x - w.teeth_x0) / period) * period;
  const double half = 0.5 * w.teeth_base * (1.0 - t);
  const double off = std::fabs(local - 0.5 * w.teeth_base);
  const double across = clamp01((half - off) / std::max(fx, 1e-6) + 0.5);
  const double along =
      clamp01(std::min(w.teeth_z - z, z - (w.teeth_z - w.teeth_height)) / std::max(fz, 1e-6) + 0.5);
  return across * along;
}

// Pale tiles with darker joints, each tile a little different.
Colour paving_tile(const World& w, double x, double z, double fx, double fz) {
  const double s = w.tiles_size;
  const std::int64_t ix = floor_to_int(x / s), iz = floor_to_int(z / s);
  const double tone =
      hash01(static_cast<std::uint64_t>(ix), static_cast<std::uint64_t>(iz), w.noise(71));
  Colour col = w.tiles_col * (0.9 + 0.15 * tone);
  const double joint =
      std::max(periodic_coverage(x, fx, s, 0.0, 0.012), periodic_coverage(z, fz, s, 0.0, 0.012));
  return col * (1.0 - 0.5 * joint);
}

}  // namespace

Colour shade_sky(const World& w, double u, double v) {
  const Camera& c = w.cam;
  const double e = (c.yh - v) / c.f;  // tangent of the elevation
  const double az = (u - c.cx) / c.f;
  const double t = std::pow(clamp01(e / 0.7), 0.6);
  Colour col = mix(w.horizon, w.zenith, t);
  if (w.cloudiness > 0) {
    const double n = fbm(az * 2.5 / (e + 0.15), e * 9.0, w.noise(40), 5, 1.0 / (c.f * 0.05));
    const double cloud = smoothstep(1.0 - w.cloudiness * 0.6, 1.05 - w.cloudiness * 0.4, n);
    col = mix(col, Colour(238, 238, 240) * (0.92 + 0.08 * n), cloud * 0.9);
  }
  // Far trees and roofs at the end of the street.
  const double top = 0.012 + 0.05 * fbm(az * 6.0, 0.5, w.noise(41), 4, 6.0 / c.f);
  if (e >= 0 && e < top) {
    const double n = fbm(az * 60.0, e * 60.0, w.noise(42), 3, 60.0 / c.f);
    col = mix(w.far_col * (0.85 + 0.3 * n), w.horizon, 0.45);
  }
  return col;
}

// Facade colour at depth z and height y on a building front, or false where there is no
// building (an alley or above the roof).
bool shade_facade(const Facade& fa, double z, double y, double dz, double dy, Colour* out) {
  const double pos = z + fa.phase;
  const std::int64_t k = floor_to_int(pos / fa.segment);
  const double local = pos - static_cast<double>(k) * fa.segment;
  const auto ku = static_cast<std::uint64_t>(k);
  const double height = 4.0 + 16.0 * hash01(ku, 2, fa.seed) * hash01(ku, 3, fa.seed);
  if (y > height || y < 0.0) return false;
  if (hash01(ku, 1, fa.seed) < 0.12) {
    // A gap between buildings: a narrow alley in its own shade, up to a lower height.
    if (y > 0.6 * height) return false;
    *out = Colour(58, 58, 62) * fa.light * (0.8 + 0.4 * fbm(local, y, fa.seed + 11, 2, dz));
    return true;
  }
  static const std::array<Colour, 7> palette = {
      Colour(200, 205, 210), Colour(150, 165, 180), Colour(120, 124, 128), Colour(95, 108, 130),
      Colour(172, 172, 165), Colour(140, 150, 158), Colour(185, 192, 200)};
  const auto pi = static_cast<std::size_t>(hash01(ku, 4, fa.seed) * 7.0) % palette.size();
  Colour col = palette[pi] * fa.light;
  const double stain = fbm(local / 3.0, y / 3.0, fa.seed + 5, 3, dz / 3.0);
  col *= 0.88 + 0.24 * stain;
  // Windows on every floor above the ground floor; a shop front below.
  const double floor_h = 2.8 + 0.6 * hash01(ku, 6, fa.seed);
  const double win_period = 2.4 + 1.4 * hash01(ku, 7, fa.seed);
  const double win_w = win_period * (0.4 + 0.25 * hash01(ku, 8, fa.seed));
  double glass = 0.0;
  if (y > floor_h && y < height - 0.6) {
    glass = periodic_coverage(local, dz, win_period, 0.5, win_w) *
            periodic_coverage(y, dy, floor_h, 0.9, floor_h * 0.45);
  } else if (y <= floor_h) {
    glass = box_coverage(y, dy, 0.3, 2.3) * periodic_coverage(local, dz, 4.5, 0.4, 3.4) *
            (hash01(ku, 9, fa.seed) < 0.6 ? 1.0 : 0.0);
  }
  // Each pane reflects the sky a little differently.
  const std::int64_t pane = floor_to_int((local - 0.5) / win_period);
  const double sheen = hash01(static_cast<std::uint64_t>(pane), ku * 31 + 7, fa.seed);
  const Colour glass_col =
      Colour(62, 56, 52) + Colour(70, 55, 40) * (0.2 + 0.8 * sheen) * (y / 20.0);
  col = mix(col, glass_col, glass);
  // Cornice along the roof line.
  col *= 1.0 - 0.35 * box_coverage(y, dy, height - 0.35, height);
  *out = col;
  return true;
}

// Ground colour at road position (x, z); fx, fz: size of the pixel on the road in metres.
Colour shade_ground(const World& w, double ground_x, double ground_z, double fx, double fz,
                    double paint_cov, double paint_remain) {
  const cv::Point2d on_road = w.cam.road_of(ground_x, ground_z);
  const double x = on_road.x, z = on_road.y;
  const double foot = std::sqrt(fx * fz);
  const double ax = std::fabs(x);
  Colour col;
  bool road = true;
  if (ax >= w.road_half) {
    road = false;
    if (w.kerbs) {
      if (ax < w.road_half + w.kerb_w) {
        const double joint = periodic_coverage(z, fz, 0.6, 0.0, 0.012);
        col = w.kerb_col * (0.95 + 0.1 * fbm(x / 0.05, z / 0.05, w.noise(1), 2, foot / 0.05));
        col *= 1.0 - 0.45 * joint;
        col *= 1.0 - 0.4 * box_coverage(ax, fx, w.road_half, w.road_half + 0.04);  // kerb face
      } else {
        const double tx = x / w.tile, tz = z / w.tile;
        const std::int64_t ix = floor_to_int(tx), iz = floor_to_int(tz);
        const double tone =
            hash01(static_cast<std::uint64_t>(ix), static_cast<std::uint64_t>(iz), w.noise(2));
        col = w.walk_col * (0.9 + 0.16 * tone);
        col *= 0.93 + 0.14 * fbm(x / 0.04, z / 0.04, w.noise(3), 2, foot / 0.04);
        const double jx = periodic_coverage(x, fx, w.tile, 0.0, 0.01);
        const double jz = periodic_coverage(z, fz, w.tile, 0.0, 0.01);
        col *= 1.0 - 0.35 * std::max(jx, jz);
        if (w.tactile) col = tactile_paving(w, ax - w.road_half - w.kerb_w, x, z, fx, fz, col);
      }
    } else if (ax < w.road_half + 0.6) {
      col = Colour(105, 115, 120) *
            (0.85 + 0.3 * fbm(x / 0.05, z / 0.05, w.noise(4), 3, foot / 0.05));
    } else {
      const double n = fbm(x / 0.3, z / 0.3, w.noise(5), 5, foot / 0.3);
      col = w.verge_col * (0.7 + 0.6 * n);
    }
  }
  if (road) {
    const double grain = fbm(x / 0.02, z / 0.02, w.noise(6), 2, foot / 0.02);
    const double mid = fbm(x / 0.2, z / 0.2, w.noise(7), 2, foot / 0.2);
    const double big = fbm(x / 2.5, z / 2.5, w.noise(8), 3, foot / 2.5);
    col = w.asphalt * (1.0 + 0.28 * (grain - 0.5) + 0.12 * (mid - 0.5) + 0.25 * (big - 0.5) +
                       w.side_gradient * x);
    if (w.lane) {
      const double in = box_coverage(x, fx, w.lane_x0, w.lane_x1);
      if (in > 0.0) col = mix(col, w.lane_col * (0.9 + 0.2 * grain), in);
    }
    if (w.tiles) {
      const double in = box_coverage(z, fz, w.tiles_z0, w.tiles_z1);
      if (in > 0.0) col = mix(col, paving_tile(w, x, z, fx, fz), in);
    }
    // Cracks in some areas of the surface.
    if (fbm(x / 5.0, z / 5.0, w.noise(9), 2, foot / 5.0) > 0.6) {
      const double r = std::fabs(value_noise(x / 1.1, z / 1.1, w.noise(10)) - 0.5);
      const double width = 0.004 + foot / 1.1 * 0.8;
      col *= 1.0 - 0.25 * (1.0 - smoothstep(0.0, width, r)) * (0.004 / width);
    }
    if (w.repair && x > w.repair_x0 && x < w.repair_x1 && z > w.repair_z0 && z < w.repair_z1) {
      col *= 0.82;
    }
    if (w.manhole) {
      const double dxm = x - w.manhole_x, dzm = z - w.manhole_z;
      const double rr = std::sqrt(dxm * dxm + dzm * dzm);
      const double in = 1.0 - smoothstep(0.3 - foot, 0.3 + foot, rr);
      if (in > 0.0) {
        const double pattern = periodic_coverage(dxm + dzm, foot, 0.06, 0.0, 0.025);
        const Colour metal = Colour(70, 72, 75) * (0.8 + 0.35 * pattern);
        col = mix(col, metal, in);
      }
    }
    if (w.clutter && z > w.clutter_z0 && z < w.clutter_z1) {
      // Chips of about 4 cm, denser in some patches than in others.
      const double patchy = fbm(x / 1.5, z / 1.5, w.noise(60), 2, foot / 1.5);
      const double chips = value_noise(x / 0.04, z / 0.04, w.noise(61));
      const double edge = 0.04 + 0.5 * foot / 0.04;
      const double threshold = 0.84 - 0.3 * patchy;
      const double chip = smoothstep(threshold - edge, threshold + edge, chips);
      const double tone =
          0.9 + 0.2 * hash01(static_cast<std::uint64_t>(floor_to_int(x / 0.04)),
                             static_cast<std::uint64_t>(floor_to_int(z / 0.04)), w.noise(62));
      col = mix(col, Colour(200, 208, 214) * tone, chip);
    }
    // Lane markings, slightly worn.
    double line = 0.0;
    if (w.lane_lines && (z < w.line_stop_near || z > w.line_start_far)) {
      line = std::max(line, box_coverage(x, fx, w.edge_x - w.line_w, w.edge_x));
      line = std::max(line, box_coverage(x, fx, -w.edge_x, -w.edge_x + w.line_w));
      if (w.two_lanes) {
        const double dash =
            periodic_coverage(z, fz, w.dash_len + w.dash_gap, w.dash_phase, w.dash_len);
        line = std::max(line, box_coverage(x, fx, -w.line_w / 2, w.line_w / 2) * dash);
      }
    }
    if (w.stop_line) {
      line = std::max(line, box_coverage(x, fx, w.stop_x0, w.stop_x1) *
                                box_coverage(z, fz, w.stop_z - 0.45, w.stop_z));
    }
    if (w.teeth) line = std::max(line, sharks_teeth(w, x, z, fx, fz));
    if (line > 0.0) {
      const double wear = fbm(x / 0.3, z / 0.3, w.noise(11), 3, foot / 0.3);
      line *= 0.55 + 0.45 * smoothstep(0.3, 0.45, wear);
    }
    const double paint_amount = paint_cov * (paint_remain + 0.12 * (1.0 - paint_remain));
    const double amount = std::max(paint_amount, line * 0.95);
    if (amount > 0.0) {
      // Grime dulls the paint a little without removing it.
      const double grime = fbm(x / 0.15, z / 0.15, w.noise(12), 3, foot / 0.15);
      const Colour p = w.paint * (0.92 + 0.1 * grime);
      col = mix(col, p, amount);
    }
    if (w.tyre_marks) {
      double dark = 0.0;
      for (std::size_t i = 0; i < w.tracks.size(); ++i) {
        const double centre = w.tracks[i] + 0.07 * std::sin(z / 9.0 + static_cast<double>(i));
        const double sigma = std::sqrt(0.11 * 0.11 + fx * fx / 12.0);
        const double d = (x - centre) / sigma;
        const double streak = fbm(z / 4.0, static_cast<double>(i) * 7.0, w.noise(13), 3, fz / 4.0);
        dark += 0.22 * (0.11 / sigma) * std::exp(-0.5 * d * d) * smoothstep(0.35, 0.65, streak);
      }
      col *= 1.0 - std::min(0.5, dark) * (amount > 0.0 ? 0.6 : 1.0);
    }
    if (w.stains) {
      // Oil and dirt in blotches of a few decimetres, over the paint as over the road.
      const double n = fbm(x / 0.5, z / 0.5, w.noise(70), 3, foot / 0.5);
      const double edge = 1.0 - w.stain_share;
      col *= 1.0 - 0.55 * smoothstep(edge - 0.03, edge + 0.03, n);
    }
  }
  if (w.shadow) {
    double sd = w.sh_nx * x + w.sh_nz * z - w.sh_c;
    if (w.sh_leafy > 0)
      sd += w.sh_leafy * (fbm(x / 0.7, z / 0.7, w.noise(14), 4, foot / 0.7) - 0.5);
    const double s = smoothstep(-w.sh_soft - foot, w.sh_soft + foot, sd);
    if (s > 0.0) col = mix(col, mul(col, w.sh_tint) * w.sh_dark, s);
  }
  return col;
}

}  // namespace cw::tools::scene_parts
