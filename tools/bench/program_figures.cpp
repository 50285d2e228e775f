#include "tools/bench/program_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "common/numeric.h"
#include "common/parallel.h"
#include "tools/bench/bench_data.h"
#include "tools/bench/program_run.h"

namespace cw::bench {
namespace {

namespace fs = std::filesystem;

// Different scenes written at most; further photos are copies of them under other names, so
// that a survey of hundreds of 12-megapixel photos takes minutes to write, not an hour.
constexpr int kDistinctScenes = 60;

std::string photo_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "IMG_%05d.JPG", i + 1);
  return name;
}

// A workspace of `photos` generated photos of `size` with the run's templates.
void write_survey(const std::string& root, cv::Size size, int photos) {
  const int distinct = std::min(photos, kDistinctScenes);
  write_workspace(root, {}, template_set(size, kRunTemplates), bench_settings(false, true));
  const fs::path folder = fs::path(root) / "input" / "crosswalk";
  // Scenes are made and written one at a time: a survey does not fit in memory.
  parallel_for(static_cast<std::size_t>(distinct), hardware_threads(), [&](std::size_t i) {
    const std::vector<NamedImage> one = photo_set(size, 1, 1 + i);
    const std::string path = (folder / photo_name(static_cast<int>(i))).string();
    if (!cv::imwrite(path, one.front().image)) throw std::runtime_error("cannot write " + path);
  });
  for (int i = distinct; i < photos; ++i) {
    fs::copy_file(folder / photo_name(i % distinct), folder / photo_name(i));
  }
}

// The workspace of the memory figure for `photos` photos of `size`: written under `scratch` and
// removed after its runs, or kept under `kept` and reused when a complete one is there already.
// A kept workspace holds the outputs of its last runs, which every run replaces as it starts.
class MemoryWorkspace {
 public:
  MemoryWorkspace(const std::string& scratch, const std::string& kept, cv::Size size, int photos)
      : kept_(!kept.empty()) {
    const std::string name = "memory_" + std::to_string(photos);
    if (!kept_) {
      root_ = scratch + name;
      write_survey(root_, size, photos);
      return;
    }
    root_ = (fs::path(kept) /
             (name + "_" + std::to_string(size.width) + "x" + std::to_string(size.height)))
                .string();
    const fs::path complete = fs::path(root_) / "complete";
    if (fs::exists(complete)) return;
    fs::remove_all(root_);
    write_survey(root_, size, photos);
    std::ofstream(complete) << "written whole\n";
  }
  ~MemoryWorkspace() {
    if (!kept_) fs::remove_all(root_);
  }
  MemoryWorkspace(const MemoryWorkspace&) = delete;
  MemoryWorkspace& operator=(const MemoryWorkspace&) = delete;

  const std::string& root() const { return root_; }

 private:
  bool kept_;
  std::string root_;
};

struct Median {
  double seconds = 0.0;
  double loading_seconds = 0.0;
  double peak_rss_mib = 0.0;
  long lines_at_peak = 0;  // of the run whose peak is nearest the median
  bool ok = true;
};

Median run_median(const std::string& root, unsigned workers, int repeats, std::ostream& out) {
  std::vector<double> seconds, loading, rss;
  std::vector<long> lines_at_peak;
  Median m;
  for (int r = 0; r < repeats; ++r) {
    const ProgramRun run = run_program_in_child(root, workers);
    if (run.exit_status != 0) {
      out << "the program run in " << root << " with " << workers << " workers ended with status "
          << run.exit_status << "\n";
      m.ok = false;
      return m;
    }
    seconds.push_back(run.seconds);
    loading.push_back(run.loading_seconds);
    rss.push_back(run.peak_rss_mib);
    lines_at_peak.push_back(run.lines_at_peak);
  }
  m.seconds = median(seconds).value();
  m.loading_seconds = median(loading).value();
  m.peak_rss_mib = median(rss).value();
  std::size_t nearest = 0;
  for (std::size_t r = 1; r < rss.size(); ++r) {
    if (std::abs(rss[r] - m.peak_rss_mib) < std::abs(rss[nearest] - m.peak_rss_mib)) nearest = r;
  }
  m.lines_at_peak = lines_at_peak[nearest];
  return m;
}

}  // namespace

void print_program_figures(const ProgramFigureOptions& options, const std::string& scratch,
                           std::ostream& out) {
  const unsigned all = hardware_threads();
  char line[200];
  out << "\nThe program itself, from start to exit (the check's decoding included), in generated "
         "workspaces on disk; "
      << kRunTemplates << " templates, corner files, no diagnostic images; median of "
      << options.repeats << " runs\n";

  const std::string throughput = scratch + "throughput";
  write_survey(throughput, options.throughput_size, options.throughput_photos);
  out << options.throughput_photos << " photos of " << size_label(options.throughput_size) << ":\n";
  std::snprintf(line, sizeof line, "%8s %9s %10s %9s %9s %13s\n", "workers", "seconds", "loading s",
                "photos/s", "speed-up", "peak RSS MiB");
  out << line;
  double one_worker = 0.0;
  for (const unsigned workers : {1u, all}) {
    const Median m = run_median(throughput, workers, options.repeats, out);
    if (!m.ok) continue;
    if (workers == 1) one_worker = m.seconds;
    const double speed_up = one_worker > 0.0 ? one_worker / m.seconds : 0.0;
    std::snprintf(line, sizeof line, "%8u %9.2f %10.2f %9.2f %8.2fx %13.0f\n", workers, m.seconds,
                  m.loading_seconds, options.throughput_photos / m.seconds, speed_up,
                  m.peak_rss_mib);
    out << line;
    if (all == 1) break;
  }
  fs::remove_all(throughput);

  out << "photos of " << size_label(options.memory_size) << ", " << all << " workers:\n";
  // "peak at line": how many results lines were written when the peak was reached (0: while
  // every worker matched its first photo); a peak that something kept per photo made would come
  // near the end of the longer runs.
  std::snprintf(line, sizeof line, "%8s %9s %10s %9s %13s %10s %13s\n", "photos", "seconds",
                "loading s", "photos/s", "peak RSS MiB", "vs first", "peak at line");
  out << line;
  double first_rss = 0.0;
  for (const int photos : options.memory_photos) {
    Median m;
    {
      const MemoryWorkspace workspace(scratch, options.workspaces, options.memory_size, photos);
      m = run_median(workspace.root(), all, options.repeats, out);
    }
    if (!m.ok) continue;
    if (first_rss == 0.0) first_rss = m.peak_rss_mib;
    std::snprintf(line, sizeof line, "%8d %9.2f %10.2f %9.2f %13.0f %9.1f%% %13ld\n", photos,
                  m.seconds, m.loading_seconds, photos / m.seconds, m.peak_rss_mib,
                  100.0 * (m.peak_rss_mib / first_rss - 1.0), m.lines_at_peak);
    out << line;
  }
}

}  // namespace cw::bench
