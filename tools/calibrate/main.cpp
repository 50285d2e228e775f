// crosswalk_calibrate: finds the numeric settings under which the measurement agrees best with an
// inspector's labels. Started like crosswalk, in a working folder beside input/ and output/.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/image_loader.h"
#include "app/output_tree.h"
#include "app/settings_reader.h"
#include "common/command_line.h"
#include "common/console.h"
#include "common/file_writes.h"
#include "common/parallel.h"
#include "locate/crosswalk.h"
#include "locate/locator.h"
#include "tools/calibrate/checked_labels.h"
#include "tools/calibrate/labels.h"
#include "tools/calibrate/outputs.h"
#include "tools/calibrate/search.h"

namespace {

namespace fs = std::filesystem;
using namespace cw;
using namespace cw::calibrate;

constexpr const char* kProgram = "crosswalk_calibrate";
constexpr const char* kLabelsPath = "../input/labels.csv";
constexpr const char* kCalibrationFolder = "calibration";

enum Exit : int { kOk = 0, kOutputProblem = 1, kInputProblem = 2, kInternal = 3 };

// A failure that ends the program with a message and an exit status.
struct Stop {
  int status;
  std::string message;
};

std::mutex console_mutex;

void warning(const std::string& text) {
  const std::lock_guard<std::mutex> lock(console_mutex);
  std::cerr << kProgram << ": warning: " << text << '\n' << std::flush;
}

void note(const std::string& text) {
  const std::lock_guard<std::mutex> lock(console_mutex);
  std::cerr << kProgram << ": " << text << '\n' << std::flush;
}

void usage(std::ostream& out) {
  out << "usage: " << kProgram << " [--small-grid] [--threads N]\n"
      << "       " << kProgram << " --help | --version\n"
      << "Run in a working folder beside input/ and output/. Reads ../input/config.json, the\n"
      << "photos and templates, and ../input/labels.csv (header name,stripes,wear), or where\n"
      << "there is none the checks by eye of ../output/report/checks.csv that give a count;\n"
      << "writes ../output/calibration/config.json and ../output/calibration/report.txt.\n"
      << "  --small-grid  a few values per setting instead of the survey grid (quick checks)\n"
      << "  --threads N   worker threads (default: every core)\n";
}

struct Options {
  GridSize grid = GridSize::kFull;
  unsigned threads = 0;
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--small-grid") {
      o.grid = GridSize::kSmall;
    } else if (a == "--threads" && i + 1 < argc) {
      const std::string v = argv[++i];
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 1 || n > 1024) {
        throw Stop{kInputProblem, "--threads needs a whole number from 1 to 1024, not " + v};
      }
      o.threads = static_cast<unsigned>(n);
    } else if (a == "--help" || a == "-h") {
      usage(std::cout);
      std::exit(kOk);
    } else if (a == "--version") {
      write_version(std::cout, kProgram);
      std::exit(kOk);
    } else {
      usage(std::cerr);
      throw Stop{kInputProblem, "unknown argument " + a};
    }
  }
  if (o.threads == 0) o.threads = hardware_threads();
  return o;
}

std::string read_file(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw Stop{kInputProblem, path + ": is a folder, not a file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Stop{kInputProblem, path + ": cannot open the labels file"};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Stop{kInputProblem, path + ": cannot read the labels file"};
  return text.str();
}

// Put in place whole and on disk: a config.json cut short by a crash must not be what an
// inspector copies over the settings.
void write_output(const std::string& path, const std::string& text) {
  try {
    cw::write_file_durably(path, text);
  } catch (const cw::FileError& e) {
    throw Stop{kOutputProblem, e.what()};
  }
}

// Progress of the search stages on standard error, one display per stage.
class StageDisplay {
 public:
  void operator()(const std::string& stage, std::size_t done, std::size_t total) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stage != stage_ || !progress_) {
      if (progress_) progress_->finish();
      stage_ = stage;
      progress_ = std::make_unique<Progress>(stage + " (mask settings)", total, "");
    }
    progress_->update(done);
  }
  void finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (progress_) progress_->finish();
  }

 private:
  std::mutex mutex_;
  std::string stage_;
  std::unique_ptr<Progress> progress_;
};

