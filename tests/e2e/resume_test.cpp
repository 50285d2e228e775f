// A run killed with SIGKILL at many moments and then resumed with crosswalk --resume ends with
// exactly the output tree of one run that never stopped; a resume that cannot go on refuses,
// changing nothing; a finished run is left as it is.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/run_record.h"
#include "tests/e2e/small_file_system.h"
#include "tests/e2e/workspace.h"
#include "tests/support/required_component.h"
#include "tests/support/road_photos.h"
#include "tools/generate/workspace.h"

namespace cw::e2e {
namespace {

using std::chrono::seconds;
using test_support::road;
using test_support::road_template;
using test_support::Snapshot;

constexpr std::size_t kPhotosWithLines = 8;

// Every output on, with the generated scenes' own settings, so that most photos are measured and
// every stage writes its image.
Settings every_output() {
  Settings s = tools::sample_settings();
  s.save_image = true;
  s.save_json = true;
  return s;
}

// Eight small photos with lines, two of which share a base name (and differ in size, so that the
// files left behind tell which one ran last), and a file that does not decode; three templates.
// The scenes are drawn once for all the tests of the program.
void write_inputs(const Workspace& ws) {
  struct Inputs {
    std::vector<std::pair<std::string, cv::Mat>> photos;
    std::vector<std::pair<std::string, cv::Mat>> templates;
  };
  static const Inputs inputs = [] {
    Inputs in;
    for (int i = 0; i < 6; ++i) {
      in.photos.emplace_back("road_" + std::to_string(i) + ".JPG",
                             road(cv::Size(320, 240), 700 + i));
    }
    in.photos.emplace_back("twin.JPG", road(cv::Size(320, 240), 720));
    in.photos.emplace_back("twin.jpg", road(cv::Size(400, 300), 721));
    for (int i = 0; i < 3; ++i) {
      in.templates.emplace_back("TEMPLATE_" + std::to_string(i + 1) + ".JPG",
                                road_template(cv::Size(400, 300), 900 + i, cv::Size(160, 120)));
    }
    return in;
  }();
  ws.write_config(every_output());
  for (const auto& [name, image] : inputs.photos) ws.write_photo(name, image);
  write_file(ws.photos() / "broken.JPG", "not a JPEG");
  for (const auto& [name, image] : inputs.templates) ws.write_template(name, image);
}

void clear_output(const Workspace& ws) {
  for (const fs::directory_entry& e : fs::directory_iterator(ws.output())) fs::remove_all(e.path());
}

bool ok(const RunResult& r) { return r.exited && r.exit_code == 0; }
bool killed(const RunResult& r) { return !r.exited && r.term_signal == SIGKILL; }

// crosswalk_stopped, killing itself at `step` (0: never) with `workers` photos at a time.
RunResult run_stopped(const Workspace& ws, unsigned long step, unsigned workers, bool resume) {
  StartOptions o;
  o.program = crosswalk_program().parent_path() / "crosswalk_stopped";
  o.arguments = {std::to_string(step), std::to_string(workers)};
  if (resume) o.arguments.push_back("--resume");
  return ws.run(seconds(240), o);
}

RunResult run_resume(const Workspace& ws) {
  StartOptions o;
  o.arguments = {"--resume"};
  return ws.run(seconds(240), o);
}

// crosswalk_stopped resuming as after a restart of the machine, which has another boot id.
RunResult run_resume_after_restart(const Workspace& ws) {
  StartOptions o;
  o.program = crosswalk_program().parent_path() / "crosswalk_stopped";
  o.arguments = {"0", "1", "--resume", "another-boot"};
  return ws.run(seconds(240), o);
}

// The steps of one uninterrupted run with one worker, as crosswalk_stopped counts them.
unsigned long steps_of_a_run(const Workspace& ws) {
  const RunResult r = run_stopped(ws, 0, 1, false);
  EXPECT_TRUE(ok(r)) << r.describe();
  unsigned long steps = 0;
  const std::size_t at = r.err.rfind("steps: ");
  if (at != std::string::npos) steps = std::stoul(r.err.substr(at + 7));
  clear_output(ws);
  return steps;
}

// The output tree of one crosswalk run that never stopped; the output folder is left empty.
Tree uninterrupted(const Workspace& ws) {
  const RunResult r = ws.run();
  EXPECT_TRUE(ok(r)) << r.describe();
  EXPECT_EQ(split_lines(read_file(ws.results())).size(), kPhotosWithLines);
  Tree tree = snapshot(ws.output());
  // The details file is compared with the rest: a resume cuts it with the results file.
  EXPECT_EQ(split_lines(tree["details.jsonl"]).size(), kPhotosWithLines);
  clear_output(ws);
  return tree;
}

// "resuming the stopped run: N photos keep their lines, M are left": N + M is every photo.
void expect_counts_told(const std::string& err) {
  const std::size_t at = err.find("crosswalk: resuming the stopped run: ");
  if (at == std::string::npos) {
    EXPECT_NE(err.find(": the run starts from its first photo"), std::string::npos) << err;
    return;
  }
  unsigned kept = 0;
  unsigned left = 0;
  const std::string line = err.substr(at);
  ASSERT_EQ(std::sscanf(line.c_str(), "crosswalk: resuming the stopped run: %u", &kept), 1) << line;
  const std::size_t comma = line.find(", ");
  ASSERT_NE(comma, std::string::npos) << line;
  ASSERT_EQ(std::sscanf(line.c_str() + comma, ", %u", &left), 1) << line;
  EXPECT_EQ(kept + left, kPhotosWithLines) << line;
}

// The whole tree after a resume, and the record it leaves: finished, so that a further resume
// has nothing to do.
void expect_whole(const Workspace& ws, const Tree& expected) {
  EXPECT_TRUE(same_tree(expected, snapshot(ws.output())));
  const std::optional<app::RunRecord> record =
      app::read_run_record((ws.output() / ".crosswalk-run.json").string());
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(record->finished);
  EXPECT_EQ(record->recorded, kPhotosWithLines);
}

// The moments at which the run is killed: `count` steps spread evenly over the `steps` of a run,
// the first and the last among them.
std::vector<unsigned long> moments(unsigned long steps, std::size_t count) {
  std::vector<unsigned long> at;
  for (std::size_t i = 0; i < count; ++i) at.push_back(1 + i * (steps - 1) / (count - 1));
  return at;
}

// Fewer moments under the sanitizers, whose runs are several times slower.
std::size_t moment_count() { return under_sanitizers() ? 12 : 24; }

// The moments are shared among a few tests that run side by side; each takes every fourth.
class KilledRun : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KilledRun, ResumedEndsAsOneRunThatNeverStopped) {
  const Workspace ws;
  write_inputs(ws);
  const Tree expected = uninterrupted(ws);
  const unsigned long steps = steps_of_a_run(ws);
  ASSERT_GT(steps, 40u) << "the run has too few steps to stop it in all its parts";
  const std::vector<unsigned long> at = moments(steps, moment_count());
  for (std::size_t i = GetParam(); i < at.size(); i += 4) {
    SCOPED_TRACE("killed at step " + std::to_string(at[i]) + " of " + std::to_string(steps));
    clear_output(ws);
    const RunResult stopped = run_stopped(ws, at[i], 1, false);
    ASSERT_TRUE(killed(stopped)) << stopped.describe();
    const RunResult resumed = run_resume(ws);
    ASSERT_TRUE(ok(resumed)) << resumed.describe();
    EXPECT_TRUE(is_six_messages(resumed.out)) << resumed.out;
    expect_counts_told(resumed.err);
    expect_whole(ws, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledRun, ::testing::Values(0, 1, 2, 3));

TEST(KilledRun, KilledAgainWhileResumingEndsTheSame) {
  const Workspace ws;
  write_inputs(ws);
  const Tree expected = uninterrupted(ws);
  const unsigned long steps = steps_of_a_run(ws);
  // A first stop early, in the middle and late; the resume stopped a few steps in, before the
  // first line it writes, and between the files of its photos.
  struct Case {
    unsigned long first;   // step of the first run
    unsigned long second;  // step of the resume
  };
  std::vector<Case> cases = {{steps / 5, 1}, {steps / 2, 4}, {steps * 3 / 4, 7}};
  if (!under_sanitizers()) cases.push_back({steps / 3, 12});
  for (const Case& c : cases) {
    SCOPED_TRACE("killed at step " + std::to_string(c.first) + ", then at step " +
                 std::to_string(c.second) + " of the resume");
    clear_output(ws);
    ASSERT_TRUE(killed(run_stopped(ws, c.first, 1, false)));
    const RunResult second = run_stopped(ws, c.second, 1, true);
    ASSERT_TRUE(killed(second)) << second.describe();
    const RunResult resumed = run_resume(ws);
    ASSERT_TRUE(ok(resumed)) << resumed.describe();
    expect_whole(ws, expected);
  }
}

TEST(KilledRun, SeveralWorkersKilledAndResumedEndTheSame) {
  // With three workers the steps come in an order that varies from run to run, and a photo may
  // have its line while earlier photos' files are still being written.
  const Workspace ws;
  write_inputs(ws);
  const Tree expected = uninterrupted(ws);
  const unsigned long steps = steps_of_a_run(ws);
  for (const unsigned long at : moments(steps, under_sanitizers() ? 3 : 6)) {
    SCOPED_TRACE("killed at step " + std::to_string(at) + " of " + std::to_string(steps));
    clear_output(ws);
    ASSERT_TRUE(killed(run_stopped(ws, at, 3, false)));
    const RunResult resumed = run_resume(ws);
    ASSERT_TRUE(ok(resumed)) << resumed.describe();
    expect_whole(ws, expected);
  }
}

// The photos that get lines, in listing order (every listed photo but the broken one).
std::vector<std::string> photos_with_lines(const Workspace& ws) {
  std::vector<std::string> listed = ws.listed_photos();
  listed.erase(std::find(listed.begin(), listed.end(), "broken.JPG"));
  return listed;
}

std::size_t position(const std::vector<std::string>& listing, const std::string& name) {
  return static_cast<std::size_t>(std::find(listing.begin(), listing.end(), name) -
                                  listing.begin());
}

// The photos whose lines a resume of the stopped run in `ws` keeps: those with a line whose
// files were all written, as its record says.
std::size_t kept_by_record(const Workspace& ws) {
  const std::optional<app::RunRecord> record =
      app::read_run_record((ws.output() / ".crosswalk-run.json").string());
  const std::size_t lines = split_lines(read_file(ws.results())).size();
  return record ? std::min(lines, record->recorded) : 0;
}

// Writes a new photo under the first of the names "<prefix>0.JPG", "<prefix>1.JPG", ... for
// which `fits` holds of its position in the listing; the others are removed again. Returns the
// name, or "" when none fits.
std::string add_photo_where(const Workspace& ws, const std::string& prefix,
                            const std::function<bool(std::size_t)>& fits) {
  for (int i = 0; i < 60; ++i) {
    const std::string name = prefix + std::to_string(i) + ".JPG";
    ws.write_photo(name, road(cv::Size(320, 240), 800 + i));
    if (fits(position(ws.listed_photos(), name))) return name;
    fs::remove(ws.photos() / name);
  }
  return "";
}

// Copies the inputs and the outputs of `from` into `to`, every file with its modification time,
// so that the run record of `from` describes `to` as well.
void copy_workspace(const Workspace& from, const Workspace& to) {
  for (const char* part : {"input", "output"}) {
    fs::remove_all(to.root() / part);
    fs::copy(from.root() / part, to.root() / part, fs::copy_options::recursive);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(from.root() / part)) {
      const fs::path copy = to.root() / fs::relative(e.path(), from.root());
      fs::last_write_time(copy, fs::last_write_time(e.path()));
    }
  }
}

// Replaces the first `"key":"..."` of the run record's header.
void edit_record(const Workspace& ws, const std::string& key, const std::string& value) {
  const fs::path path = ws.output() / ".crosswalk-run.json";
  std::string text = read_file(path);
  const std::string start = "\"" + key + "\":\"";
  const std::size_t at = text.find(start);
  ASSERT_NE(at, std::string::npos) << text;
  const std::size_t end = text.find('"', at + start.size());
  text.replace(at + start.size(), end - at - start.size(), value);
  write_file(path, text);
}

std::vector<std::string> results_lines(const Workspace& ws) {
  return split_lines(read_file(ws.results()));
}

void write_results(const Workspace& ws, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l;
  write_file(ws.results(), text);
}

// A resume that must refuse: what changes after the stop, and what the message says.
struct Refusal {
  const char* name;
  std::function<void(const Workspace&)> change;
  std::function<std::string(const Workspace&)> says;
};

std::string fixed(const std::string& text, const Workspace&) { return text; }

std::vector<Refusal> refusals() {
  using std::placeholders::_1;
  const auto first_photo = [](const Workspace& ws) { return photos_with_lines(ws).front(); };
  return {
      {"settings changed",
       [](const Workspace& ws) {
         Settings s = every_output();
         s.gamma += 0.25;
         ws.write_config(s);
       },
       std::bind(fixed, "the settings file ../input/config.json changed since the stopped run",
                 _1)},
      {"a template changed",
       [](const Workspace& ws) {
         ws.write_template("TEMPLATE_2.JPG",
                           road_template(cv::Size(400, 300), 950, cv::Size(160, 120)));
       },
       std::bind(fixed,
                 "the templates in ../input/template/ changed since the stopped run: "
                 "TEMPLATE_2.JPG changed",
                 _1)},
      {"a template added",
       [](const Workspace& ws) {
         ws.write_template("TEMPLATE_9.JPG",
                           road_template(cv::Size(400, 300), 951, cv::Size(160, 120)));
       },
       std::bind(fixed, "TEMPLATE_9.JPG is new", _1)},
      {"a photo with its line changed",
       [first_photo](const Workspace& ws) {
         ws.write_photo(first_photo(ws), road(cv::Size(320, 240), 990));
       },
       [first_photo](const Workspace& ws) {
         return "the photo " + first_photo(ws) +
                ", which has its line in ../output/results.txt, changed since the stopped run";
       }},
      {"a photo with its line gone",
       [](const Workspace& ws) { fs::remove(ws.photos() / photos_with_lines(ws).front()); },
       [](const Workspace& ws) {
         // The photo is gone, so the message is worked out before: see the test.
         (void)ws;
         return std::string(
             ", which has its line in ../output/results.txt, is gone from "
             "../input/crosswalk/");
       }},
      {"a photo inserted before the last kept line",
       [](const Workspace& ws) {
         const std::string last = photos_with_lines(ws)[kept_by_record(ws) - 1];
         const std::string added = add_photo_where(ws, "inserted_", [&](std::size_t at) {
           return at < position(ws.listed_photos(), last);
         });
         ASSERT_FALSE(added.empty()) << "no new name lists before " << last;
       },
       std::bind(fixed, " is new and comes before ", _1)},
      {"no run record beside the lines",
       [](const Workspace& ws) { fs::remove(ws.output() / ".crosswalk-run.json"); },
       std::bind(fixed,
                 "../output/results.txt holds lines but there is no run record "
                 "../output/.crosswalk-run.json beside it",
                 _1)},
      {"a run record that cannot be read",
       [](const Workspace& ws) {
         write_file(ws.output() / ".crosswalk-run.json", "{\"run_record\":1,\"version\":\n");
       },
       std::bind(fixed, "the run record ../output/.crosswalk-run.json: line 1 cannot be read", _1)},
      {"a record of another version",
       [](const Workspace& ws) { edit_record(ws, "version", "0.0.1"); },
       std::bind(fixed, "the stopped run was made by crosswalk 0.0.1, this is crosswalk ", _1)},
      {"a line that is not a results line",
       [](const Workspace& ws) {
         std::vector<std::string> lines = results_lines(ws);
         lines[1] = "road_1 => 9 stripes, 12.5% worn\n";
         write_results(ws, lines);
       },
       std::bind(fixed, "line 2 of ../output/results.txt is not a results line", _1)},
      {"a line of another photo",
       [](const Workspace& ws) {
         std::vector<std::string> lines = results_lines(ws);
         std::swap(lines[0], lines[1]);
         write_results(ws, lines);
       },
       std::bind(fixed, "line 1 of ../output/results.txt is the line of ", _1)},
      {"more lines than photos",
       [](const Workspace& ws) {
         std::vector<std::string> lines = results_lines(ws);
         while (lines.size() <= kPhotosWithLines) lines.push_back(lines.front());
         write_results(ws, lines);
       },
       std::bind(fixed, "../output/results.txt holds 9 lines, more than the 8 photos", _1)},
  };
}

TEST(Resume, RefusesWhatItCannotGoOnFromAndChangesNothing) {
  // The stopped run that every case starts from: killed about two thirds through, with one
  // worker, so that several photos keep their lines and several are left.
  const Workspace stopped;
  write_inputs(stopped);
  ASSERT_TRUE(killed(run_stopped(stopped, steps_of_a_run(stopped) * 2 / 3, 1, false)));
  for (const Refusal& c : refusals()) {
    SCOPED_TRACE(c.name);
    const Workspace ws;
    copy_workspace(stopped, ws);
    ASSERT_GE(kept_by_record(ws), 2u);
    ASSERT_LT(results_lines(ws).size(), kPhotosWithLines);
    const std::string gone = photos_with_lines(ws).front();
    c.change(ws);
    std::string says = c.says(ws);
    if (std::string(c.name) == "a photo with its line gone") says = "the photo " + gone + says;
    const Tree before = snapshot(ws.root(), Snapshot::kEverything);

    const RunResult r = run_resume(ws);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.exit_code, 2) << r.describe();
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> err = split_lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].rfind("crosswalk: error: cannot resume: ", 0), 0u) << err[0];
    EXPECT_NE(err[0].find(says), std::string::npos) << err[0] << "\nshould say: " << says;
    EXPECT_TRUE(same_tree(before, snapshot(ws.root(), Snapshot::kEverything)))
        << "the workspace changed";
  }
}

