#pragma once
// Random draws of the scenes. The standard distributions may differ between standard libraries,
// so every draw maps the engine's 64-bit integers to numbers by hand.

#include <cstdint>
#include <random>

namespace cw::tools::scene_parts {

inline double unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

inline double uniform(std::mt19937_64& rng, double lo, double hi) {
  return lo + (hi - lo) * unit(rng);
}

// A whole number from lo to hi, both included (the bias of the modulo is far below 1e-15).
inline int uniform_int(std::mt19937_64& rng, int lo, int hi) {
  const auto n = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
  return lo + static_cast<int>(rng() % n);
}

inline bool chance(std::mt19937_64& rng, double p) { return unit(rng) < p; }

}  // namespace cw::tools::scene_parts
