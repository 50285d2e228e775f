#include "tests/support/road_photos.h"

#include <random>

#include "tools/generate/scene.h"

namespace cw::test_support {
namespace {

tools::Scene road_scene(cv::Size size, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  return tools::render_scene(tools::random_params(rng, size.width, size.height), seed);
}

}  // namespace

cv::Mat road(cv::Size size, std::uint64_t seed) { return road_scene(size, seed).bgr; }

cv::Mat road_template(cv::Size size, std::uint64_t seed, cv::Size max_size) {
  return tools::cut_template(road_scene(size, seed), max_size);
}

}  // namespace cw::test_support