TEST(Resume, AFinishedRunIsLeftAsItIs) {
  const Workspace ws;
  write_inputs(ws);
  ASSERT_TRUE(ok(ws.run()));
  const Tree before = snapshot(ws.root(), Snapshot::kEverything);
  const RunResult r = run_resume(ws);
  ASSERT_TRUE(ok(r)) << r.describe();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "crosswalk: the stopped run had finished: all 8 photos have their lines and files; "
            "nothing to do\n");
  EXPECT_TRUE(same_tree(before, snapshot(ws.root(), Snapshot::kEverything)));
}

TEST(Resume, WithNothingToGoOnFromRunsFromTheFirstPhoto) {
  const Workspace ws;
  write_inputs(ws);
  const Tree expected = uninterrupted(ws);
  struct Case {
    const char* what;
    std::function<void(const Workspace&)> leave;
  };
  const Case cases[] = {
      {"an empty output folder", [](const Workspace&) {}},
      {"an empty results file", [](const Workspace& w) { write_file(w.results(), ""); }},
      {"a partial first line",
       [](const Workspace& w) { write_file(w.results(), "road_3 => 横断"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_output(ws);
    c.leave(ws);
    const RunResult r = run_resume(ws);
    ASSERT_TRUE(ok(r)) << r.describe();
    EXPECT_TRUE(is_six_messages(r.out));
    EXPECT_NE(r.err.find(": the run starts from its first photo\n"), std::string::npos) << r.err;
    expect_whole(ws, expected);
  }
}

TEST(Resume, PhotosAddedAfterTheLastKeptLineAreRun) {
  const Workspace ws;
  write_inputs(ws);
  const unsigned long steps = steps_of_a_run(ws);
  ASSERT_TRUE(killed(run_stopped(ws, steps / 3, 1, false)));
  const std::size_t kept = kept_by_record(ws);
  const std::string last_kept = photos_with_lines(ws)[kept - 1];
  const std::string added = add_photo_where(
      ws, "added_", [&](std::size_t at) { return at > position(ws.listed_photos(), last_kept); });
  ASSERT_FALSE(added.empty()) << "no new name lists after " << last_kept;

  const RunResult r = run_resume(ws);
  ASSERT_TRUE(ok(r)) << r.describe();
  EXPECT_NE(r.err.find("crosswalk: resuming the stopped run: " + std::to_string(kept) +
                       " photos keep their lines, " + std::to_string(kPhotosWithLines + 1 - kept) +
                       " are left"),
            std::string::npos)
      << r.err;
  const Tree resumed = snapshot(ws.output());
  clear_output(ws);
  ASSERT_TRUE(ok(ws.run()));
  EXPECT_TRUE(same_tree(snapshot(ws.output()), resumed));
}

TEST(Resume, AfterARestartOfTheMachineOnlyWhatWasFlushedToDiskIsKept) {
  // The run is killed long before its first checkpoint, so nothing of it is known to be on disk:
  // after a restart its lines may be torn and its files lost, and all of them are written again.
  const Workspace ws;
  write_inputs(ws);
  const Tree expected = uninterrupted(ws);
  ASSERT_TRUE(killed(run_stopped(ws, steps_of_a_run(ws) * 2 / 3, 1, false)));
  ASSERT_GE(results_lines(ws).size(), 2u);
  const RunResult r = run_resume_after_restart(ws);
  ASSERT_TRUE(ok(r)) << r.describe();
  EXPECT_NE(r.err.find("crosswalk: the machine restarted since the run stopped, and none of its "
                       "lines was known to be on disk: the run starts from its first photo\n"),
            std::string::npos)
      << r.err;
  expect_whole(ws, expected);
}

TEST(Resume, FilesThatCouldNotBeWrittenAreWrittenByTheNextResume) {
  // While the resume runs, one photo's image cannot be written: a folder stands where it
  // belongs. The resume warns and ends as a run does; the next one, with the way clear, writes
  // that photo's files and those of every photo after it again.
  const Workspace ws;
  write_inputs(ws);
  const Tree expected = uninterrupted(ws);
  const unsigned long steps = steps_of_a_run(ws);
  ASSERT_TRUE(killed(run_stopped(ws, steps / 3, 1, false)));
  const std::string last = base_name_of(photos_with_lines(ws).back());
  const fs::path blocked = ws.output() / "img_width" / (last + ".jpg");
  fs::create_directories(blocked);

  const RunResult first = run_resume(ws);
  ASSERT_TRUE(ok(first)) << first.describe();
  EXPECT_NE(
      first.err.find("crosswalk: warning: cannot write ../output/img_width/" + last + ".jpg: "),
      std::string::npos)
      << first.err;
  fs::remove(blocked);
  const RunResult second = run_resume(ws);
  ASSERT_TRUE(ok(second)) << second.describe();
  EXPECT_NE(second.err.find(" written again, as "), std::string::npos) << second.err;
  expect_whole(ws, expected);
}

// Fills the file system of `path` with a file there, then gives back `room` bytes of it.
void fill_leaving(const fs::path& path, std::uintmax_t room) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::string chunk(65536, 'x');
  off_t written = 0;
  for (;;) {
    const ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n <= 0) break;
    written += n;
  }
  EXPECT_EQ(errno, ENOSPC);
  ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, written - static_cast<off_t>(room))), 0);
  ::close(fd);
}

