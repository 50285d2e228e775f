#include "app/driver.h"

#include <cstdio>
#include <exception>
#include <set>

#include "app/batch.h"
#include "app/image_loader.h"
#include "app/photo_check.h"
#include "app/results_file.h"
#include "app/resume.h"
#include "app/run_record.h"
#include "app/settings_reader.h"
#include "common/command_line.h"
#include "common/console.h"
#include "common/file_writes.h"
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

// The lines of a run that keeps a record: the record's header is written once the lines of an
// earlier run have gone, before the first line, and the record is told when the lines are
// complete.
class RecordedLines : public locate::LineSink {
 public:
  RecordedLines(locate::LineSink& lines, RunJournal& journal) : lines_(lines), journal_(journal) {}

  void begin() override {
    lines_.begin();
    try {
      journal_.start();
    } catch (const FileError& e) {
      throw RunAborted(std::string(e.what()) +
                       " (the run record, by which a stopped run can go on)");
    }
  }
  void append(const locate::PhotoLines& lines) override { lines_.append(lines); }
  void end() override {
    journal_.flush_all();
    lines_.end();
    try {
      journal_.finish();
    } catch (const FileError&) {
      // The run is complete all the same; a resume of it would only find nothing left to run.
    }
  }

 private:
  locate::LineSink& lines_;
  RunJournal& journal_;
};

std::vector<ListedFile> stamped(const std::string& folder, const std::vector<std::string>& files) {
  std::vector<ListedFile> listed;
  listed.reserve(files.size());
  for (const std::string& f : files) listed.push_back(ListedFile{f, file_stamp(folder + f)});
  return listed;
}

std::string photos_text(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " photo" : " photos");
}

// How a run with a record starts: where it goes on, and what it finds.
struct RunStart {
  ResumeInput found;
  ResumePlan plan;
};

// Fills `start`: what the run finds, and where it goes on. Throws ResumeRefused, with `start`
// filled all the same but for its plan.
void plan_start(const std::string& settings_text, const locate::LineSink& lines,
                const std::vector<std::string>& files, const DriverOptions& options,
                RunStart& start) {
  ResumeInput& in = start.found;
  in.identity.version = CROSSWALK_VERSION;
  in.identity.settings = settings_text;
  in.identity.templates =
      stamped(options.template_folder, list_photo_files(options.template_folder));
  in.listing = stamped(options.input_folder, files);
  in.boot = options.boot.empty() ? boot_id() : options.boot;
  in.record_path = options.run_record;
  in.lines_path = lines.path();
  in.settings_path = kSettingsPath;
  in.photo_folder = options.input_folder;
  in.template_folder = options.template_folder;
  try {
    in.record = read_run_record(options.run_record);
  } catch (const RunRecordError& e) {
    if (options.resume == Resume::kNo) return;  // the run replaces it
    throw ResumeRefused(std::string("the run record ") + e.what());
  }
  if (options.resume == Resume::kNo) return;
  try {
    in.lines = lines.earlier_lines();
  } catch (const RunAborted& e) {
    throw ResumeRefused(e.what());
  }
  start.plan = plan_resume(in);
}

// Says how the resume goes on, on standard error.
void tell_resume(const ResumePlan& plan, std::size_t left) {
  std::string text = "resuming the stopped run: " + photos_text(plan.kept_lines) +
                     (plan.kept_lines == 1 ? " keeps its line, " : " keep their lines, ") +
                     std::to_string(left) + (left == 1 ? " is left" : " are left");
  if (plan.lines_again == 1) {
    text += "; the last line is written again, as its photo's files may be incomplete";
  } else if (plan.lines_again > 1) {
    text += "; the last " + std::to_string(plan.lines_again) +
            " lines are written again, as their photos' files may be incomplete";
  }
  if (plan.partial_line) text += "; a partial last line is cut";
  note(text);
}

// The record of the run that starts: the kept photos as the stopped run's check found them, and
// the rest of the listing as today's check found it.
RunRecord new_record(const RunStart& start, const std::vector<PhotoFile>& checked_photos,
                     const std::vector<std::string>& files, const std::string& folder) {
  const ResumePlan& plan = start.plan;
  RunRecord record;
  record.identity = start.found.identity;
  record.boot = start.found.boot;
  record.photos = plan.kept_photos;
  std::set<std::string> checked;
  for (const PhotoFile& p : checked_photos) checked.insert(p.path);
  for (std::size_t i = plan.first_file; i < files.size(); ++i) {
    record.photos.push_back(
        RecordedPhoto{start.found.listing[i], checked.count(folder + files[i]) > 0});
  }
  // The kept photos' files were all written before the stop, and what the stopped run had
  // flushed to disk stays there.
  record.recorded = plan.kept_lines;
  if (start.found.record) record.durable = std::min(plan.kept_lines, start.found.record->durable);
  return record;
}

