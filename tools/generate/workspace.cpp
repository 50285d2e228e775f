#include "tools/generate/workspace.h"

#include "app/settings_reader.h"
#include "tools/generate/gps_exif.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

namespace cw::tools {
namespace {

namespace fs = std::filesystem;

// Engine draws mapped by hand, as in the scenes, so that a seed means the same everywhere.
double unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

template <typename T>
void shuffle(std::vector<T>& v, std::mt19937_64& rng) {
  for (std::size_t i = v.size(); i > 1; --i) {
    const std::size_t j = static_cast<std::size_t>(rng() % i);
    std::swap(v[i - 1], v[j]);
  }
}

// Values 0 .. n-1 in shuffled rounds, so that every value appears once before any repeats.
std::vector<int> shuffled_cycle(int n, int count, std::mt19937_64& rng) {
  std::vector<int> out;
  while (static_cast<int>(out.size()) < count) {
    std::vector<int> round(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) round[static_cast<std::size_t>(i)] = i;
    shuffle(round, rng);
    out.insert(out.end(), round.begin(), round.end());
  }
  out.resize(static_cast<std::size_t>(count));
  return out;
}

bool is_generated(const fs::path& root) { return fs::exists(root / kWorkspaceMarker); }

class Writer {
 public:
  Writer(WorkspaceReport& report, const std::function<void(const std::string&)>& on_file)
      : report_(report), on_file_(on_file) {}

  void text(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    done(path);
  }

  // `exif`, when not empty, is an APP1 segment put right after the start-of-image marker.
  void jpeg(const fs::path& path, const cv::Mat& image, int quality,
            const std::string& exif = std::string()) {
    std::vector<std::uint8_t> bytes;
    if (!cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, quality})) {
      throw std::runtime_error("cannot encode " + path.string());
    }
    const std::string encoded(bytes.begin(), bytes.end());
    text(path, exif.empty() ? encoded : insert_after_start_of_image(encoded, exif));
  }

 private:
  void done(const fs::path& path) {
    report_.files.push_back(path.string());
    if (on_file_) on_file_(path.string());
  }
  WorkspaceReport& report_;
  const std::function<void(const std::string&)>& on_file_;
};

std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

void prepare_workspace_root(const std::string& root_name, const std::vector<std::string>& extra) {
  const fs::path root(root_name);
  std::error_code ec;
  const fs::file_status st = fs::status(root, ec);
  if (fs::exists(st)) {
    if (!fs::is_directory(st)) {
      throw std::runtime_error(root.string() + " exists and is not a folder");
    }
    if (!fs::is_empty(root)) {
      if (!is_generated(root)) {
        throw std::runtime_error(root.string() +
                                 " is not empty and holds no generated workspace; not touching it");
      }
      // Every entry either kind of workspace writes, so that one kind replaces the other whole.
      for (const char* entry :
           {"input", "output", "run", "video", "truth.csv", "video_truth.csv", kWorkspaceMarker}) {
        fs::remove_all(root / entry);
      }
    }
  }
  for (const char* folder : {"input/crosswalk", "input/template", "output", "run"}) {
    fs::create_directories(root / folder);
  }
  for (const std::string& folder : extra) fs::create_directories(root / folder);
}

Settings sample_settings() {
  Settings s;
  s.gamma = 1.5;
  s.num_morpho_iter = 2;
  s.s_thresh = 80.0;
  s.dif_white_line = 0.2;
  s.standard_white_width = 0.5;
  s.width_ratio = 0.6;
  s.standard_white = 0.5;
  s.save_json = true;
  s.save_image = true;
  return s;
}

WorkspaceReport write_workspace(const std::string& root_name, std::uint64_t seed, int photo_count,
                                const std::function<void(const std::string&)>& on_file) {
  return write_workspace(root_name, seed, photo_count, WorkspaceOptions(), on_file);
}

