#include "tools/bench/figures.h"

#include <unistd.h>

#include <cstdio>

#include "tools/bench/bench_data.h"

namespace cw::bench {
namespace {

double to_milliseconds(double value, benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return value / 1e6;
    case benchmark::kMicrosecond:
      return value / 1e3;
    case benchmark::kMillisecond:
      return value;
    case benchmark::kSecond:
      return value * 1e3;
  }
  return value;
}

std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string pad(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string pad_right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// "12.3 ms  45.1%" for a stage, or blanks when a figure is missing.
std::string cell(std::optional<double> ms, std::optional<double> photo_ms) {
  if (!ms) return pad("-", 16);
  std::string c = pad(format("%.2f", *ms), 9);
  c += photo_ms && *photo_ms > 0.0 ? pad(format("%.1f%%", 100.0 * *ms / *photo_ms), 7) : "       ";
  return c;
}

}  // namespace

const std::vector<std::string>& stage_names() {
  static const std::vector<std::string> names = {"locate", "crop+stretch", "gamma",   "hsv",
                                                 "masks",  "axis",         "count",   "opinion",
                                                 "whole",  "details",      "records", "images"};
  return names;
}

std::string stage_benchmark(const std::string& stage, cv::Size size, int templates) {
  std::string name = "stage/" + stage + "/" + size_label(size);
  if (stage == "locate") name += "/templates:" + std::to_string(templates);
  return name;
}

std::string photo_benchmark(cv::Size size, int templates, bool images) {
  return "photo/" + size_label(size) + "/templates:" + std::to_string(templates) +
         (images ? "/images:on" : "/images:off");
}

std::string run_benchmark(cv::Size size, int photos, unsigned workers, int opencv_threads) {
  return "run/" + size_label(size) + "/photos:" + std::to_string(photos) +
         "/workers:" + std::to_string(workers) + "/opencv_threads:" +
         (opencv_threads == 0 ? std::string("auto") : std::to_string(opencv_threads));
}

FigureReporter::FigureReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) == 1 ? OO_ColorTabular : OO_Tabular) {}