TEST(Resume, ADiskThatFillsUpStopsTheResumeAsARunAndALaterResumeGoesOn) {
  // The output folder on a small file system, the run killed a third of the way. The disk then
  // fills up: with no room left the resume cannot even write its record and stops with status
  // 1, keeping the kept lines; with room for a photo or so it runs out part way, whatever it
  // then stops at. Once there is room again, a further resume ends as one run that never
  // stopped.
  const Workspace ws;
  write_inputs(ws);
  const Tree expected = uninterrupted(ws);
  const unsigned long steps = steps_of_a_run(ws);
  std::uintmax_t tree_bytes = 0;
  for (const auto& [name, bytes] : expected) tree_bytes += bytes.size();
  const SmallFileSystem small(ws.output(), 2 * tree_bytes + (1u << 20));
  if (!small.error().empty()) CW_COMPONENT_MISSING(small.error());

  const fs::path filler = ws.output() / "filler";
  struct Case {
    const char* what;
    std::uintmax_t room;
  };
  const Case cases[] = {{"no room", 0}, {"room for about a photo", tree_bytes / kPhotosWithLines}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_output(ws);
    ASSERT_TRUE(killed(run_stopped(ws, steps / 3, 1, false)));
    const std::string lines_before = read_file(ws.results());
    fill_leaving(filler, c.room);

    const RunResult full = run_resume(ws);
    ASSERT_TRUE(full.exited) << full.describe();
    if (c.room == 0) {
      EXPECT_EQ(full.exit_code, 1) << full.describe();
      EXPECT_NE(full.err.find(std::strerror(ENOSPC)), std::string::npos) << full.err;
      // The kept lines stay, and nothing after them is written.
      const std::string lines_after = read_file(ws.results());
      EXPECT_EQ(lines_before.rfind(lines_after, 0), 0u) << lines_after;
    } else {
      EXPECT_TRUE(full.exit_code == 0 || full.exit_code == 1) << full.describe();
      EXPECT_NE(full.err.find(std::strerror(ENOSPC)), std::string::npos) << full.err;
    }

    fs::remove(filler);
    const RunResult resumed = run_resume(ws);
    ASSERT_TRUE(ok(resumed)) << resumed.describe();
    expect_whole(ws, expected);
  }
}

}  // namespace
}  // namespace cw::e2e
