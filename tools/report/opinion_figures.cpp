// crosswalk_opinion_figures: how often the printed count and the second opinion are right on
// generated workspaces whose truth is known, how the second opinion's confidence separates right
// from wrong printed results, and how far each wear estimate lies from the true worn share.
//
//   crosswalk_opinion_figures [--threads N] [--list] [--time] [--set NAME=VALUE]... WORKSPACE...
//
// Each WORKSPACE was written by crosswalk_generate. The photos go through the same stage groups
// as in crosswalk (matching, the stretched window, masks, axis, count and wear under the
// workspace's settings), so every printed result is the one its results line holds. The
// stretched windows and the printed results are kept in WORKSPACE/opinion_cache/, so that later
// runs with other parameters of the second opinion skip the matching.
//
// A printed count is right when it is the painted stripes plus one; a second count is right when
// it is the painted stripes. A result is right, as crosswalk_flag_figures judges it, when its
// count is right and its wear rate lies within 10 points of the true worn share.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/image_loader.h"
#include "app/settings_reader.h"
#include "common/command_line.h"
#include "common/numeric.h"
#include "common/parallel.h"
#include "locate/crosswalk.h"
#include "locate/locator.h"
#include "locate/photo_stages.h"
#include "measure/band_wear.h"
#include "measure/second_opinion.h"
#include "tools/report/csv_reader.h"
#include "tools/report/report_files.h"

