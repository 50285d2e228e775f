#pragma once
// Hash-based value noise, pixel-footprint coverage and colour arithmetic of the scenes: pure
// functions of position and seed, so pixels can be shaded in any order and on any number of
// threads with the same result.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/core.hpp>

#include "common/numeric.h"

namespace cw::tools::scene_parts {

using Colour = cv::Vec3d;  // blue, green, red on the 0..255 scale, unclamped while shading

inline std::uint64_t mix64(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

inline double hash01(std::uint64_t a, std::uint64_t b, std::uint64_t seed) {
  const std::uint64_t h = mix64(seed ^ mix64(a * 0x9e3779b97f4a7c15ULL + mix64(b)));
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

inline double lattice(std::int64_t x, std::int64_t y, std::uint64_t seed) {
  return hash01(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), seed);
}

inline std::int64_t floor_to_int(double v) { return cw::truncate_toward_zero(std::floor(v)); }

inline double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

inline double smoothstep(double e0, double e1, double x) {
  const double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0 - 2.0 * t);
}

inline double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

// Smooth noise in [0, 1) with one random value per unit cell corner.
inline double value_noise(double x, double y, std::uint64_t seed) {
  const std::int64_t xi = floor_to_int(x);
  const std::int64_t yi = floor_to_int(y);
  const double fx = fade(x - static_cast<double>(xi));
  const double fy = fade(y - static_cast<double>(yi));
  const double a = lattice(xi, yi, seed);
  const double b = lattice(xi + 1, yi, seed);
  const double c = lattice(xi, yi + 1, seed);
  const double d = lattice(xi + 1, yi + 1, seed);
  const double top = a + (b - a) * fx;
  const double bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

// Fractal noise in [0, 1). x and y are in units of the coarsest cell; footprint is the size of
// one pixel in the same units. Octaves finer than a pixel fade to their mean instead of
// aliasing into grain.
inline double fbm(double x, double y, std::uint64_t seed, int octaves, double footprint) {
  double sum = 0.0;
  double norm = 0.0;
  double amp = 1.0;
  double scale = 1.0;
  for (int o = 0; o < octaves; ++o) {
    const double cell = 1.0 / scale;
    const double keep = clamp01(cell / std::max(footprint, 1e-12) * 0.5 - 0.5);
    const double n = keep > 0.0 ? value_noise(x * scale, y * scale, seed + 977 * o) : 0.5;
    sum += amp * (keep * n + (1.0 - keep) * 0.5);
    norm += amp;
    amp *= 0.5;
    scale *= 2.0;
  }
  return sum / norm;
}

// Share of the pixel footprint [x - foot/2, x + foot/2] that lies inside [a, b].
inline double box_coverage(double x, double foot, double a, double b) {
  const double lo = std::max(x - 0.5 * foot, a);
  const double hi = std::min(x + 0.5 * foot, b);
  return hi > lo ? (hi - lo) / foot : 0.0;
}

// Integral of the indicator of the intervals [start + k * period, start + k * period + len].
inline double periodic_integral(double x, double period, double start, double len) {
  const double q = std::floor((x - start) / period);
  const double r = (x - start) - q * period;
  return q * len + std::min(std::max(r, 0.0), len);
}

// Share of the pixel footprint covered by a periodic pattern of intervals.
inline double periodic_coverage(double x, double foot, double period, double start, double len) {
  const double hi = periodic_integral(x + 0.5 * foot, period, start, len);
  const double lo = periodic_integral(x - 0.5 * foot, period, start, len);
  return clamp01((hi - lo) / foot);
}

inline Colour mix(const Colour& a, const Colour& b, double t) { return a * (1.0 - t) + b * t; }

inline Colour mul(const Colour& a, const Colour& b) {
  return Colour(a[0] * b[0], a[1] * b[1], a[2] * b[2]);
}

}  // namespace cw::tools::scene_parts