// Measures every labelled photo under `c` afresh, and checks the printed result against
// crosswalk's own per-photo routine, so that the report states what crosswalk will print.
std::vector<Measurement> remeasure(const std::vector<LabelledPhoto>& labelled,
                                   const std::vector<NamedImage>& photos,
                                   const std::vector<NamedImage>& templates, const Settings& base,
                                   const Candidate& c, unsigned threads) {
  Settings quiet = with_candidate(base, c);
  quiet.save_image = false;  // nothing is written: the stages only compute
  quiet.save_json = false;
  const app::OutputTree tree(app::kOutputFolderPath);
  const locate::crosswalk cw(quiet, tree);
  std::vector<Measurement> out(labelled.size());
  parallel_for(labelled.size(), threads, [&](std::size_t i) {
    const NamedImage& photo = photos[labelled[i].photo];
    out[i] = measure_prepared(prepare_photo(photo, templates), c);
    const locate::PhotoOutcome outcome = cw.process_photo(photo, templates, locate::methods[1]);
    if (!(Measurement{outcome.result, out[i].stripes_seen} == out[i])) {
      throw Stop{kInternal,
                 photo.name + ": the calibration's measurement differs from crosswalk's"};
    }
  });
  return out;
}

Tally tally_of(const Survey& survey, const std::vector<Measurement>& ms) {
  std::vector<Tally> folds(static_cast<std::size_t>(survey.folds()));
  for (std::size_t i = 0; i < ms.size(); ++i) {
    folds[static_cast<std::size_t>(survey.fold_of(i))].add(survey.label(i), ms[i]);
  }
  Tally t;
  for (const Tally& f : folds) t.add(f);
  return t;
}