namespace {

namespace fs = std::filesystem;
using cw::measure::SecondOpinion;
using cw::measure::SecondOpinionParams;

constexpr const char* kProgram = "crosswalk_opinion_figures";
constexpr const char* kCacheFolder = "opinion_cache";

// What the run printed for one photo and what it knew on the way, as kept in the cache.
struct Printed {
  bool ok = false;
  int count = 0;
  double wear = 0.0;
  bool wear_zero = false;  // printed as the integer 0
  bool located = false;
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // the window
  int width = 0, height = 0;                       // the photo
  double score = 0.0;                              // the best template's
  double axis_angle = 0.0;                         // degrees
  double white_share = 0.0;                        // of the closed mask
};

struct Photo {
  std::string workspace;
  std::string name;
  std::string kind = "plain";
  int stripes = 0;           // painted bars
  int stripes_in_photo = 0;  // bars wholly in the photo
  double worn = 0.0;         // true worn share, 0 to 1
  Printed printed;
  SecondOpinion opinion;
  bool count_right = false;
  bool right = false;  // count right and wear within 10 points
};

std::string meta_text(const Printed& p) {
  std::ostringstream o;
  o.precision(17);
  o << "ok " << p.ok << "\ncount " << p.count << "\nwear " << p.wear << "\nwear_zero "
    << p.wear_zero << "\nlocated " << p.located << "\nwindow " << p.x_min << ' ' << p.y_min << ' '
    << p.x_max << ' ' << p.y_max << "\nsize " << p.width << ' ' << p.height << "\nscore " << p.score
    << "\naxis_angle " << p.axis_angle << "\nwhite_share " << p.white_share << "\n";
  return o.str();
}

std::optional<Printed> read_meta(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  Printed p;
  std::string key;
  int fields = 0;
  while (in >> key) {
    ++fields;
    if (key == "ok")
      in >> p.ok;
    else if (key == "count")
      in >> p.count;
    else if (key == "wear")
      in >> p.wear;
    else if (key == "wear_zero")
      in >> p.wear_zero;
    else if (key == "located")
      in >> p.located;
    else if (key == "window")
      in >> p.x_min >> p.y_min >> p.x_max >> p.y_max;
    else if (key == "size")
      in >> p.width >> p.height;
    else if (key == "score")
      in >> p.score;
    else if (key == "axis_angle")
      in >> p.axis_angle;
    else if (key == "white_share")
      in >> p.white_share;
    else
      return std::nullopt;
  }
  if (fields != 10 || in.bad()) return std::nullopt;
  return p;
}

// Runs the photo through the run's stage groups and keeps the stretched window and the result.
void fill_cache(const fs::path& photo_path, const std::vector<cw::NamedImage>& templates,
                const cw::locate::StageParams& params, const fs::path& png, const fs::path& meta) {
  const cv::Mat photo = cv::imread(photo_path.string(), cv::IMREAD_COLOR);
  if (photo.empty()) throw std::runtime_error("cannot decode " + photo_path.string());
  Printed p;
  p.width = photo.cols;
  p.height = photo.rows;
  const int method = cw::locate::methods[1];
  cw::locate::TemplateMatches matches;
  const auto matcher = [&](const cv::Mat& ph, const std::vector<cw::NamedImage>& ts, int m) {
    matches = cw::locate::match_templates(ph, ts, m);
    return matches;
  };
  const cw::locate::crosswalk stages(params);
  const cw::locate::LocatedCrossing located =
      stages.locate_and_stretch(cw::NamedImage{"", photo}, templates, method, matcher);
  for (const auto& m : matches) {
    if (m) p.score = std::max(p.score, m->score);
  }
  cv::Mat window;
  if (!located.failure && !located.img_resize.empty()) {
    p.located = true;
    p.x_min = located.window->x_min;
    p.y_min = located.window->y_min;
    p.x_max = located.window->x_max;
    p.y_max = located.window->y_max;
    window = located.img_resize;
    const cw::locate::MaskedCrop crop = stages.mask_and_find_axis("", window);
    p.white_share = static_cast<double>(cv::countNonZero(crop.img_gray)) /
                    static_cast<double>(crop.img_gray.total());
    if (crop.axis) {
      p.axis_angle = cw::measure::theta(*crop.axis);
      const cw::measure::CounterOutput out =
          stages.counter(crop.img_gray, crop.img_original_gray, "", *crop.axis);
      if (out.result.ok()) {
        p.ok = true;
        p.count = out.result.cw_num();
        p.wear = out.result.wear_rate().value();
        p.wear_zero = out.result.wear_rate().is_integer_zero();
      }
    }
  }
  if (!window.empty() && !cv::imwrite(png.string(), window)) {
    throw std::runtime_error("cannot write " + png.string());
  }
  std::ofstream(meta) << meta_text(p);
}

std::optional<cw::tools::CsvTable> table(const std::string& path) {
  const std::optional<std::string> text = cw::tools::read_whole_file(path);
  if (!text) return std::nullopt;
  return cw::tools::read_csv(*text).table;
}

// Loads a workspace's truth and fills its cache where it lacks a photo.
std::vector<Photo> load_workspace(const std::string& ws, unsigned threads) {
  const auto truth = table(ws + "/truth.csv");
  if (!truth) throw std::runtime_error("cannot read " + ws + "/truth.csv");
  const int kind_col = cw::tools::column_of(*truth, "kind");
  const int in_photo_col = cw::tools::column_of(*truth, "stripes_in_photo");
  std::vector<Photo> photos;
  for (const auto& row : truth->rows) {
    Photo ph;
    ph.workspace = ws;
    ph.name = row[0];
    ph.stripes = std::stoi(row[1]);
    ph.worn = std::stod(row[4]);
    if (kind_col >= 0) ph.kind = row[static_cast<std::size_t>(kind_col)];
    ph.stripes_in_photo =
        in_photo_col >= 0 ? std::stoi(row[static_cast<std::size_t>(in_photo_col)]) : ph.stripes;
    photos.push_back(ph);
  }
  const fs::path cache = fs::path(ws) / kCacheFolder;
  fs::create_directories(cache);
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    if (!read_meta(cache / (photos[i].name + ".txt"))) missing.push_back(i);
  }
  if (!missing.empty()) {
    const cw::Settings settings = cw::app::read_settings(ws + "/input/config.json");
    const cw::locate::StageParams params = cw::locate::stage_params(settings);
    // Loaded as the run loads them, in listing order, so that a tie goes the same way.
    const std::vector<cw::NamedImage> templates = cw::app::image_read(ws + "/input/template/");
    cw::parallel_for(missing.size(), threads, [&](std::size_t k) {
      const Photo& ph = photos[missing[k]];
      fill_cache(fs::path(ws) / "input" / "crosswalk" / (ph.name + ".JPG"), templates, params,
                 cache / (ph.name + ".png"), cache / (ph.name + ".txt"));
    });
  }
  for (Photo& ph : photos) ph.printed = *read_meta(cache / (ph.name + ".txt"));
  return photos;
}

