#include "app/driver.h"

#include <cstdio>
#include <exception>

#include "app/batch.h"
#include "app/image_loader.h"
#include "app/results_file.h"
#include "app/settings_reader.h"
#include "common/command_line.h"
#include "common/console.h"
#include "common/out_of_memory.h"
#include "common/stopwatch.h"

namespace cw::app {
namespace {

// The run's own messages: standard output, flushed at once so that they interleave sensibly
// with the progress shown on standard error.
void say(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void say_time(const char* format, double seconds) {
  std::printf(format, seconds);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// `what` on one line: OpenCV's messages end in a line feed.
std::string one_line(std::string what) {
  for (char& c : what) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!what.empty() && what.back() == ' ') what.pop_back();
  return what;
}

}  // namespace

void ResultsFile::begin() {
  try {
    files_.empty();
  } catch (const FileError& e) {
    throw results_file_aborted(tree_, "cannot create", e);
  }
}

void ResultsFile::append(const locate::PhotoLines& lines) {
  try {
    files_.append(lines.details, lines.results, IfMissing::kCreate);
  } catch (const FileError& e) {
    throw results_file_aborted(tree_, "cannot append to", e);
  }
}

void main(const Settings& settings, const OutputTree& output, locate::LineSink& lines,
          const DriverOptions& options) {
  Batch batch(settings, output, options.workers);
  say("\n[input images loading...]");
  const Stopwatch loading;
  say("crosswalk images...");
  batch.check_photos(options.input_folder,
                     options.files ? *options.files : list_photo_files(options.input_folder));
  say("template images...");
  batch.load_templates(options.template_folder);
  say_time("[input images loaded(time taken:%.2f s)!]", loading.seconds());
  say("\n[crosswalk detecting and counting...]");
  const Stopwatch detecting;
  if (!batch.photos().empty() && batch.templates().empty()) {
    warn(std::string("no templates in ") + options.template_folder + "; no photo can be located");
  }
  batch.run(lines, options.hooks);
  say_time("[crosswalk detected(time taken:%.2f s)!]", detecting.seconds());
}

int run_batch(const OutputTree& output, locate::LineSink& lines, const DriverOptions& options) {
  try {
    Settings settings;
    try {
      settings = read_settings(kSettingsPath);
    } catch (const SettingsError& e) {
      report_error(std::string(e.what()) + "; the run does not start");
      return kExitBadSettings;
    }
    main(settings, output, lines, options);
    return kExitOk;
  } catch (const RunAborted& e) {
    report_error(std::string(e.what()) + "; " + options.stopped);
    return kExitRunAborted;
  } catch (const std::exception& e) {
    if (is_out_of_memory(e)) {
      report_error("out of memory: " + one_line(e.what()) + "; " + options.stopped_out_of_memory);
    } else {
      report_error("unexpected failure: " + one_line(e.what()));
    }
    return kExitInternal;
  }
}

int run_program(const DriverOptions& options) {
  quiet_opencv_log();
  const OutputTree output(kOutputFolderPath);
  ResultsFile results(output);
  return run_batch(output, results, options);
}

}  // namespace cw::app
