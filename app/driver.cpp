#include "app/driver.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "app/batch.h"
#include "app/console.h"
#include "app/image_loader.h"
#include "app/settings_reader.h"
#include "app/stage_files.h"
#include "common/out_of_memory.h"

namespace cw::app {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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

int out_of_memory(const char* what) {
  report_error("out of memory: " + one_line(what) +
               "; the run stops, and the results lines of the photos before it are kept");
  return kExitInternal;
}

}  // namespace

void main(const Settings& settings, const OutputTree& output, const DriverOptions& options) {
  Batch batch(settings, output, options.workers);
  say("\n[input images loading...]");
  const Clock::time_point load_start = Clock::now();
  say("crosswalk images...");
  batch.check_photos(options.input_folder, list_photo_files(options.input_folder));
  say("template images...");
  batch.load_templates(options.template_folder);
  say_time("[input images loaded(time taken:%.2f s)!]", seconds_since(load_start));
  say("\n[crosswalk detecting and counting...]");
  const Clock::time_point detect_start = Clock::now();
  if (!batch.photos().empty() && batch.templates().empty()) {
    warn(std::string("no templates in ") + options.template_folder + "; no photo can be located");
  }
  batch.run(options.hooks);
  say_time("[crosswalk detected(time taken:%.2f s)!]", seconds_since(detect_start));
}

int run_program(const DriverOptions& options) {
  try {
    Settings settings;
    try {
      settings = read_settings(kSettingsPath);
    } catch (const SettingsError& e) {
      report_error(std::string(e.what()) + "; the run does not start");
      return kExitBadSettings;
    }
    const OutputTree output(kOutputFolderPath);
    main(settings, output, options);
    return kExitOk;
  } catch (const RunAborted& e) {
    report_error(std::string(e.what()) + "; the run stops");
    return kExitRunAborted;
  } catch (const std::exception& e) {
    if (is_out_of_memory(e)) return out_of_memory(e.what());
    report_error("unexpected failure: " + one_line(e.what()));
    return kExitInternal;
  }
}

}  // namespace cw::app