int run(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  quiet_opencv_log();

  Settings settings;
  try {
    settings = app::read_settings(app::kSettingsPath);
  } catch (const app::SettingsError& e) {
    throw Stop{kInputProblem, std::string(e.what()) + "; nothing is calibrated"};
  }

  // Without a labels file, the inspector's checks by eye of the last survey label its photos,
  // so that a season's checks tune the next season's settings.
  LabelSheet sheet;
  std::string labels_path = kLabelsPath;
  std::error_code exists_ec;
  if (!fs::exists(kLabelsPath, exists_ec) && fs::is_regular_file(kChecksPath, exists_ec)) {
    labels_path = kChecksPath;
    sheet = labels_from_checks(tools::parse_checks(read_file(kChecksPath)));
  } else {
    try {
      sheet = parse_labels(read_file(kLabelsPath));
    } catch (const LabelsError& e) {
      throw Stop{kInputProblem, std::string(kLabelsPath) + ": " + e.what()};
    }
  }

  const app::OutputTree tree(app::kOutputFolderPath);
  std::error_code ec;
  if (!fs::is_directory(tree.root(), ec)) {
    throw Stop{kOutputProblem, "the output folder " + tree.root() + " does not exist"};
  }

  const std::vector<NamedImage> photos = app::image_read(app::kInputFolderPath);
  const std::vector<NamedImage> templates = app::image_read(app::kTemplateFolderPath);
  std::vector<std::string> names;
  for (const NamedImage& p : photos) names.push_back(p.name);
  const LabelMatch match = match_labels(sheet.labels, names);

  std::vector<LabelProblem> problems = sheet.problems;
  problems.insert(problems.end(), match.problems.begin(), match.problems.end());
  std::stable_sort(problems.begin(), problems.end(),
                   [](const LabelProblem& a, const LabelProblem& b) { return a.line < b.line; });
  std::vector<std::string> unused_rows;
  for (const LabelProblem& i : problems) {
    const std::string where = "line " + std::to_string(i.line) + ": " + i.message;
    unused_rows.push_back(where);
    warning(labels_path + ":" + std::to_string(i.line) + ": " + i.message +
            "; the row is not used");
  }
  if (match.photos.empty()) {
    throw Stop{kInputProblem, std::string("no labelled photo to calibrate against: ") +
                                  labels_path + " names none of the photos in " +
                                  app::kInputFolderPath};
  }
  if (templates.empty()) warning(std::string("no templates in ") + app::kTemplateFolderPath);

  std::vector<Label> labels;
  for (const LabelledPhoto& lp : match.photos) labels.push_back(lp.label);
  std::vector<PreparedPhoto> prepared(match.photos.size());
  {
    Progress progress("locating the crossings", match.photos.size(), "");
    std::atomic<std::size_t> done{0};
    std::mutex m;
    parallel_for(match.photos.size(), options.threads, [&](std::size_t i) {
      prepared[i] = prepare_photo(photos[match.photos[i].photo], templates);
      const std::lock_guard<std::mutex> lock(m);
      progress.update(++done);
    });
  }
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    if (prepared[i].failure) {
      const std::string why = prepared[i].not_located ? locate::to_string(*prepared[i].not_located)
                                                      : measure::to_string(*prepared[i].failure);
      warning(labels[i].name + ": " + why + "; it gives ERROR under every setting");
    }
  }

  const Survey survey(labels, std::move(prepared), fold_count(labels.size()));
  const Candidate current = candidate_of(settings);
  note("searching " + std::to_string(survey.size()) + " labelled photos on " +
       std::to_string(options.threads) + " threads");
  StageDisplay display;
  const SearchResult result =
      search(survey, current, options.grid, options.threads, 10, std::ref(display));
  display.finish();

  note("measuring the labelled photos again under the current and the searched settings");
  const Settings searched = with_candidate(settings, result.searched.candidate);
  const Settings recommended = with_candidate(settings, result.recommended.candidate);
  ReportData data;
  data.labels_path = labels_path;
  data.photo_folder = app::kInputFolderPath;
  data.photos_found = photos.size();
  data.unlabelled = match.unlabelled;
  data.unused_rows = unused_rows;
  data.current = settings;
  data.searched = searched;
  data.recommended = recommended;
  data.search = result;
  const std::vector<Measurement> now =
      remeasure(match.photos, photos, templates, settings, current, options.threads);
  const std::vector<Measurement> found = remeasure(match.photos, photos, templates, settings,
                                                   result.searched.candidate, options.threads);
  const std::vector<Measurement>& then = result.recommendation.change() ? found : now;
  if (!(tally_of(survey, now) == result.current.tally) ||
      !(tally_of(survey, found) == result.searched.tally) ||
      !(tally_of(survey, then) == result.recommended.tally)) {
    throw Stop{kInternal, "the search's scores differ from the photos measured again"};
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    data.photos.push_back(PhotoReport{labels[i], now[i], then[i], found[i]});
  }

  const std::string folder = tree.root() + kCalibrationFolder;
  if (!fs::exists(folder, ec)) fs::create_directory(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    throw Stop{kOutputProblem, "cannot create the folder " + folder};
  }
  const std::string config_path = folder + "/config.json";
  const std::string report_path = folder + "/report.txt";
  const std::string config = config_text(recommended);
  if (candidate_of(app::parse_settings(config, config_path)) != result.recommended.candidate) {
    throw Stop{kInternal, "the settings file would not read back as the recommended settings"};
  }
  write_output(config_path, config);
  write_output(report_path, report_text(data));

  std::printf("\n[calibration]\n%s", console_summary(result).c_str());
  std::printf("written: %s\nwritten: %s\n", config_path.c_str(), report_path.c_str());
  std::fflush(stdout);
  char took[64];
  std::snprintf(took, sizeof took, "search took %.2f s on %u threads", result.seconds,
                result.threads);
  note(took);
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Stop& s) {
    std::cerr << kProgram << ": error: " << s.message << '\n';
    return s.status;
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": error: unexpected failure: " << e.what() << '\n';
    return kInternal;
  }
}
