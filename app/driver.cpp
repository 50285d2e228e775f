#include "app/driver.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "app/console.h"
#include "app/settings_reader.h"
#include "app/stage_files.h"
#include "locate/crosswalk.h"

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

}  // namespace

void main(const Settings& settings, const OutputTree& output, unsigned workers,
          const char* input_folder, const char* template_folder) {
  const locate::crosswalk cw(settings, output, workers);
  say("\n[input images loading...]");
  const Clock::time_point load_start = Clock::now();
  say("crosswalk images...");
  std::vector<NamedImage> targets = cw.image_read(input_folder);
  say("template images...");
  const std::vector<NamedImage> templates = cw.image_read(template_folder);
  say_time("[input images loaded(time taken:%.2f s)!]", seconds_since(load_start));
  say("\n[crosswalk detecting and counting...]");
  const Clock::time_point detect_start = Clock::now();
  if (!targets.empty() && templates.empty()) {
    warn(std::string("no templates in ") + template_folder + "; no photo can be located");
  }
  cw.cw_detector(targets, templates, locate::methods[1]);
  say_time("[crosswalk detected(time taken:%.2f s)!]", seconds_since(detect_start));
}

int run_program(unsigned workers) {
  try {
    Settings settings;
    try {
      settings = read_settings(kSettingsPath);
    } catch (const SettingsError& e) {
      report_error(std::string(e.what()) + "; the run does not start");
      return kExitBadSettings;
    }
    const OutputTree output(kOutputFolderPath);
    main(settings, output, workers);
    return kExitOk;
  } catch (const RunAborted& e) {
    report_error(std::string(e.what()) + "; the run stops");
    return kExitRunAborted;
  } catch (const std::exception& e) {
    report_error(std::string("unexpected failure: ") + e.what());
    return kExitInternal;
  }
}

}  // namespace cw::app