WorkspaceReport write_workspace(const std::string& root_name, std::uint64_t seed, int photo_count,
                                const WorkspaceOptions& options,
                                const std::function<void(const std::string&)>& on_file) {
  if (photo_count < 1 || photo_count > 10000) {
    throw std::invalid_argument("photo count must be 1 to 10000");
  }
  if (options.later_survey_days < 0 || options.later_survey_days > 3650) {
    throw std::invalid_argument("the later survey must be 1 to 3650 days on");
  }
  if (options.clutter_percent < 0 || options.clutter_percent > 100) {
    throw std::invalid_argument("the share of photos with chippings must be 0 to 100 percent");
  }
  if (options.hard_percent < 0 || options.hard_percent > 100) {
    throw std::invalid_argument("the share of hard photos must be 0 to 100 percent");
  }
  const std::vector<HardKind>& kinds =
      options.hard_kinds.empty() ? all_hard_kinds() : options.hard_kinds;
  const fs::path root(root_name);
  prepare_workspace_root(root.string());
  WorkspaceReport report;
  Writer writer(report, on_file);
  std::mt19937_64 rng(seed);

  // Spread the photos over sizes, stripe counts and wear so that even a dozen covers the range;
  // one photo has fresh paint.
  const auto& sizes = typical_photo_sizes();
  const std::vector<int> size_pick =
      shuffled_cycle(static_cast<int>(sizes.size()), photo_count, rng);
  const std::vector<int> stripe_pick = shuffled_cycle(10, photo_count, rng);
  std::vector<int> wear_rank = shuffled_cycle(photo_count, photo_count, rng);

  // What the options change comes from engines of their own, so that the scenes' engine draws
  // the same numbers whatever the options are.
  const std::vector<SurveyFix> route = survey_route(seed, photo_count, options.later_survey_days);
  std::mt19937_64 later_rng(seed ^ 0x3c6ef372fe94f82bULL);
  std::mt19937_64 clutter_rng(seed ^ 0xa54ff53a5f1d36f1ULL);
  std::mt19937_64 hard_rng(seed ^ 0x510e527fade682d1ULL);
  const bool hard = options.hard_percent > 0;

  std::string truth = "name,stripes,stripe_width_px,band_height_px,worn_fraction";
  truth += hard ? ",kind,stripes_in_photo,stripes_partly_in_photo\n" : "\n";
  std::string labels = "name,stripes,wear\n";
  cv::Size smallest(1 << 30, 1 << 30);
  // The plain scenes' framing and truth, from which the templates are chosen and cut.
  std::vector<SceneParams> used;
  std::vector<SceneTruth> plain_truth;
  for (int i = 0; i < photo_count; ++i) {
    const cv::Size size = sizes[static_cast<std::size_t>(size_pick[static_cast<std::size_t>(i)])];
    const int stripes = 3 + stripe_pick[static_cast<std::size_t>(i)];
    const int rank = wear_rank[static_cast<std::size_t>(i)];
    const double worn = rank == 0 ? 0.0 : 0.5 * (rank + unit(rng)) / photo_count;
    SceneParams params = random_params(rng, size.width, size.height, stripes, worn);
    const SceneParams plain = params;
    // Three draws per photo whatever it shows, so that each photo's kind stands on its own.
    const bool is_hard = unit(hard_rng) * 100.0 < options.hard_percent;
    const HardKind kind = kinds[static_cast<std::size_t>(hard_rng() % kinds.size())];
    std::mt19937_64 kind_rng(hard_rng());
    double wanted = worn;
    if (is_hard) {
      params = with_hard_kind(params, kind, kind_rng);
      wanted = params.worn_fraction;
    }
    // A later survey finds the paint worn further, by 10 to 40 points a year, fresh paint too.
    const double wear_per_year = unit(later_rng) * 0.3 + 0.1;
    if (options.later_survey_days > 0) {
      params.worn_fraction =
          std::min(0.9, wanted + wear_per_year * options.later_survey_days / 365.0);
    }
    params.clutter = unit(clutter_rng) * 100.0 < options.clutter_percent;
    const std::uint64_t scene_seed = rng();
    Scene scene = render_scene(params, scene_seed);
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d", i + 1);
    scene.truth.name = name;
    const SurveyFix& fix = route[static_cast<std::size_t>(i)];
    writer.jpeg(root / "input" / "crosswalk" / (scene.truth.name + ".JPG"), scene.bgr,
                scene.params.jpeg_quality, gps_exif_segment(fix));
    const SceneTruth& t = scene.truth;
    truth += t.name + "," + std::to_string(t.stripes) + "," + format("%.2f", t.stripe_width_px) +
             "," + format("%.2f", t.band_height_px) + "," + format("%.4f", t.worn_fraction);
    if (hard) {
      truth += std::string(",") + (is_hard ? hard_kind_name(kind) : "plain") + "," +
               std::to_string(t.stripes_in_photo) + "," + std::to_string(t.stripes_partly_in_photo);
    }
    truth += "\n";
    labels += t.name + "," + std::to_string(t.stripes) + "," +
              format("%.1f", t.worn_fraction * 100.0) + "\n";
    report.photos.push_back({t, size, scene.crossing_box, fix, params.clutter,
                             is_hard ? std::optional<HardKind>(kind) : std::nullopt});
    if (is_hard) {
      const SceneFrame frame = frame_scene(plain, scene_seed);
      used.push_back(frame.used);
      plain_truth.push_back(frame.truth);
    } else {
      used.push_back(scene.params);
      plain_truth.push_back(t);
    }
    smallest.width = std::min(smallest.width, size.width);
    smallest.height = std::min(smallest.height, size.height);
  }

  // Templates are crossings cut from scenes of their own, clean and nearly level, as a person
  // would pick them. Matching compares pixels at full size, so the photos are split by stripe
  // width into as many groups as there are templates, and each template comes from a scene
  // framed like the middle photo of its group. It shows as many bars as the shortest crossing
  // of the group has (at least 3, at most 7), so that it fits every crossing it should find,
  // and enough road above and below to hold the group's highest band.
  std::vector<std::size_t> by_width(used.size());
  for (std::size_t i = 0; i < by_width.size(); ++i) by_width[i] = i;
  std::stable_sort(by_width.begin(), by_width.end(), [&](std::size_t a, std::size_t b) {
    return plain_truth[a].stripe_width_px < plain_truth[b].stripe_width_px;
  });
  for (int k = 0; k < kWorkspaceTemplates; ++k) {
    const int first = k * photo_count / kWorkspaceTemplates;
    const int last = std::max(first + 1, (k + 1) * photo_count / kWorkspaceTemplates);
    const std::size_t pick = by_width[static_cast<std::size_t>((first + last) / 2)];
    int bars = 7;
    double band = 0.0;
    for (int i = first; i < last; ++i) {
      const SceneTruth& t = plain_truth[by_width[static_cast<std::size_t>(i)]];
      bars = std::min(bars, t.stripes);
      band = std::max(band, t.band_height_px);
    }
    bars = std::max(bars, 3);
    SceneParams params = used[pick];
    if (params.stripes < bars) {
      // More bars at the same scale: the span grows with the length of the crossing.
      const auto length = [&](int n) { return n * params.bar_width_m + (n - 1) * params.gap_m; };
      const double per_metre = params.span / length(params.stripes);
      while (bars > params.stripes && per_metre * length(bars) > 0.9) --bars;
      params.span = per_metre * length(bars);
      params.stripes = bars;
    }
    params.worn_fraction = 0.1 * unit(rng);
    params.tilt_deg *= 0.3;
    params.shadow = false;
    params.clutter = false;  // a person picks a clean crossing
    const Scene scene = render_scene(params, rng());
    // Road above and below so that the template is a fifth higher than the group's highest band.
    const double margin = std::max(0.5, (1.2 * band / scene.truth.band_height_px - 1.0) / 2.0);
    const cv::Mat cut = cut_template(scene, smallest, bars, std::min(margin, 20.0));
    char name[32];
    std::snprintf(name, sizeof name, "TEMPLATE_%d.JPG", k + 1);
    writer.jpeg(root / "input" / "template" / name, cut, 95);
  }

  writer.text(root / "input" / "config.json",
              app::settings_json(sample_settings(), app::SettingsLayout{2, true}));
  writer.text(root / "input" / "labels.csv", labels);
  writer.text(root / "truth.csv", truth);
  std::string marker =
      "crosswalk_generate seed " + std::to_string(seed) + " photos " + std::to_string(photo_count);
  if (options.later_survey_days > 0) {
    marker += " later-survey " + std::to_string(options.later_survey_days);
  }
  if (options.clutter_percent > 0) marker += " clutter " + std::to_string(options.clutter_percent);
  if (hard) {
    marker += " hard " + std::to_string(options.hard_percent);
    if (!options.hard_kinds.empty()) {
      marker += " kinds";
      for (std::size_t k = 0; k < options.hard_kinds.size(); ++k) {
        marker += (k == 0 ? " " : ",") + std::string(hard_kind_name(options.hard_kinds[k]));
      }
    }
  }
  writer.text(root / kWorkspaceMarker, marker + "\n");
  return report;
}

}  // namespace cw::tools
