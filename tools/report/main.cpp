// crosswalk_report: turns the outputs of a run into a review page, a CSV table and a GeoJSON
// file of the crossings and a repaint list, and compares them with an earlier survey when asked
// to.
//
// Started in the same working folder as the main program, after a run. Reads
// "../output/results.txt" and the details file beside it, the corner files, whatever stage images
// exist and the photos' Exif blocks in "../input/crosswalk/", and writes
// "../output/report/index.html",
// "../output/report/results.csv", "../output/report/crossings.geojson", the repaint list
// "../output/report/repaint.csv", "repaint.geojson" and "repaint.html", and scaled-down
// thumbnails under "../output/report/thumbs/", each put in place whole and flushed to disk.
// Exit status 0 on success, 1 when the results file cannot be read or the report cannot be
// written, 2 for a usage error, an earlier survey's table or a priority layer that cannot be
// used (nothing is written then), 3 for an unexpected failure.

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/output_tree.h"
#include "common/command_line.h"
#include "common/file_writes.h"
#include "tools/report/csv_table.h"
#include "tools/report/details_lines.h"
#include "tools/report/earlier_survey.h"
#include "tools/report/geojson.h"
#include "tools/report/page.h"
#include "tools/report/photo_files.h"
#include "tools/report/photo_lookup.h"
#include "tools/report/priority_areas.h"
#include "tools/report/repaint_files.h"
#include "tools/report/repaint_list.h"
#include "tools/report/repaint_page.h"
#include "tools/report/report_files.h"
#include "tools/report/report_paths.h"
#include "tools/report/review_flags.h"
#include "tools/report/row_photos.h"
#include "tools/report/summary.h"
#include "tools/report/survey_comparison.h"
#include "tools/report/wear_classes.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "crosswalk_report";

constexpr const char* kUsage =
    "usage: crosswalk_report [--compare EARLIER_RESULTS_CSV [--radius METRES]]\n"
    "                        [--classes BOUNDS] [--repaint-at PERCENT]\n"
    "                        [--priority LAYER [--priority-distance METRES]]\n"
    "       crosswalk_report --help | --version\n"
    "  Run in the working folder of a crosswalk run. Writes ../output/report/index.html,\n"
    "  results.csv, crossings.geojson and the repaint list repaint.csv, repaint.geojson and\n"
    "  repaint.html.\n"
    "  --compare FILE   pair the crossings with those of an earlier survey's CSV table (which\n"
    "                   needs the columns name, wear_percent and status) and show the change\n"
    "  --radius METRES  how far apart two photos of one crossing may be, above 0 and up to\n"
    "                   10000 (default 15)\n"
    "  --classes BOUNDS wear classes: rising percentages within 0 to 100 separated by commas\n"
    "                   (default 25,50,75: class 1 below 25, ..., class 4 from 75)\n"
    "  --repaint-at PERCENT\n"
    "                   the wear, 0 to 100, from which a crossing is to be repainted (default 50)\n"
    "  --priority LAYER points, lines or polygons in any vector format GDAL reads; crossings near\n"
    "                   them or inside them come first in the repaint list\n"
    "  --priority-distance METRES\n"
    "                   how near on the ground, 0 to 10000 (default 50)\n";

void warn(const std::string& message) { std::cerr << kProgram << ": " << message << '\n'; }

struct Options {
  std::optional<std::string> compare;
  double radius_m = cw::tools::kDefaultPairRadiusMetres;
  cw::tools::RepaintOptions repaint;
};