std::vector<double> list_of(const std::string& text) {
  std::vector<double> out;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) out.push_back(std::stod(item));
  return out;
}

// Applies NAME=VALUE to the parameters; false for an unknown name.
bool set_param(SecondOpinionParams& p, const std::string& assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  const std::map<std::string, double*> reals = {
      {"bright_share", &p.bright_share},
      {"join", &p.join},
      {"fine", &p.fine},
      {"bridge", &p.bridge},
      {"min_contrast", &p.min_contrast},
      {"min_band", &p.min_band},
      {"skew.max_slope", &p.skew.max_slope},
      {"skew.smoothing", &p.skew.smoothing},
      {"beyond", &p.beyond},
      {"beyond_gap", &p.beyond_gap},
      {"band.max_gap", &p.band.max_gap},
      {"band.period_change", &p.band.period_change},
      {"chain.width_ratio", &p.band.regularity.width_ratio},
      {"chain.period_ratio", &p.band.regularity.period_ratio},
      {"chain.gap_low", &p.band.regularity.gap_low},
      {"chain.gap_high", &p.band.regularity.gap_high},
      {"lines.match_distance", &p.lines.match_distance},
      {"lines.width_change", &p.lines.width_change},
      {"lines.max_miss", &p.lines.max_miss},
      {"lines.min_rows", &p.lines.min_rows},
      {"seq.width_ratio", &p.sequence.width_ratio},
      {"seq.period_ratio", &p.sequence.period_ratio},
      {"seq.gap_low", &p.sequence.gap_low},
      {"seq.gap_high", &p.sequence.gap_high},
      {"seq.faint", &p.sequence.faint},
      {"seq.narrow", &p.sequence.narrow},
      {"lattice.accept", &p.lattice.accept},
      {"lattice.contrast", &p.lattice.contrast},
      {"lattice.search", &p.lattice.search},
      {"lattice.visible", &p.lattice.visible},
      {"lattice.cover", &p.lattice.cover},
      {"length.min_share", &p.length.min_share},
      {"length.max_gap", &p.length.max_gap},
  };
  const std::map<std::string, int*> ints = {{"min_bright", &p.min_bright},
                                            {"chain.skip", &p.band.regularity.skip},
                                            {"seq.skip", &p.sequence.skip},
                                            {"min_stripes", &p.min_stripes},
                                            {"band.min_chain", &p.band.min_chain},
                                            {"band.min_run_width", &p.band.min_run_width},
                                            {"band.min_rows", &p.band.min_rows},
                                            {"lines.min_lines", &p.lines.min_lines},
                                            {"lines.min_points", &p.lines.min_points}};
  if (key == "bg") {
    p.background_widths = list_of(value);
  } else if (key == "thr") {
    p.threshold_fractions = list_of(value);
  } else if (key == "lvl") {
    p.plateau_levels = list_of(value);
  } else if (reals.count(key)) {
    *reals.at(key) = std::stod(value);
  } else if (ints.count(key)) {
    *ints.at(key) = std::stoi(value);
  } else {
    return false;
  }
  return true;
}

