#pragma once
// The benchmark names, the figures collected from every run and the tables printed from them.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace cw::bench {

// The per-photo stages in processing order. "locate" is timed once per template count; the
// others do not depend on it.
const std::vector<std::string>& stage_names();

// "stage/<stage>/<W>x<H>/templates:<t>"; the template count only for "locate".
std::string stage_benchmark(const std::string& stage, cv::Size size, int templates);

// "photo/<W>x<H>/templates:<t>/images:<on|off>": one photo's whole processing and records.
std::string photo_benchmark(cv::Size size, int templates, bool images);

// "run/<W>x<H>/photos:<n>/workers:<w>/opencv_threads:<c>": cw_detector over a photo set held in
// memory; <c> is "auto" (OpenCV's own choice) or a number.
std::string run_benchmark(cv::Size size, int photos, unsigned workers, int opencv_threads);

// Prints what Google Benchmark prints, and keeps the real time of every run for the tables.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  // Coloured output only on a terminal.
  FigureReporter();
  void ReportRuns(const std::vector<Run>& runs) override;

  // Real time per iteration of the named benchmark in milliseconds (the median when it was
  // repeated); nothing when it did not run.
  std::optional<double> milliseconds(const std::string& name) const;

 private:
  std::map<std::string, double> ms_;
};

// Per photo size: each stage's time and its share of the photo's time, one column per template
// count. Sizes none of whose benchmarks ran are left out.
void print_stage_tables(const FigureReporter& figures, const std::vector<cv::Size>& sizes,
                        std::ostream& out);

// One line per run configuration that ran: seconds, photos per second and the speed-up over
// one worker with OpenCV's own threading.
struct RunConfig {
  cv::Size size;
  int photos = 0;
  unsigned workers = 1;
  int opencv_threads = 0;  // 0: OpenCV's own choice
};
void print_run_table(const FigureReporter& figures, const std::vector<RunConfig>& runs,
                     std::ostream& out);

}  // namespace cw::bench