void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Iteration || median) {
      // A repeated benchmark reports its runs first and their median after them, which wins:
      // on a shared machine it is less swayed by a burst of other work than the mean. The
      // function name is the registered name, without the "/real_time" suffix.
      ms_[run.run_name.function_name] = to_milliseconds(run.GetAdjustedRealTime(), run.time_unit);
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

std::optional<double> FigureReporter::milliseconds(const std::string& name) const {
  const auto it = ms_.find(name);
  if (it == ms_.end()) return std::nullopt;
  return it->second;
}

void print_stage_tables(const FigureReporter& figures, const std::vector<cv::Size>& sizes,
                        std::ostream& out) {
  for (const cv::Size size : sizes) {
    bool any = false;
    for (int t = 1; t <= kMaxTemplates; ++t) {
      any = any || figures.milliseconds(photo_benchmark(size, t, true)) ||
            figures.milliseconds(stage_benchmark("locate", size, t));
    }
    if (!any) continue;
    out << "\nStages at " << size_label(size)
        << ": milliseconds per photo and share of the photo's time with every diagnostic image "
           "and corner file written\n";
    out << pad_right("stage", 26);
    for (int t = 1; t <= kMaxTemplates; ++t) {
      out << pad(std::to_string(t) + (t == 1 ? " template " : " templates"), 16);
    }
    out << "\n";
    for (const std::string& stage : stage_names()) {
      out << pad_right(stage, 26);
      for (int t = 1; t <= kMaxTemplates; ++t) {
        out << cell(figures.milliseconds(stage_benchmark(stage, size, t)),
                    figures.milliseconds(photo_benchmark(size, t, true)));
      }
      out << "\n";
    }
    // What the stage figures leave out: copies, the folder rule, the program's bookkeeping.
    out << pad_right("rest of the photo", 26);
    for (int t = 1; t <= kMaxTemplates; ++t) {
      const std::optional<double> photo = figures.milliseconds(photo_benchmark(size, t, true));
      std::optional<double> rest = photo;
      for (const std::string& stage : stage_names()) {
        const std::optional<double> ms = figures.milliseconds(stage_benchmark(stage, size, t));
        if (!ms || !rest) {
          rest.reset();
          break;
        }
        *rest -= *ms;
      }
      out << cell(rest, photo);
    }
    out << "\n" << pad_right("photo, images and json", 26);
    for (int t = 1; t <= kMaxTemplates; ++t) {
      const std::optional<double> photo = figures.milliseconds(photo_benchmark(size, t, true));
      out << cell(photo, photo);
    }
    out << "\n" << pad_right("photo, results line only", 26);
    for (int t = 1; t <= kMaxTemplates; ++t) {
      out << cell(figures.milliseconds(photo_benchmark(size, t, false)),
                  figures.milliseconds(photo_benchmark(size, t, true)));
    }
    out << "\n";
    // What the second opinion and the details line add to a photo of a survey.
    const std::optional<double> opinion = figures.milliseconds(stage_benchmark("opinion", size, 0));
    const std::optional<double> details = figures.milliseconds(stage_benchmark("details", size, 0));
    const std::optional<double> photo =
        figures.milliseconds(photo_benchmark(size, kRunTemplates, false));
    if (opinion && details && photo && *photo > 0.0) {
      out << "second opinion and details: " << format("%.2f", *opinion + *details) << " ms, "
          << format("%.1f%%", 100.0 * (*opinion + *details) / *photo) << " of a photo with "
          << kRunTemplates << " templates and its results line only\n";
    }
    const std::optional<double> whole = figures.milliseconds(stage_benchmark("whole", size, 0));
    if (whole && photo && *photo > 0.0) {
      out << "count in the whole photo: " << format("%.2f", *whole) << " ms, "
          << format("%.1f%%", 100.0 * *whole / *photo) << " of a photo with " << kRunTemplates
          << " templates and its results line only\n";
    }
    const std::optional<double> strips = figures.milliseconds(stage_benchmark("strips", size, 0));
    const std::optional<double> band = figures.milliseconds(stage_benchmark("band", size, 0));
    if (whole && strips && band && photo && *photo > 0.0) {
      const double all = *whole + *strips + *band;
      out << "the three counts of the whole photo (search, strips, second opinion in its band): "
          << format("%.2f", all) << " ms, " << format("%.1f%%", 100.0 * all / *photo)
          << " of a photo with " << kRunTemplates << " templates and its results line only\n";
    }
  }
}

void print_run_table(const FigureReporter& figures, const std::vector<RunConfig>& runs,
                     std::ostream& out) {
  bool header = false;
  for (const RunConfig& r : runs) {
    const std::optional<double> ms =
        figures.milliseconds(run_benchmark(r.size, r.photos, r.workers, r.opencv_threads));
    if (!ms) continue;
    if (!header) {
      out << "\nWhole runs of cw_detector over photos held in memory (" << kRunTemplates
          << " templates, corner files, no diagnostic images)\n"
          << pad_right("size", 11) << pad("photos", 7) << pad("workers", 8)
          << pad("opencv threads", 15) << pad("seconds", 9) << pad("photos/s", 10)
          << pad("speed-up", 9) << "\n";
      header = true;
    }
    const std::optional<double> base = figures.milliseconds(run_benchmark(r.size, r.photos, 1, 0));
    out << pad_right(size_label(r.size), 11) << pad(std::to_string(r.photos), 7)
        << pad(std::to_string(r.workers), 8)
        << pad(r.opencv_threads == 0 ? "auto" : std::to_string(r.opencv_threads), 15)
        << pad(format("%.2f", *ms / 1e3), 9) << pad(format("%.2f", r.photos / (*ms / 1e3)), 10)
        << pad(base ? format("%.2fx", *base / *ms) : "-", 9) << "\n";
  }
}

}  // namespace cw::bench