double percent(int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

std::string text_of(const std::optional<int>& v) { return v ? std::to_string(*v) : "-"; }

// Today's review flags of crosswalk_report, recomputed from what the run knew: a runaway
// count, an ERROR line, a wear printed as 0, the window at the top or bottom edge, a wear far
// from the survey's median.
std::vector<bool> todays_flags(const std::vector<Photo>& photos, bool with_zero_wear) {
  std::map<std::string, std::vector<double>> counts, wears;
  for (const Photo& ph : photos) {
    if (!ph.printed.ok) continue;
    counts[ph.workspace].push_back(ph.printed.count);
    wears[ph.workspace].push_back(ph.printed.wear);
  }
  std::vector<bool> out;
  for (const Photo& ph : photos) {
    const Printed& p = ph.printed;
    bool flag = !p.ok;
    if (p.ok) {
      const double mc = cw::median_or(counts[ph.workspace], 0.0);
      flag = flag || p.count > 20 || p.count > 2.0 * mc;
      flag = flag || (with_zero_wear && p.wear_zero);
      const auto& w = wears[ph.workspace];
      flag = flag || (w.size() >= 5 && std::fabs(p.wear - cw::median_or(w, 0.0)) > 30.0);
    }
    flag = flag || (p.located && (p.y_min <= 0 || p.y_max >= p.height - 1));
    out.push_back(flag);
  }
  return out;
}

struct Split {
  int flagged_right = 0, flagged_wrong = 0, clear_right = 0, clear_wrong = 0;
};

void print_split(const char* title, const std::vector<Photo>& photos, const std::vector<bool>& f) {
  Split s;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const bool right = photos[i].right;
    if (f[i]) {
      (right ? s.flagged_right : s.flagged_wrong)++;
    } else {
      (right ? s.clear_right : s.clear_wrong)++;
    }
  }
  const int clear = s.clear_right + s.clear_wrong, right = s.clear_right + s.flagged_right;
  std::printf("| %s | %d | %d | %d | %.1f%% | %.1f%% |\n", title, s.flagged_wrong, s.flagged_right,
              clear, percent(s.clear_right, clear), percent(s.flagged_right, right));
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: crosswalk_opinion_figures [--threads N] [--list] [--time] [--set NAME=VALUE]...\n"
      "                                 WORKSPACE...\n"
      "       crosswalk_opinion_figures --help | --version\n"
      "  Figures of the printed count, the second opinion and its confidence on generated\n"
      "  workspaces; the stretched windows are kept in WORKSPACE/opinion_cache/.\n";
  if (argc == 2 && cw::standard_option(argv[1]) == cw::StandardOption::kHelp) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && cw::standard_option(argv[1]) == cw::StandardOption::kVersion) {
    cw::write_version(std::cout, kProgram);
    return 0;
  }
  unsigned threads = std::min(8u, cw::hardware_threads());
  bool list = false, timing = false;
  SecondOpinionParams params;
  std::vector<std::string> workspaces;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--threads" && a + 1 < argc) {
      const std::string value = argv[++a];
      if (value.empty() || value.size() > 4 ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "%s: --threads needs a whole number, not '%s'\n%s", kProgram,
                     value.c_str(), kUsage);
        return 2;
      }
      threads = static_cast<unsigned>(std::stoul(value));
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--time") {
      timing = true;
    } else if (arg == "--set" && a + 1 < argc) {
      bool known = false;
      try {
        known = set_param(params, argv[++a]);
      } catch (const std::exception&) {
        known = false;  // a value that is no number
      }
      if (!known) {
        std::fprintf(stderr, "%s: unknown parameter or bad value in '%s'\n", kProgram, argv[a]);
        return 2;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      workspaces.push_back(arg);
    }
  }
  if (workspaces.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  cw::quiet_opencv_log();

  std::vector<Photo> photos;
  try {
    for (const std::string& ws : workspaces) {
      std::vector<Photo> some = load_workspace(ws, threads);
      photos.insert(photos.end(), some.begin(), some.end());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return 1;
  }

  cw::parallel_for(photos.size(), threads, [&](std::size_t i) {
    Photo& ph = photos[i];
    const fs::path png = fs::path(ph.workspace) / kCacheFolder / (ph.name + ".png");
    const cv::Mat window =
        ph.printed.located ? cv::imread(png.string(), cv::IMREAD_COLOR) : cv::Mat();
    const std::optional<int> printed =
        ph.printed.ok ? std::optional<int>(ph.printed.count) : std::nullopt;
    ph.opinion = cw::measure::second_opinion(window, printed, params);

    ph.count_right = ph.printed.ok && ph.printed.count == ph.stripes + 1;
    ph.right = ph.count_right && std::fabs(ph.printed.wear - ph.worn * 100.0) <= 10.0;
  });

  if (list) {
    std::printf(
        "workspace name kind stripes worn printed wear | count central confidence wear "
        "band vp | counts | reason\n");
    for (const Photo& ph : photos) {
      const SecondOpinion& o = ph.opinion;
      const std::optional<int> central =
          o.variant_counts.empty() ? std::nullopt : o.variant_counts[o.variant_counts.size() / 2];
      std::printf("%s %s %s %d %.3f %s %.2f | %s %s %s %s", ph.workspace.c_str(), ph.name.c_str(),
                  ph.kind.c_str(), ph.stripes, ph.worn,
                  ph.printed.ok ? std::to_string(ph.printed.count).c_str() : "ERROR",
                  ph.printed.wear, text_of(o.count).c_str(), text_of(central).c_str(),
                  o.confidence ? std::to_string(*o.confidence).substr(0, 4).c_str() : "-",
                  o.wear ? std::to_string(*o.wear).substr(0, 5).c_str() : "-");
      if (o.band) std::printf(" %d-%d/%.2f", o.band->top, o.band->bottom, o.band->slope);
      if (o.vanishing_point)
        std::printf(" (%.0f,%.0f)", o.vanishing_point->x, o.vanishing_point->y);
      std::printf(" |");
      for (const auto& c : o.variant_counts) std::printf(" %s", text_of(c).c_str());
      std::printf(" | %s\n", o.reason.c_str());
    }
    std::printf("\n");
  }

  // Counts: right per source, overall and by scene kind.
  std::map<std::string, std::vector<const Photo*>> by_kind;
  for (const Photo& ph : photos) {
    by_kind["all"].push_back(&ph);
    by_kind[ph.kind].push_back(&ph);
  }
  std::printf("%zu photos in %zu workspaces\n\n", photos.size(), workspaces.size());
  std::printf(
      "| scenes | photos | printed count right | second count right | central variant right "
      "| second count: bars wholly in the photo | second count none | results right |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (const auto& [kind, list_of_kind] : by_kind) {
    int n = 0, printed_right = 0, second_right = 0, central_right = 0, in_photo = 0, none = 0,
        right = 0;
    for (const Photo* ph : list_of_kind) {
      ++n;
      printed_right += ph->count_right ? 1 : 0;
      second_right += ph->opinion.count == ph->stripes ? 1 : 0;
      const auto& counts = ph->opinion.variant_counts;
      central_right += !counts.empty() && counts[counts.size() / 2] == ph->stripes ? 1 : 0;
      in_photo += ph->opinion.count == ph->stripes_in_photo ? 1 : 0;
      none += ph->opinion.count ? 0 : 1;
      right += ph->right ? 1 : 0;
    }
    std::printf(
        "| %s | %d | %d (%.1f%%) | %d (%.1f%%) | %d (%.1f%%) | %d (%.1f%%) | %d | %d (%.1f%%) |\n",
        kind.c_str(), n, printed_right, percent(printed_right, n), second_right,
        percent(second_right, n), central_right, percent(central_right, n), in_photo,
        percent(in_photo, n), none, right, percent(right, n));
  }

  // Wear: mean absolute error in points against the true worn share.
  {
    std::vector<double> printed_all, second_all, printed_both, second_both, second_right_count;
    for (const Photo& ph : photos) {
      const double truth = ph.worn * 100.0;
      const bool p = ph.printed.ok, s = ph.opinion.wear.has_value();
      if (p) printed_all.push_back(std::fabs(ph.printed.wear - truth));
      if (s) second_all.push_back(std::fabs(*ph.opinion.wear * 100.0 - truth));
      if (p && s) {
        printed_both.push_back(std::fabs(ph.printed.wear - truth));
        second_both.push_back(std::fabs(*ph.opinion.wear * 100.0 - truth));
      }
      if (s && ph.opinion.count == ph.stripes) {
        second_right_count.push_back(std::fabs(*ph.opinion.wear * 100.0 - truth));
      }
    }
    const auto mean = [](const std::vector<double>& v) {
      double s = 0.0;
      for (double x : v) s += x;
      return v.empty() ? 0.0 : s / v.size();
    };
    const auto within = [](const std::vector<double>& v, double points) {
      int n = 0;
      for (double x : v) n += x <= points ? 1 : 0;
      return percent(n, static_cast<int>(v.size()));
    };
    std::printf(
        "\n| wear, points from the true worn share | results | mean error | median "
        "error | within 10 points |\n|---|---|---|---|---|\n");
    std::printf("| printed wear rate, measured lines | %zu | %.1f | %.1f | %.1f%% |\n",
                printed_all.size(), mean(printed_all), cw::median_or(printed_all, 0.0),
                within(printed_all, 10.0));
    std::printf("| second wear estimate, counted windows | %zu | %.1f | %.1f | %.1f%% |\n",
                second_all.size(), mean(second_all), cw::median_or(second_all, 0.0),
                within(second_all, 10.0));
    std::printf("| printed wear rate, where both exist | %zu | %.1f | %.1f | %.1f%% |\n",
                printed_both.size(), mean(printed_both), cw::median_or(printed_both, 0.0),
                within(printed_both, 10.0));
    std::printf("| second wear estimate, where both exist | %zu | %.1f | %.1f | %.1f%% |\n",
                second_both.size(), mean(second_both), cw::median_or(second_both, 0.0),
                within(second_both, 10.0));
    std::printf("| second wear estimate, second count right | %zu | %.1f | %.1f | %.1f%% |\n",
                second_right_count.size(), mean(second_right_count),
                cw::median_or(second_right_count, 0.0), within(second_right_count, 10.0));
  }

  // Confidence against the printed count being right.
  {
    std::printf(
        "\n| confidence at least | measured results | of them count right | right "
        "counts below it | of them results right |\n|---|---|---|---|---|\n");
    for (double t : {0.2, 0.35, 0.5, 0.65, 0.8}) {
      int above = 0, above_right = 0, right = 0, right_below = 0, above_fully = 0;
      for (const Photo& ph : photos) {
        if (!ph.printed.ok) continue;
        const bool high = ph.opinion.confidence && *ph.opinion.confidence >= t;
        if (high) {
          ++above;
          above_right += ph.count_right ? 1 : 0;
          above_fully += ph.right ? 1 : 0;
        }
        if (ph.count_right) {
          ++right;
          right_below += high ? 0 : 1;
        }
      }
      std::printf("| %.2f | %d | %d (%.1f%%) | %d of %d (%.1f%%) | %d (%.1f%%) |\n", t, above,
                  above_right, percent(above_right, above), right_below, right,
                  percent(right_below, right), above_fully, percent(above_fully, above));
    }
  }

  // Review flags with the confidence among them, judged as crosswalk_flag_figures judges.
  {
    std::printf(
        "\n| flags | wrong marked | right marked | unflagged | unflagged right | right "
        "flagged |\n|---|---|---|---|---|---|\n");
    const std::vector<bool> today = todays_flags(photos, true);
    const std::vector<bool> no_zero = todays_flags(photos, false);
    print_split("today's flags", photos, today);
    for (double t : {0.35, 0.5, 0.65}) {
      std::vector<bool> with(photos.size()), without(photos.size());
      for (std::size_t i = 0; i < photos.size(); ++i) {
        const auto& c = photos[i].opinion.confidence;
        const bool disagree = photos[i].printed.ok && (!c || *c < t);
        with[i] = today[i] || disagree;
        without[i] = no_zero[i] || disagree;
      }
      char title[128];
      std::snprintf(title, sizeof title, "today's + confidence below %.2f", t);
      print_split(title, photos, with);
      std::snprintf(title, sizeof title, "today's less wear 0, + confidence below %.2f", t);
      print_split(title, photos, without);
    }
    // The second wear estimate against the printed wear rate.
    for (double points : {10.0, 15.0, 20.0}) {
      for (double t : {0.5}) {
        std::vector<bool> f(photos.size());
        for (std::size_t i = 0; i < photos.size(); ++i) {
          const Photo& ph = photos[i];
          const auto& c = ph.opinion.confidence;
          const bool disagree = ph.printed.ok && (!c || *c < t);
          const bool wear_apart = ph.printed.ok && ph.opinion.wear &&
                                  std::fabs(ph.printed.wear - *ph.opinion.wear * 100.0) > points;
          f[i] = no_zero[i] || disagree || wear_apart;
        }
        char title[128];
        std::snprintf(title, sizeof title,
                      "today's less wear 0, + confidence below %.2f, + wears %.0f points apart", t,
                      points);
        print_split(title, photos, f);
      }
    }
  }

  // Other evidence the run has, as single flags on the measured results.
  {
    std::printf(
        "\n| candidate flag (measured results) | wrong marked | right marked |\n|---|---|---|\n");
    const auto tally = [&](const char* title, const auto& marks) {
      int wrong = 0, right = 0;
      for (const Photo& ph : photos) {
        if (!ph.printed.ok || !marks(ph)) continue;
        (ph.right ? right : wrong)++;
      }
      std::printf("| %s | %d | %d |\n", title, wrong, right);
    };
    for (double s : {0.4, 0.5, 0.6, 0.7}) {
      char title[96];
      std::snprintf(title, sizeof title, "template score below %.1f", s);
      tally(title, [&](const Photo& ph) { return ph.printed.score < s; });
    }
    for (double a : {5.0, 10.0, 20.0}) {
      char title[96];
      std::snprintf(title, sizeof title, "axis angle beyond %.0f degrees", a);
      tally(title, [&](const Photo& ph) { return std::fabs(ph.printed.axis_angle) > a; });
    }
    for (double w : {0.2, 0.3, 0.4}) {
      char title[96];
      std::snprintf(title, sizeof title, "closed mask white share above %.1f", w);
      tally(title, [&](const Photo& ph) { return ph.printed.white_share > w; });
    }
    for (double c : {0.35, 0.5, 0.65}) {
      char title[96];
      std::snprintf(title, sizeof title, "confidence below %.2f", c);
      tally(title,
            [&](const Photo& ph) { return !ph.opinion.confidence || *ph.opinion.confidence < c; });
    }
    tally("no second count", [&](const Photo& ph) { return !ph.opinion.count; });
    for (double points : {10.0, 15.0, 20.0}) {
      char title[96];
      std::snprintf(title, sizeof title, "second wear more than %.0f points from the printed",
                    points);
      tally(title, [&](const Photo& ph) {
        return ph.opinion.wear && std::fabs(ph.printed.wear - *ph.opinion.wear * 100.0) > points;
      });
    }
  }

  if (timing) {
    // One thread, so that the figure is a photo's own cost.
    std::map<std::string, std::vector<double>> ms;
    for (const Photo& ph : photos) {
      if (!ph.printed.located) continue;
      const fs::path png = fs::path(ph.workspace) / kCacheFolder / (ph.name + ".png");
      const cv::Mat window = cv::imread(png.string(), cv::IMREAD_COLOR);
      const auto start = std::chrono::steady_clock::now();
      const SecondOpinion o = cw::measure::second_opinion(window, ph.printed.count, params);
      const auto end = std::chrono::steady_clock::now();
      ms[std::to_string(window.cols) + "x" + std::to_string(window.rows)].push_back(
          std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::printf(
        "\n| window | photos | second opinion, median ms | slowest ms |\n|---|---|---|---|\n");
    for (const auto& [size, v] : ms) {
      std::printf("| %s | %zu | %.2f | %.2f |\n", size.c_str(), v.size(), cw::median_or(v, 0.0),
                  *std::max_element(v.begin(), v.end()));
    }
  }
  return 0;
}
