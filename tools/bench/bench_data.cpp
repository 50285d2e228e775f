#include "tools/bench/bench_data.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>

#include "condition/gamma.h"
#include "locate/crosswalk.h"
#include "locate/locator.h"
#include "locate/photo_stages.h"
#include "tools/generate/scene.h"
#include "tools/generate/workspace.h"

namespace cw::bench {
namespace {

constexpr std::uint64_t kTemplateSeeds = 1000;

tools::Scene scene_for(cv::Size size, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  return tools::render_scene(tools::random_params(rng, size.width, size.height), seed);
}

std::string numbered(const char* prefix, int i, int digits) {
  std::string n = std::to_string(i);
  if (static_cast<int>(n.size()) < digits) n.insert(0, digits - n.size(), '0');
  return prefix + n;
}

StageInputs make_stage_inputs(cv::Size size) {
  const locate::StageParams params = locate::stage_params(bench_settings(false, false));
  StageInputs in;
  in.photo = photo_set(size, 1).front();
  in.templates = template_set(size, kMaxTemplates);
  const locate::crosswalk stages(params);
  locate::LocatedCrossing located =
      stages.locate_and_stretch(in.photo, in.templates, locate::methods[1]);
  in.box = located.box.value();
  in.window = located.window.value();
  in.img_resize = std::move(located.img_resize);
  // The colour suppression is timed on its own input, the gamma-corrected crop.
  in.gamma_img = condition::apply_gamma(in.img_resize, condition::gamma_table(params.mask.gamma));
  locate::MaskedCrop masked = stages.mask_and_find_axis(in.photo.name, in.img_resize);
  in.img_hsv = std::move(masked.img_hsv);
  in.img_gray = std::move(masked.img_gray);
  in.img_original_gray = std::move(masked.img_original_gray);
  in.axis = masked.axis;
  return in;
}

}  // namespace

const std::vector<cv::Size>& bench_sizes() {
  static const std::vector<cv::Size> sizes = {{640, 480}, {1920, 1080}, {4000, 3000}};
  return sizes;
}

std::string size_label(cv::Size size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

Settings bench_settings(bool save_image, bool save_json) {
  Settings s = tools::sample_settings();
  s.save_json = save_json;
  s.save_image = save_image;
  return s;
}

std::vector<NamedImage> photo_set(cv::Size size, int count, std::uint64_t first_seed) {
  std::vector<NamedImage> photos;
  photos.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    photos.push_back(NamedImage{numbered("photo_", i, 4),
                                scene_for(size, first_seed + static_cast<std::uint64_t>(i)).bgr});
  }
  return photos;
}

std::vector<NamedImage> template_set(cv::Size size, int count) {
  const cv::Size limit(std::min(640, size.width), std::min(480, size.height));
  std::vector<NamedImage> templates;
  for (int i = 0; i < count; ++i) {
    const tools::Scene scene = scene_for(size, kTemplateSeeds + static_cast<std::uint64_t>(i));
    templates.push_back(NamedImage{numbered("template_", i, 1), tools::cut_template(scene, limit)});
  }
  return templates;
}

const StageInputs& stage_inputs(cv::Size size) {
  static std::mutex mutex;
  static std::map<std::pair<int, int>, StageInputs> made;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto key = std::make_pair(size.width, size.height);
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, make_stage_inputs(size)).first;
  return it->second;
}

}  // namespace cw::bench