[[noreturn]] void usage_error(const std::string& what) {
  std::cerr << kProgram << ": " << what << "\n" << kUsage;
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options o;
  bool radius_given = false, distance_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    cw::answer_help_or_version(a, kProgram, kUsage);
    if (a != "--compare" && a != "--radius" && a != "--classes" && a != "--repaint-at" &&
        a != "--priority" && a != "--priority-distance") {
      usage_error("unknown argument '" + a + "'");
    }
    if (i + 1 >= argc) usage_error(a + " needs a value");
    const std::string value = argv[++i];
    if (a == "--compare") {
      if (value.empty()) usage_error("--compare needs a file name");
      o.compare = value;
    } else if (a == "--radius") {
      const std::optional<double> r = cw::tools::parse_decimal(value);
      if (!r || !(*r > 0.0) || *r > 10000.0) {
        usage_error("--radius needs a distance in metres above 0 and up to 10000, not '" + value +
                    "'");
      }
      o.radius_m = *r;
      radius_given = true;
    } else if (a == "--classes") {
      std::optional<cw::tools::WearClasses> classes = cw::tools::parse_wear_classes(value);
      if (!classes) {
        usage_error(
            "--classes needs rising percentages within 0 to 100 separated by commas, "
            "not '" +
            value + "'");
      }
      o.repaint.classes = std::move(*classes);
    } else if (a == "--repaint-at") {
      const std::optional<double> p = cw::tools::parse_percentage(value);
      if (!p) usage_error("--repaint-at needs a percentage within 0 to 100, not '" + value + "'");
      o.repaint.threshold_percent = *p;
      o.repaint.threshold_text = value;
    } else if (a == "--priority") {
      if (value.empty()) usage_error("--priority needs a file name");
      o.repaint.priority_layer = value;
    } else {
      const std::optional<double> d = cw::tools::parse_decimal(value);
      if (!d || *d < 0.0 || *d > 10000.0) {
        usage_error("--priority-distance needs a distance in metres from 0 to 10000, not '" +
                    value + "'");
      }
      o.repaint.priority_distance_m = *d == 0.0 ? 0.0 : *d;
      distance_given = true;
    }
  }
  if (radius_given && !o.compare) usage_error("--radius applies only with --compare");
  if (distance_given && !o.repaint.priority_layer) {
    usage_error("--priority-distance applies only with --priority");
  }
  return o;
}

}  // namespace

