// crosswalk_bench: times every stage of one photo at three photo sizes with one to four templates,
// whole runs over a photo set with one worker and with all of them, and the peak memory of the
// program against the decoded size of its photos.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <opencv2/core.hpp>
#include <thread>
#include <tuple>

#include "app/driver.h"
#include "app/output_tree.h"
#include "app/results_file.h"
#include "common/command_line.h"
#include "common/file_writes.h"
#include "condition/colour_suppression.h"
#include "condition/gamma.h"
#include "condition/masks.h"
#include "locate/crosswalk.h"
#include "locate/locator.h"
#include "locate/photo_details.h"
#include "locate/photo_stages.h"
#include "locate/result_record.h"
#include "measure/axis.h"
#include "measure/second_opinion/second_opinion.h"
#include "measure/second_opinion/strip_count.h"
#include "measure/second_opinion/whole_photo.h"
#include "measure/stripe_runs.h"
#include "tools/bench/bench_data.h"
#include "tools/bench/figures.h"
#include "tools/bench/program_figures.h"
#include "tools/bench/program_run.h"

namespace cw::bench {
namespace {

using benchmark::State;

// Options of this program, taken out of the arguments before Google Benchmark reads them.
struct Options {
  std::vector<cv::Size> run_sizes = {{1920, 1080}};
  int photos_per_core = 4;
  bool program_runs = true;
  bool program_only = false;  // only the program's own figures, no Google Benchmark runs
  ProgramFigureOptions program;
};

unsigned all_workers() { return std::max(1u, std::thread::hardware_concurrency()); }

// The scratch folder every output goes to; removed when the program ends.
const std::string& scratch_root() {
  static const std::string root = [] {
    char pattern[] = "/tmp/crosswalk_bench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("cannot create a scratch folder in /tmp");
    return std::string(made) + "/";
  }();
  return root;
}

const app::OutputTree& output_tree() {
  static const app::OutputTree tree = [] {
    std::filesystem::create_directories(scratch_root() + "output");
    return app::OutputTree(scratch_root() + "output/");
  }();
  return tree;
}

struct PhotoSet {
  std::vector<NamedImage> photos;
  std::vector<NamedImage> templates;
};

// Held for the whole program: generating a large set takes longer than a run over it.
PhotoSet& photo_set_for(cv::Size size, int photos) {
  static std::map<std::tuple<int, int, int>, PhotoSet> sets;
  const auto key = std::make_tuple(size.width, size.height, photos);
  auto it = sets.find(key);
  if (it == sets.end()) {
    it = sets.emplace(key, PhotoSet{photo_set(size, photos), template_set(size, kRunTemplates)})
             .first;
  }
  return it->second;
}

std::vector<NamedImage> first_templates(const StageInputs& in, int t) {
  return std::vector<NamedImage>(in.templates.begin(), in.templates.begin() + t);
}

measure::CounterOutput count_of(const StageInputs& in) {
  if (!in.axis) {
    return measure::CounterOutput{
        measure::CountResult::failure(measure::MeasureError::kNoWhitePixel), std::nullopt, 0, {}};
  }
  return measure::counter(in.img_gray, in.img_original_gray, *in.axis,
                          locate::stage_params(bench_settings(false, false)).count);
}

benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* b) {
  return b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void register_stage_benchmarks(cv::Size size) {
  for (int t = 1; t <= kMaxTemplates; ++t) {
    timed(benchmark::RegisterBenchmark(
        stage_benchmark("locate", size, t).c_str(), [size, t](State& st) {
          const StageInputs& in = stage_inputs(size);
          const std::vector<NamedImage> templates = first_templates(in, t);
          for (auto _ : st) {
            benchmark::DoNotOptimize(
                locate::locate_crossing(in.photo.image, templates, locate::methods[1]));
          }
        }));
  }
  timed(benchmark::RegisterBenchmark(
      stage_benchmark("crop+stretch", size, 0).c_str(), [size](State& st) {
        const StageInputs& in = stage_inputs(size);
        const locate::crosswalk stages(locate::stage_params(bench_settings(false, false)));
        for (auto _ : st) {
          const locate::CropWindow window = locate::crop_window(in.box, size);
          benchmark::DoNotOptimize(
              stages.resize(size.width, size.height, in.photo.image(window.crop_rect())));
        }
      }));
  timed(benchmark::RegisterBenchmark(stage_benchmark("gamma", size, 0).c_str(), [size](State& st) {
    const StageInputs& in = stage_inputs(size);
    const double gamma = bench_settings(false, false).gamma;
    for (auto _ : st) {
      benchmark::DoNotOptimize(
          condition::apply_gamma(in.img_resize, condition::gamma_table(gamma)));
    }
  }));
  timed(benchmark::RegisterBenchmark(stage_benchmark("hsv", size, 0).c_str(), [size](State& st) {
    const StageInputs& in = stage_inputs(size);
    const double s_thresh = bench_settings(false, false).s_thresh;
    for (auto _ : st) benchmark::DoNotOptimize(condition::hsv(in.gamma_img, s_thresh));
  }));
  timed(benchmark::RegisterBenchmark(stage_benchmark("masks", size, 0).c_str(), [size](State& st) {
    // Both masks, as the run makes them: the closed one, then the raw one.
    const StageInputs& in = stage_inputs(size);
    const locate::crosswalk stages(locate::stage_params(bench_settings(false, false)));
    for (auto _ : st) {
      benchmark::DoNotOptimize(stages.gray(in.img_hsv));
      benchmark::DoNotOptimize(condition::otsu_mask(in.img_hsv));
    }
  }));
  timed(benchmark::RegisterBenchmark(stage_benchmark("axis", size, 0).c_str(), [size](State& st) {
    const StageInputs& in = stage_inputs(size);
    for (auto _ : st) benchmark::DoNotOptimize(measure::PCA(in.img_gray));
  }));
  timed(benchmark::RegisterBenchmark(stage_benchmark("count", size, 0).c_str(), [size](State& st) {
    const StageInputs& in = stage_inputs(size);
    if (!in.axis) {
      st.SkipWithError("the generated photo's closed mask has no white pixel");
      return;
    }
    for (auto _ : st) benchmark::DoNotOptimize(count_of(in));
  }));
  timed(
      benchmark::RegisterBenchmark(stage_benchmark("opinion", size, 0).c_str(), [size](State& st) {
        const StageInputs& in = stage_inputs(size);
        const std::optional<int> printed = count_of(in).result.ok()
                                               ? std::optional<int>(count_of(in).result.cw_num())
                                               : std::nullopt;
        for (auto _ : st) benchmark::DoNotOptimize(measure::second_opinion(in.img_resize, printed));
      }));
  timed(benchmark::RegisterBenchmark(stage_benchmark("whole", size, 0).c_str(), [size](State& st) {
    // The count in the whole photo, as the run makes it for every photo, with its window.
    const StageInputs& in = stage_inputs(size);
    const std::optional<cv::Rect> window = in.window.crop_rect();
    for (auto _ : st) {
      benchmark::DoNotOptimize(measure::whole_photo_search(in.photo.image, window));
    }
  }));
  timed(benchmark::RegisterBenchmark(stage_benchmark("strips", size, 0).c_str(), [size](State& st) {
    // The second count of the whole photo, along strips across its bars, made for every photo.
    const StageInputs& in = stage_inputs(size);
    for (auto _ : st) benchmark::DoNotOptimize(measure::strip_count(in.photo.image));
  }));
  timed(benchmark::RegisterBenchmark(stage_benchmark("band", size, 0).c_str(), [size](State& st) {
    // The second opinion once more, in the band window that the whole-photo search found, as the
    // run makes it for every photo with such a band: its stretch and its count.
    const StageInputs& in = stage_inputs(size);
    const std::optional<cv::Rect> rows =
        measure::whole_photo_search(in.photo.image, in.window.crop_rect()).band_window;
    if (!rows) {
      st.SkipWithError("the whole-photo search finds no band of upright bars in the photo");
      return;
    }
    const locate::crosswalk stages(locate::stage_params(bench_settings(false, false)));
    const measure::CountResult result = count_of(in).result;
    for (auto _ : st) {
      benchmark::DoNotOptimize(stages.whole_photo_opinion(in.photo.image, *rows, result));
    }
  }));
  timed(
      benchmark::RegisterBenchmark(stage_benchmark("details", size, 0).c_str(), [size](State& st) {
        // The details line of the photo as the run makes it with three templates, appended to the
        // details file.
        const StageInputs& in = stage_inputs(size);
        const app::OutputTree& tree = output_tree();
        const locate::crosswalk stages(locate::stage_params(bench_settings(false, false)));
        const locate::PhotoOutcome outcome =
            stages.process_photo(in.photo, first_templates(in, kRunTemplates), locate::methods[1]);
        write_file(tree.details_file(), "");
        for (auto _ : st) {
          append_file(tree.details_file(),
                      locate::details_line(in.photo.name, outcome.result, outcome.details),
                      IfMissing::kFail);
        }
      }));
  timed(
      benchmark::RegisterBenchmark(stage_benchmark("records", size, 0).c_str(), [size](State& st) {
        const StageInputs& in = stage_inputs(size);
        const app::OutputTree& tree = output_tree();
        const measure::CountResult result = count_of(in).result;
        app::empty_results_file(tree);
        for (auto _ : st) {
          app::append_results_line(tree, locate::results_line(in.photo.name, result));
          app::write_stage_text(tree, app::kStageJsonAfter, in.photo.name, ".json",
                                locate::corner_file_text(in.window));
        }
      }));
  timed(benchmark::RegisterBenchmark(stage_benchmark("images", size, 0).c_str(), [size](State& st) {
    // The diagnostic images a photo gets with save_image, drawn and written as the program
    // does it, the grey mask read back twice.
    const StageInputs& in = stage_inputs(size);
    const app::OutputTree& tree = output_tree();
    const std::string& name = in.photo.name;
    const measure::CounterOutput count = count_of(in);
    for (auto _ : st) {
      cv::Mat detected = in.photo.image.clone();
      locate::draw_template_box(detected, in.box);
      app::write_stage_image(tree, app::kStageDetected, name, detected);
      app::write_stage_image(tree, app::kStageTransformed, name, in.img_resize);
      app::write_stage_image(tree, app::kStageHsv, name, in.img_hsv);
      app::write_stage_image(tree, app::kStageGray, name, in.img_gray);
      if (in.axis) {
        cv::Mat drawing = app::read_stage_image(tree, app::kStageGray, name);
        measure::draw_axis(drawing, *in.axis);
        app::write_stage_image(tree, app::kStagePca, name, drawing);
      }
      if (count.ends) {
        cv::Mat drawing = app::read_stage_image(tree, app::kStageGray, name);
        measure::draw_ends(drawing, count.ends->first, count.ends->second);
        app::write_stage_image(tree, app::kStageWidth, name, drawing);
      }
      cv::Mat after = in.photo.image.clone();
      locate::draw_window_outline(after, in.window);
      app::write_stage_image(tree, app::kStageDetectedAfter, name, after);
    }
  }));
  for (const bool images : {false, true}) {
    for (int t = 1; t <= kMaxTemplates; ++t) {
      timed(benchmark::RegisterBenchmark(
          photo_benchmark(size, t, images).c_str(), [size, t, images](State& st) {
            const StageInputs& in = stage_inputs(size);
            const std::vector<NamedImage> templates = first_templates(in, t);
            const Settings settings = bench_settings(images, images);
            const locate::crosswalk cw(settings, output_tree());
            app::ResultsFile results(output_tree());
            results.begin();
            for (auto _ : st) {
              // The records draw on the photo, so each pass gets a fresh copy.
              st.PauseTiming();
              NamedImage photo{in.photo.name, in.photo.image.clone()};
              st.ResumeTiming();
              const locate::PhotoOutcome outcome =
                  cw.process_photo(photo, templates, locate::methods[1]);
              cw.record_line(results, photo.name, outcome);
              cw.record_outputs(photo, outcome);
            }
          }));
    }
  }
}

std::vector<RunConfig> run_configs(const Options& options) {
  std::vector<RunConfig> configs;
  const unsigned all = all_workers();
  const int photos = options.photos_per_core * static_cast<int>(all);
  for (const cv::Size size : options.run_sizes) {
    for (const unsigned workers : {1u, all}) {
      for (const int opencv_threads : {0, 1}) {
        configs.push_back(RunConfig{size, photos, workers, opencv_threads});
        if (all == 1) break;
      }
    }
  }
  return configs;
}

void register_run_benchmarks(const std::vector<RunConfig>& configs) {
  for (const RunConfig& r : configs) {
    timed(benchmark::RegisterBenchmark(
              run_benchmark(r.size, r.photos, r.workers, r.opencv_threads).c_str(),
              [r](State& st) {
                PhotoSet& set = photo_set_for(r.size, r.photos);
                const Settings settings = bench_settings(false, true);
                const locate::crosswalk cw(settings, output_tree());
                // The photos stay decoded in memory: these rows time the processing alone.
                std::vector<PhotoFile> files;
                for (const NamedImage& p : set.photos) {
                  files.push_back(PhotoFile{p.name, "", p.image.size(), {}});
                }
                locate::RunOptions options;
                options.workers = r.workers;
                options.read = [&set](std::size_t i, const PhotoFile&) {
                  return set.photos[i].image;  // nothing draws on it without save_image
                };
                if (r.opencv_threads > 0) cv::setNumThreads(r.opencv_threads);
                app::ResultsFile results(output_tree());
                for (auto _ : st) {
                  cw.cw_detector(files, set.templates, locate::methods[1], results, options);
                }
                cv::setNumThreads(-1);  // back to OpenCV's own choice
                st.SetItemsProcessed(st.iterations() * r.photos);
              }))
        ->Iterations(1);
  }
}

bool take_option(const char* arg, const char* name, std::string& value) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

std::vector<cv::Size> parse_sizes(const std::string& text) {
  std::vector<cv::Size> sizes;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    int w = 0;
    int h = 0;
    if (std::sscanf(item.c_str(), "%dx%d", &w, &h) != 2 || w < 32 || h < 32) {
      throw std::invalid_argument("not a photo size: " + item + " (write it as 1920x1080)");
    }
    sizes.emplace_back(w, h);
    pos = end + 1;
  }
  return sizes;
}

std::vector<int> parse_counts(const std::string& text) {
  std::vector<int> counts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    const int n = std::atoi(text.substr(pos, end - pos).c_str());
    if (n < 1) throw std::invalid_argument("not a photo count: " + text.substr(pos, end - pos));
    counts.push_back(n);
    pos = end + 1;
  }
  return counts;
}

