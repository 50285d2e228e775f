// crosswalk_paint_scenes: generated road photos with the truth of every paint pixel, for training
// the learned paint segmenter (tools/segmenter/train.py). Not a user program: it is built beside
// the generator and never installed.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/generate/hard_scenes.h"
#include "tools/generate/scene.h"

namespace {

constexpr const char* kUsage =
    "usage: crosswalk_paint_scenes <dir> <first-seed> <count> <width> <hard-percent>\n"
    "                              [<pavement-percent>]\n"
    "  Writes <dir>/NNNNNN.jpg (a generated photo scaled to <width> columns) and NNNNNN.png\n"
    "  (255 where the crossing's bars still carry paint) for seeds first-seed, first-seed + 1, "
    "...\n"
    "  A share hard-percent of the scenes is one of the generator's hard kinds; of the rest, a\n"
    "  share pavement-percent (default 0) is seen from the pavement.\n";

int draw(std::mt19937_64& rng, int lo, int hi) {
  return lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    const std::string dir = argv[1];
    const std::uint64_t first = std::stoull(argv[2]);
    const int count = std::stoi(argv[3]);
    const int width = std::stoi(argv[4]);
    const int hard = std::stoi(argv[5]);
    const int pavement = argc == 7 ? std::stoi(argv[6]) : 0;
    const auto& kinds = cw::tools::all_hard_kinds();
    for (int i = 0; i < count; ++i) {
      const std::uint64_t seed = first + static_cast<std::uint64_t>(i);
      std::mt19937_64 rng(seed * 0x9e3779b97f4a7c15ULL + 17);
      cw::tools::SceneParams params = cw::tools::random_params(rng);
      // No crossing in some photos: the net must learn that lane lines are not bars.
      if (draw(rng, 0, 99) < 6) params.crossing = false;
      if (draw(rng, 0, 99) < hard) {
        const auto kind =
            kinds[static_cast<std::size_t>(draw(rng, 0, static_cast<int>(kinds.size()) - 1))];
        params = cw::tools::with_hard_kind(params, kind, rng);
      } else if (draw(rng, 0, 99) < pavement) {
        params = cw::tools::with_hard_kind(params, cw::tools::HardKind::kPavement, rng);
      }
      params.clutter = draw(rng, 0, 99) < 10;
      const cw::tools::Scene scene = cw::tools::render_scene(params, rng());
      const int height =
          static_cast<int>(scene.bgr.rows * static_cast<double>(width) / scene.bgr.cols + 0.5);
      cv::Mat photo, share, mask;
      cv::resize(scene.bgr, photo, cv::Size(width, height), 0, 0, cv::INTER_AREA);
      cv::resize(scene.paint, share, cv::Size(width, height), 0, 0, cv::INTER_AREA);
      cv::threshold(share, mask, 127, 255, cv::THRESH_BINARY);
      char name[32];
      std::snprintf(name, sizeof(name), "%06llu", static_cast<unsigned long long>(seed));
      cv::imwrite(dir + "/" + name + ".jpg", photo, {cv::IMWRITE_JPEG_QUALITY, 95});
      cv::imwrite(dir + "/" + name + ".png", mask);
    }
  } catch (const std::exception& e) {
    std::cerr << "crosswalk_paint_scenes: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
