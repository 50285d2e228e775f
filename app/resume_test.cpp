#include "app/resume.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "locate/result_record.h"

namespace cw::app {
namespace {

using measure::CountResult;
using measure::WearRate;

ListedFile listed(const std::string& file, int version = 0) {
  return ListedFile{file, FileStamp{1000 + static_cast<std::uintmax_t>(file.size()),
                                    1700000000000000000 + version}};
}

std::string line_of(const std::string& file) {
  return locate::results_line(file.substr(0, file.size() - 4),
                              CountResult::success(5, WearRate::percent(12.5)));
}

// A stopped run of the photos a.JPG to e.JPG (x.JPG, between b and c, did not decode) whose
// first three photos have their lines and files, as today's inputs find it.
ResumeInput stopped_run() {
  ResumeInput in;
  in.identity = RunIdentity{"1.0", "{\"gamma\": 1.5}", {listed("T1.JPG"), listed("T2.JPG")}};
  in.boot = "boot-1";
  for (const char* f : {"a.JPG", "b.JPG", "x.JPG", "c.JPG", "d.JPG", "e.JPG"}) {
    in.listing.push_back(listed(f));
  }
  RunRecord r;
  r.identity = in.identity;
  r.boot = in.boot;
  for (const ListedFile& f : in.listing) r.photos.push_back(RecordedPhoto{f, f.file != "x.JPG"});
  r.recorded = 3;
  r.durable = 1;
  in.record = r;
  in.lines = line_of("a.JPG") + line_of("b.JPG") + line_of("c.JPG");
  in.record_path = "../output/.crosswalk-run.json";
  in.lines_path = "../output/results.txt";
  in.settings_path = "../input/config.json";
  in.photo_folder = "../input/crosswalk/";
  in.template_folder = "../input/template/";
  return in;
}

struct GoOnCase {
  const char* name;
  std::function<void(ResumeInput&)> change;
  ResumeKind kind;
  std::size_t kept_lines;
  std::size_t first_file;  // in today's listing
  std::size_t lines_again;
  bool partial_line;
};

TEST(PlanResume, KeepsTheLinesWhosePhotosHaveAllTheirFiles) {
  const GoOnCase cases[] = {
      {"the stop after a photo's files", [](ResumeInput&) {}, ResumeKind::kGoOn, 3, 4, 0, false},
      {"the stop between a line and its files", [](ResumeInput& in) { in.record->recorded = 2; },
       ResumeKind::kGoOn, 2, 2, 1, false},
      {"the stop while a line was written",
       [](ResumeInput& in) { *in.lines += line_of("d.JPG").substr(0, 9); }, ResumeKind::kGoOn, 3, 4,
       0, true},
      {"photos added after the last kept line are run",
       [](ResumeInput& in) {
         in.listing.insert(in.listing.begin() + 4, listed("new.JPG"));
         in.listing.push_back(listed("z.JPG"));
       },
       ResumeKind::kGoOn, 3, 4, 0, false},
      {"photos after the last kept line may change or go",
       [](ResumeInput& in) {
         in.listing[4] = listed("d.JPG", 1);
         in.listing.pop_back();
       },
       ResumeKind::kGoOn, 3, 4, 0, false},
      {"a file that did not decode may be gone",
       [](ResumeInput& in) { in.listing.erase(in.listing.begin() + 2); }, ResumeKind::kGoOn, 3, 3,
       0, false},
      {"after a restart of the machine only what was flushed counts",
       [](ResumeInput& in) { in.boot = "boot-2"; }, ResumeKind::kGoOn, 1, 1, 2, false},
      {"a machine whose boot is unknown counts as restarted",
       [](ResumeInput& in) {
         in.boot = "";
         in.record->boot = "";
       },
       ResumeKind::kGoOn, 1, 1, 2, false},
      {"after a restart, lines beyond the flushed ones are not read",
       [](ResumeInput& in) {
         in.boot = "boot-2";
         *in.lines += "torn by the power cut\n";
       },
       ResumeKind::kGoOn, 1, 1, 3, false},
      {"a finished run with nothing changed",
       [](ResumeInput& in) {
         *in.lines += line_of("d.JPG") + line_of("e.JPG");
         in.record->recorded = 5;
         in.record->finished = true;
       },
       ResumeKind::kFinished, 5, 6, 0, false},
      {"a finished run with a photo added",
       [](ResumeInput& in) {
         *in.lines += line_of("d.JPG") + line_of("e.JPG");
         in.record->recorded = 5;
         in.record->finished = true;
         in.listing.push_back(listed("f.JPG"));
       },
       ResumeKind::kGoOn, 5, 6, 0, false},
      {"a finished run whose last files could not be written",
       [](ResumeInput& in) {
         *in.lines += line_of("d.JPG") + line_of("e.JPG");
         in.record->recorded = 4;
         in.record->finished = true;
       },
       ResumeKind::kGoOn, 4, 5, 1, false},
      {"a finished run of no photo",
       [](ResumeInput& in) {
         for (RecordedPhoto& p : in.record->photos) p.checked = false;
         in.record->recorded = 0;
         in.record->finished = true;
         in.lines = "";
       },
       ResumeKind::kFinished, 0, 0, 0, false},
  };
  for (const GoOnCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResumeInput in = stopped_run();
    c.change(in);
    const ResumePlan plan = plan_resume(in);
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.kept_lines, c.kept_lines);
    EXPECT_EQ(plan.first_file, c.first_file);
    EXPECT_EQ(plan.lines_again, c.lines_again);
    EXPECT_EQ(plan.partial_line, c.partial_line);
    // The new record begins with today's listing up to the first file run again.
    ASSERT_EQ(plan.kept_photos.size(), plan.first_file);
    for (std::size_t i = 0; i < plan.first_file; ++i) {
      EXPECT_EQ(plan.kept_photos[i].listed, in.listing[i]) << i;
      EXPECT_EQ(plan.kept_photos[i].checked, in.listing[i].file != "x.JPG") << i;
    }
  }
}

TEST(PlanResume, WithNothingToKeepStartsFromTheFirstPhoto) {
  const std::pair<const char*, std::function<void(ResumeInput&)>> cases[] = {
      {"no record and no results file",
       [](ResumeInput& in) {
         in.record.reset();
         in.lines.reset();
       }},
      {"no record and an empty results file",
       [](ResumeInput& in) {
         in.record.reset();
         in.lines = "";
       }},
      {"no record and a partial first line",
       [](ResumeInput& in) {
         in.record.reset();
         in.lines = "a => ";
       }},
      {"a record and no results file", [](ResumeInput& in) { in.lines.reset(); }},
      // A run killed after it emptied the results file and before it wrote its record: nothing
      // of it can be lost, whatever the old record says.
      {"an empty results file beside a record of other settings",
       [](ResumeInput& in) {
         in.lines = "";
         in.identity.settings = "{}";
       }},
      {"a restart before anything was flushed",
       [](ResumeInput& in) {
         in.boot = "boot-2";
         in.record->durable = 0;
       }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    ResumeInput in = stopped_run();
    change(in);
    const ResumePlan plan = plan_resume(in);
    EXPECT_EQ(plan.kind, ResumeKind::kFromStart);
    EXPECT_FALSE(plan.from_start.empty());
    EXPECT_EQ(plan.kept_lines, 0u);
    EXPECT_EQ(plan.first_file, 0u);
    EXPECT_TRUE(plan.kept_photos.empty());
  }
}

struct RefusalCase {
  const char* name;
  std::function<void(ResumeInput&)> change;
  const char* message;
};

TEST(PlanResume, RefusesWithOneMessageNamingWhatDiffers) {
  const RefusalCase cases[] = {
      {"no record beside lines", [](ResumeInput& in) { in.record.reset(); },
       "../output/results.txt holds lines but there is no run record "
       "../output/.crosswalk-run.json beside it: they were written by a version that kept none, "
       "or the record was removed"},
      {"another version", [](ResumeInput& in) { in.identity.version = "1.1"; },
       "the stopped run was made by crosswalk 1.0, this is crosswalk 1.1"},
      {"other settings", [](ResumeInput& in) { in.identity.settings += " "; },
       "the settings file ../input/config.json changed since the stopped run"},
      {"a template changed",
       [](ResumeInput& in) { in.identity.templates[1] = listed("T2.JPG", 1); },
       "the templates in ../input/template/ changed since the stopped run: T2.JPG changed (its "
       "size or modification time)"},
      {"a template gone",
       [](ResumeInput& in) { in.identity.templates.erase(in.identity.templates.begin()); },
       "the templates in ../input/template/ changed since the stopped run: T1.JPG is gone"},
      {"a template added",
       [](ResumeInput& in) { in.identity.templates.push_back(listed("T3.JPG")); },
       "the templates in ../input/template/ changed since the stopped run: T3.JPG is new"},
      {"the templates in another order",
       [](ResumeInput& in) { std::swap(in.identity.templates[0], in.identity.templates[1]); },
       "the templates in ../input/template/ changed since the stopped run: their order is not "
       "the same"},
      {"a photo with its line changed", [](ResumeInput& in) { in.listing[1] = listed("b.JPG", 1); },
       "the photo b.JPG, which has its line in ../output/results.txt, changed since the stopped "
       "run (its size or modification time)"},
      {"a photo with its line gone", [](ResumeInput& in) { in.listing.erase(in.listing.begin()); },
       "the photo a.JPG, which has its line in ../output/results.txt, is gone from "
       "../input/crosswalk/"},
      {"a photo inserted before the last kept line",
       [](ResumeInput& in) { in.listing.insert(in.listing.begin() + 1, listed("new.JPG")); },
       "the photo new.JPG is new and comes before c.JPG, whose line is kept, in the listing of "
       "../input/crosswalk/"},
      {"two photos in another order",
       [](ResumeInput& in) { std::swap(in.listing[0], in.listing[1]); },
       "the order of the photos changed: b.JPG now comes before a.JPG in ../input/crosswalk/"},
      {"a file that did not decode changed before the last kept line",
       [](ResumeInput& in) { in.listing[2] = listed("x.JPG", 1); },
       "the photo x.JPG changed since the stopped run (its size or modification time)"},
      {"a line that is not a results line",
       [](ResumeInput& in) {
         in.lines = line_of("a.JPG") + "b => 5 stripes, 12.5%\n" + line_of("c.JPG");
       },
       "line 2 of ../output/results.txt is not a results line"},
      {"more lines than photos",
       [](ResumeInput& in) {
         for (int i = 0; i < 3; ++i) *in.lines += line_of("a.JPG");
       },
       "../output/results.txt holds 6 lines, more than the 5 photos of the stopped run"},
      {"the line of another photo",
       [](ResumeInput& in) { in.lines = line_of("a.JPG") + line_of("c.JPG") + line_of("b.JPG"); },
       "line 2 of ../output/results.txt is the line of \"c\", but the stopped run's photo 2 is "
       "b.JPG"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResumeInput in = stopped_run();
    c.change(in);
    try {
      plan_resume(in);
      ADD_FAILURE() << "no refusal";
    } catch (const ResumeRefused& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(PlanResume, KeptLinesAreJudgedByTheirLabelsNotByTheBytesOfTheirNames) {
  ResumeInput in = stopped_run();
  const std::string odd = "caf\xe9 => 横断歩道本数:\xff.JPG";  // not UTF-8, and holds a label
  in.listing[0] = listed(odd);
  in.record->photos[0].listed = in.listing[0];
  in.lines = locate::results_line(odd.substr(0, odd.size() - 4),
                                  CountResult::failure(measure::MeasureError::kNoStripe)) +
             line_of("b.JPG") + line_of("c.JPG");
  const ResumePlan plan = plan_resume(in);
  EXPECT_EQ(plan.kind, ResumeKind::kGoOn);
  EXPECT_EQ(plan.kept_lines, 3u);
}

}  // namespace
}  // namespace cw::app