// Removes this program's own options from the arguments and returns them.
Options take_options(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (take_option(argv[i], "--run_sizes", value)) {
      options.run_sizes = parse_sizes(value);
    } else if (take_option(argv[i], "--photos_per_core", value)) {
      options.photos_per_core = std::max(1, std::atoi(value.c_str()));
    } else if (std::strcmp(argv[i], "--no_program_runs") == 0) {
      options.program_runs = false;
    } else if (std::strcmp(argv[i], "--program_only") == 0) {
      options.program_only = true;
    } else if (take_option(argv[i], "--program_photos", value)) {
      options.program.throughput_photos = std::max(1, std::atoi(value.c_str()));
    } else if (take_option(argv[i], "--memory_size", value)) {
      options.program.memory_size = parse_sizes(value).at(0);
    } else if (take_option(argv[i], "--memory_photos", value)) {
      options.program.memory_photos = parse_counts(value);
    } else if (take_option(argv[i], "--repeats", value)) {
      options.program.repeats = std::max(1, std::atoi(value.c_str()));
    } else if (take_option(argv[i], "--workspaces", value)) {
      options.program.workspaces = value;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return options;
}

}  // namespace
}  // namespace cw::bench

int main(int argc, char** argv) {
  using namespace cw::bench;
  constexpr const char* kUsage =
      "usage: crosswalk_bench [OPTION...] [--benchmark_...]\n"
      "       crosswalk_bench --help | --version\n"
      "  Figures for every stage and for whole runs of the program. Its own options:\n"
      "  --run_sizes=WxH[,WxH...] (default 1920x1080), --photos_per_core=N (default 4),\n"
      "  --no_program_runs, --program_only, --program_photos=N (default 40),\n"
      "  --memory_size=WxH (default 4000x3000), --memory_photos=N[,N...] (default 60,600),\n"
      "  --repeats=N (default 3), --workspaces=DIR (keeps the memory figures' workspaces there\n"
      "  and reuses them); the --benchmark_... options are Google Benchmark's.\n";
  if (argc == 2 && cw::standard_option(argv[1]) == cw::StandardOption::kHelp) {
    std::cout << kUsage;
    return 0;
  }
  if (argc == 2 && cw::standard_option(argv[1]) == cw::StandardOption::kVersion) {
    cw::write_version(std::cout, "crosswalk_bench");
    return 0;
  }
  int status = 0;
  if (program_run_requested(argc, argv, status)) return status;
  try {
    const Options options = take_options(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
      std::cerr << kUsage;
      return 2;
    }
    if (!options.program_only) {
      benchmark::AddCustomContext("hardware concurrency", std::to_string(all_workers()));
      benchmark::AddCustomContext("OpenCV threads", std::to_string(cv::getNumThreads()));
      for (const cv::Size size : bench_sizes()) register_stage_benchmarks(size);
      const std::vector<RunConfig> runs = run_configs(options);
      register_run_benchmarks(runs);
      FigureReporter figures;
      benchmark::RunSpecifiedBenchmarks(&figures);
      print_stage_tables(figures, bench_sizes(), std::cout);
      print_run_table(figures, runs, std::cout);
    }
    if (options.program_runs || options.program_only) {
      print_program_figures(options.program, scratch_root(), std::cout);
    }
    benchmark::Shutdown();
  } catch (const std::exception& e) {
    std::cerr << "crosswalk_bench: " << e.what() << "\n";
    std::filesystem::remove_all(scratch_root());
    return 1;
  }
  std::filesystem::remove_all(scratch_root());
  return 0;
}