// The whole report; main turns what it throws into a message and status 3.
static int report(const Options& options) {
  cw::quiet_opencv_log();

  // The earlier table is often the very file this run replaces, so it is read whole before
  // anything is written.
  std::optional<std::vector<cw::tools::EarlierCrossing>> earlier;
  if (options.compare) {
    cw::tools::EarlierReading reading = cw::tools::read_earlier_survey(*options.compare);
    if (!reading.crossings) {
      warn(reading.problem);
      return 2;
    }
    earlier = std::move(reading.crossings);
  }
  // The layer is read whole before anything is written too: a layer that cannot be used stops
  // the program with nothing changed.
  std::optional<cw::tools::PriorityAreas> priority;
  if (options.repaint.priority_layer) {
    cw::tools::PriorityReading reading =
        cw::tools::read_priority_layer(*options.repaint.priority_layer);
    if (!reading.layer) {
      warn(reading.problem);
      return 2;
    }
    priority.emplace(std::move(*reading.layer), options.repaint.priority_distance_m);
  }

  const std::string results_path = cw::app::OutputTree().results_file();
  const std::optional<std::string> results = cw::tools::read_whole_file(results_path);
  if (!results) {
    warn("cannot read " + results_path);
    return 1;
  }
  const std::vector<cw::tools::ResultRecord> records = cw::tools::parse_results_text(*results);
  for (const cw::tools::ResultRecord& r : records) {
    if (r.status == cw::tools::RecordStatus::kUnreadable) {
      warn(results_path + " line " + std::to_string(r.line_number) + ": cannot parse: " + r.name);
    }
  }

  // What the run knew beside each line; a report of a run without it still works, less sure.
  const std::string details_path = cw::app::OutputTree().details_file();
  const cw::tools::DetailsReading details =
      cw::tools::read_details(cw::tools::read_whole_file(details_path), details_path, records);
  if (!details.warning.empty()) warn(details.warning);

  std::error_code ec;
  fs::create_directories(cw::tools::kReportFolder, ec);
  if (!fs::is_directory(cw::tools::kReportFolder, ec)) {
    warn("cannot create the folder " + cw::tools::kReportFolder);
    return 1;
  }

  const bool show_progress = isatty(STDERR_FILENO) != 0;
  std::map<std::string, cw::tools::PhotoFiles> by_name;
  std::vector<cw::tools::ReportRow> rows;
  rows.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    cw::tools::ReportRow row;
    row.record = records[i];
    row.evidence = details.evidence[i];
    if (row.record.status != cw::tools::RecordStatus::kUnreadable) {
      auto it = by_name.find(row.record.name);
      if (it == by_name.end()) {
        it = by_name.emplace(row.record.name, cw::tools::collect_photo_files(row.record.name, warn))
                 .first;
      }
      row.corner_state = it->second.corner_state;
      row.corners = it->second.corners;
      row.thumbs = it->second.thumbs;
      row.linked_stages = it->second.linked_stages;
    }
    rows.push_back(std::move(row));
    if (show_progress) std::cerr << "\r" << kProgram << ": " << (i + 1) << "/" << records.size();
  }
  if (show_progress && !records.empty()) std::cerr << '\n';

  cw::tools::attach_photos(rows, cw::tools::PhotoIndex(cw::app::kInputFolderPath), warn);

  const cw::tools::SurveyFigures survey = cw::tools::survey_figures(records);
  int positioned = 0, to_check = 0;
  for (cw::tools::ReportRow& row : rows) {
    cw::tools::FlagInputs in;
    in.record = &row.record;
    if (row.corner_state == cw::tools::ReportRow::CornerState::kReady) in.corners = row.corners;
    in.photo_height = row.photo_height;
    in.details_file = details.file_read;
    if (row.evidence) in.evidence = &*row.evidence;
    row.flags = cw::tools::review_flags(in, survey);
    row.verified = cw::tools::verify(row.record, in.evidence);
    if (row.record.status == cw::tools::RecordStatus::kOk) {
      row.wear_class = cw::tools::wear_class_of(row.record.wear_percent, options.repaint.classes);
    }
    if (priority && row.position && row.record.status != cw::tools::RecordStatus::kUnreadable) {
      row.priority =
          priority->match(cw::tools::LatLon{row.position->latitude, row.position->longitude});
    }
    if (row.record.status == cw::tools::RecordStatus::kUnreadable) continue;
    positioned += row.position ? 1 : 0;
    to_check += cw::tools::check_by_eye(row) ? 1 : 0;
  }

  std::optional<cw::tools::SurveyComparison> comparison;
  if (earlier) {
    comparison =
        cw::tools::compare_surveys(rows, std::move(*earlier), *options.compare, options.radius_m);
  }
  const cw::tools::SurveyComparison* cmp = comparison ? &*comparison : nullptr;

  const cw::tools::SettingsView settings =
      cw::tools::read_settings(cw::tools::read_whole_file(cw::app::kSettingsPath));
  if (settings.state != cw::tools::SettingsView::State::kReady) {
    warn(std::string("cannot read ") + cw::app::kSettingsPath +
         "; the page shows the settings as unknown");
  }

  const cw::tools::RepaintPlan plan = cw::tools::plan_repaint(rows, cmp, options.repaint);

  const std::string folder = cw::tools::kReportFolder;
  const std::string page_path = folder + "index.html";
  const std::pair<std::string, std::string> outputs[] = {
      {page_path, cw::tools::build_page(rows, settings, cmp, &plan)},
      {folder + "results.csv", cw::tools::build_csv(rows, cmp)},
      {folder + "crossings.geojson", cw::tools::build_geojson(rows, cmp)},
      {folder + "repaint.csv", cw::tools::build_repaint_csv(rows, plan)},
      {folder + "repaint.geojson", cw::tools::build_repaint_geojson(rows, plan)},
      {folder + "repaint.html", cw::tools::build_repaint_page(rows, plan)},
  };
  for (const auto& [path, content] : outputs) {
    try {
      cw::write_file_durably(path, content);
    } catch (const cw::FileError& e) {
      warn(e.what());
      return 1;
    }
  }

  const cw::tools::Summary s = cw::tools::summarize(records);
  std::cout << "Report: " << s.photos << " photos: " << s.measured << " measured, " << s.errors
            << " ERROR";
  if (s.unreadable > 0) std::cout << ", " << s.unreadable << " unreadable";
  std::cout << "; " << positioned << " with a position, " << to_check << " to check by eye, "
            << plan.list.size() << " to repaint";
  if (comparison) {
    std::cout << "; " << cw::tools::pairs_by_increase(*comparison).size()
              << " paired with the earlier survey";
  }
  std::cout << " -> " << page_path << std::endl;
  return 0;
}

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  try {
    return report(options);
  } catch (const std::bad_alloc&) {
    warn("out of memory");
  } catch (const std::exception& e) {
    warn(std::string("unexpected failure: ") + e.what());
  }
  return 3;
}