// Removes what a killed run left half written, before anything is written again: the temporary
// files of the photos of this run, the stopped one's and today's, and of its record.
void remove_what_a_killed_run_left(const OutputTree& output, const RunStart& start,
                                   const std::vector<std::string>& files,
                                   const std::string& run_record) {
  std::set<std::string> names;
  for (const std::string& f : files) names.insert(base_name(f));
  if (start.found.record) {
    for (const RecordedPhoto& p : start.found.record->photos) {
      names.insert(base_name(p.listed.file));
    }
  }
  remove_stage_temporaries(output, names);
  remove_record_temporaries(run_record);
}

// The driver, given the settings file's bytes for the run record.
void drive(const Settings& settings, const std::string& settings_text, const OutputTree& output,
           locate::LineSink& lines, const DriverOptions& options) {
  const std::vector<std::string> files =
      options.files ? *options.files : list_photo_files(options.input_folder);
  const bool recorded = !options.run_record.empty();
  RunStart start;
  if (recorded) {
    try {
      plan_start(settings_text, lines, files, options, start);
    } catch (const ResumeRefused& e) {
      if (options.resume != Resume::kIfPossible) throw;
      warn(std::string("cannot resume: ") + e.what() + "; the run starts from its first photo");
      start.plan = ResumePlan{};
    }
  }
  const ResumePlan& plan = start.plan;
  if (plan.kind == ResumeKind::kFinished) {
    lines.keep(plan.kept_lines);
    note("the stopped run had finished: all " + photos_text(plan.kept_lines) +
         " have their lines and files; nothing to do");
    return;
  }

  Batch batch(settings, output, options.workers);
  say("\n[input images loading...]");
  const Stopwatch loading;
  say("crosswalk images...");
  const std::vector<std::string> to_check(files.begin() + static_cast<long>(plan.first_file),
                                          files.end());
  batch.check_photos(options.input_folder, to_check);
  say("template images...");
  batch.load_templates(options.template_folder);
  say_time("[input images loaded(time taken:%.2f s)!]", loading.seconds());
  say("\n[crosswalk detecting and counting...]");
  const Stopwatch detecting;
  if (!batch.photos().empty() && batch.templates().empty()) {
    warn(std::string("no templates in ") + options.template_folder + "; no photo can be located");
  }
  if (!recorded) {
    batch.run(lines, options.hooks);
    say_time("[crosswalk detected(time taken:%.2f s)!]", detecting.seconds());
    return;
  }

  const RunRecord record = new_record(start, batch.photos(), files, options.input_folder);
  if (plan.kind == ResumeKind::kGoOn) {
    tell_resume(plan, batch.photos().size());
  } else if (options.resume != Resume::kNo) {
    note(plan.from_start + ": the run starts from its first photo");
  }
  remove_what_a_killed_run_left(output, start, files, options.run_record);

  lines.keep(plan.kept_lines);
  std::vector<std::string> flushed = {output.root()};
  if (!lines.path().empty()) flushed.push_back(lines.path());
  RunJournal journal(options.run_record, record, flushed);
  RecordedLines journalled(lines, journal);
  const std::size_t kept = plan.kept_lines;
  batch.run(journalled, options.hooks,
            [&journal, kept](std::size_t photos) { journal.recorded(kept + photos); });
  say_time("[crosswalk detected(time taken:%.2f s)!]", detecting.seconds());
}

}  // namespace

void ResultsFile::begin() {
  try {
    if (kept_lines() == 0) {
      files_.empty();
    } else {
      files_.keep_first(kept_lines());
    }
  } catch (const FileError& e) {
    throw results_file_aborted(tree_, kept_lines() == 0 ? "cannot create" : "cannot cut", e);
  }
}

void ResultsFile::append(const locate::PhotoLines& lines) {
  try {
    files_.append(lines.details, lines.results, IfMissing::kCreate);
  } catch (const FileError& e) {
    throw results_file_aborted(tree_, "cannot append to", e);
  }
}

std::optional<std::string> ResultsFile::earlier_lines() const {
  try {
    return read_file(tree_.results_file());
  } catch (const FileError& e) {
    throw RunAborted(e.what());
  }
}

void main(const Settings& settings, const OutputTree& output, locate::LineSink& lines,
          const DriverOptions& options) {
  drive(settings, settings_json(settings), output, lines, options);
}

int run_batch(const OutputTree& output, locate::LineSink& lines, const DriverOptions& options) {
  try {
    Settings settings;
    std::string settings_text;
    try {
      settings_text = read_settings_text(kSettingsPath);
      settings = parse_settings(settings_text, kSettingsPath);
    } catch (const SettingsError& e) {
      report_error(std::string(e.what()) + "; the run does not start");
      return kExitBadSettings;
    }
    drive(settings, settings_text, output, lines, options);
    return kExitOk;
  } catch (const ResumeRefused& e) {
    report_error(std::string("cannot resume: ") + e.what() +
                 "; nothing is changed (without --resume, the run starts from its first photo)");
    return kExitResumeRefused;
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
  OutputTree output(kOutputFolderPath);
  output.set_write_hook(options.hooks.file_written);
  ResultsFile results(output);
  DriverOptions with_record = options;
  if (with_record.run_record.empty()) with_record.run_record = output.run_record_file();
  return run_batch(output, results, with_record);
}

}  // namespace cw::app
