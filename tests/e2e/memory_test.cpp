// The program under memory limits set by the test: an address-space limit (setrlimit in the
// child) and, where the test may create one, a memory cgroup. The limits are sized from the
// program's own memory model and the machine's hardware threads, so that exactly the intended
// number of workers fits.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/batch.h"
#include "app/memory_room.h"
#include "common/parallel.h"
#include "locate/working_set.h"
#include "tests/e2e/workspace.h"
#include "tests/support/required_component.h"

namespace cw::e2e {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// What the program has in use when it measures its room: its code and libraries (OpenCV brings
// some 140 shared libraries; about 190 MiB of address space were measured) and, in resident
// memory, what it has touched of them. The limits below leave half a worker or more on either
// side of these.
constexpr std::uint64_t kProgramAddressSpace = 200 * kMiB;
constexpr std::uint64_t kProgramResident = 48 * kMiB;

#define SKIP_UNDER_SANITIZERS()                                                                 \
  if (under_sanitizers()) {                                                                     \
    GTEST_SKIP() << "the sanitizers reserve address space and memory of their own, so the "     \
                    "program's memory model does not hold under them; these limits are tested " \
                    "in the Release pass";                                                      \
  }

// A photo of `scale` times the boxed-bars scene, and the scene's template at the same scale.
BarScene scaled_bars(int scale, int bars) {
  BarScene s = boxed_bars();
  s.size = cv::Size(s.size.width * scale, s.size.height * scale);
  s.bars = bars;
  s.bar_width *= scale;
  s.gap *= scale;
  s.first_bar_x *= scale;
  s.top *= scale;
  s.bottom *= scale;
  s.templ =
      cv::Rect(s.templ.x * scale, s.templ.y * scale, s.templ.width * scale, s.templ.height * scale);
  return s;
}

// Which limit a room is set by.
enum class Limit { kAddressSpace, kCgroup };

const char* limit_name(Limit limit) {
  return limit == Limit::kAddressSpace ? "AddressSpace" : "Cgroup";
}

// For the test names and failure messages.
void PrintTo(Limit limit, std::ostream* out) { *out << limit_name(limit); }

app::MemoryRoom room_of(Limit limit, std::uint64_t bytes) {
  app::MemoryRoom room;
  (limit == Limit::kAddressSpace ? room.address_space : room.cgroup) =
      app::RoomLimit{bytes, "the test's limit"};
  return room;
}

// The memory a workspace's run needs, as the program plans it.
struct Needs {
  std::uint64_t largest_photo = 0;  // working set of the largest photo
  std::uint64_t templates = 0;      // decoded template bytes

  // Beside OpenCV's threads, the program counts the threads of its photo check (one per core
  // in the rooms of these tests), whose malloc arenas stay reserved.
  app::WorkerPlan plan(Limit limit, std::uint64_t room) const {
    return app::plan_workers(hardware_threads(), room_of(limit, room), largest_photo, templates,
                             static_cast<unsigned>(cv::getNumThreads()) + hardware_threads());
  }
  bool fits(Limit limit, std::uint64_t room, unsigned workers) const {
    const app::WorkerPlan p = plan(limit, room);
    return p.workers >= workers && p.warning.find("less than one") == std::string::npos;
  }
  // The smallest room in which `workers` workers fit.
  std::uint64_t room_for(Limit limit, unsigned workers) const {
    std::uint64_t lo = 0;
    std::uint64_t hi = std::uint64_t{1} << 46;
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      if (fits(limit, mid, workers)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  }
};

Needs needs_of(const Workspace& ws) {
  Needs n;
  for (const std::string& name : ws.listed_photos()) {
    const cv::Mat photo = cv::imread((ws.photos() / name).string(), cv::IMREAD_COLOR);
    n.largest_photo = std::max(n.largest_photo, locate::WorkingSetModel::photo(photo.size()));
  }
  for (const fs::directory_entry& e : fs::directory_iterator(ws.templates())) {
    const cv::Mat t = cv::imread(e.path().string(), cv::IMREAD_COLOR);
    n.templates += t.total() * t.elemSize();
  }
  return n;
}

// Runs the program without limits, keeps its output tree as output_unlimited/ and leaves an
// empty output/ for the next run.
fs::path unlimited_reference(const Workspace& ws) {
  const RunResult r = ws.run(std::chrono::seconds(600));
  EXPECT_TRUE(r.exited && r.exit_code == 0) << r.describe();
  const fs::path kept = ws.root() / "output_unlimited";
  fs::rename(ws.output(), kept);
  fs::create_directory(ws.output());
  return kept;
}

std::vector<std::string> warnings_in(const std::string& err) {
  std::vector<std::string> found;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("crosswalk: warning: ", 0) == 0) found.push_back(line);
  }
  return found;
}

// Photos of 2400 x 1800 with every output on: a working set of about 270 MiB each, so that the
// limits' windows are wide.
void write_large_photo_set(const Workspace& ws, int photos) {
  Settings s = scene_settings();
  s.save_image = true;
  s.save_json = true;
  ws.write_config(s);
  for (int i = 0; i < photos; ++i) {
    ws.write_photo("P" + std::to_string(i) + ".JPG", draw_scene(scaled_bars(5, 3 + i % 3)));
  }
  ws.write_template("T.JPG", scene_template(scaled_bars(5, 5)));
}

void expect_one_worker_warning(const RunResult& r) {
  const std::vector<std::string> warnings = warnings_in(r.err);
  ASSERT_EQ(warnings.size(), 1u) << r.err;
  EXPECT_EQ(warnings[0].rfind("crosswalk: warning: memory for 1 of " +
                                  std::to_string(hardware_threads()) + " workers (",
                              0),
            0u)
      << warnings[0];
}

// A memory cgroup below the test's own, removed again when it goes out of scope.
class TestCgroup {
 public:
  // Creates the group with a limit of `bytes`; when that is not possible, `why_not` says why.
  explicit TestCgroup(std::uint64_t bytes) {
    if (::geteuid() != 0) {
      why_not_ = "only root may create a memory cgroup";
      return;
    }
    const std::optional<app::CgroupPlace> place =
        app::memory_cgroup(read_file("/proc/self/cgroup"), read_file("/proc/self/mountinfo"));
    if (!place) {
      why_not_ = "no memory cgroup hierarchy is mounted";
      return;
    }
    const fs::path folder = place->group / ("cw_e2e_" + std::to_string(::getpid()));
    std::error_code ec;
    if (!fs::create_directory(folder, ec)) {
      why_not_ = "cannot create " + folder.string() + ": " + ec.message();
      return;
    }
    folder_ = folder;
    const fs::path limit = folder / (place->version == 1 ? "memory.limit_in_bytes" : "memory.max");
    if (!fs::exists(limit)) {
      why_not_ = "the memory controller is not enabled below " + place->group.string();
      return;
    }
    std::ofstream(limit) << bytes;
    std::ifstream check(limit);
    std::uint64_t set = 0;
    if (!(check >> set) || set > bytes || set + 64 * 1024 < bytes) {
      why_not_ = "cannot set the limit in " + limit.string();
      return;
    }
    ready_ = true;
  }
  ~TestCgroup() {
    std::error_code ec;
    if (!folder_.empty()) fs::remove(folder_, ec);
  }
  TestCgroup(const TestCgroup&) = delete;
  TestCgroup& operator=(const TestCgroup&) = delete;

  bool ready() const { return ready_; }
  const std::string& why_not() const { return why_not_; }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
  bool ready_ = false;
  std::string why_not_;
};

// A limit that holds one worker's photos and not two's, set once in the address space and once
// in a memory cgroup: the program runs one worker, says so, and writes what it writes without.
class OneWorkerLimit : public ::testing::TestWithParam<Limit> {};

TEST_P(OneWorkerLimit, RunsOneWorkerAndWritesTheSameOutputs) {
  SKIP_UNDER_SANITIZERS();
  // A machine of one hardware thread has no worker count to lower: where the limits must be
  // tested, say so rather than pass without them.
  if (hardware_threads() < 2) CW_COMPONENT_MISSING("one hardware thread: no count to lower");
  const Limit limit = GetParam();
  Workspace ws;
  write_large_photo_set(ws, 3);
  const Needs needs = needs_of(ws);
  const std::uint64_t one = needs.room_for(limit, 1);
  const std::uint64_t two = needs.room_for(limit, 2);
  ASSERT_GT(two - one, 200 * kMiB) << "the window for one worker is too narrow to aim at";
  StartOptions limited;
  std::optional<TestCgroup> group;
  if (limit == Limit::kAddressSpace) {
    limited.address_space = static_cast<rlim_t>(kProgramAddressSpace + (one + two) / 2);
  } else {
    group.emplace(kProgramResident + (one + two) / 2);
    if (!group->ready()) {
      CW_COMPONENT_MISSING("not run inside a memory cgroup: " + group->why_not());
    }
    limited.cgroup = group->folder();
  }
  const fs::path reference = unlimited_reference(ws);
  const RunResult r = ws.run(std::chrono::seconds(600), limited);
  ASSERT_TRUE(r.exited && r.exit_code == 0)
      << "a kill by the kernel means the program used more than its limit allows\n"
      << r.describe();
  EXPECT_TRUE(is_six_messages(r.out));
  expect_one_worker_warning(r);
  EXPECT_TRUE(same_tree(snapshot(reference), snapshot(ws.output())));
}

INSTANTIATE_TEST_SUITE_P(MemoryLimit, OneWorkerLimit,
                         ::testing::Values(Limit::kAddressSpace, Limit::kCgroup),
                         [](const ::testing::TestParamInfo<Limit>& limit) {
                           return std::string(limit_name(limit.param));
                         });

TEST(MemoryLimit, PhotosWaitingBehindAHeldPhotoFitBesideTheWorkers) {
  SKIP_UNDER_SANITIZERS();
  // Photo 0 is held until every other photo is measured; the others wait for their lines,
  // each keeping its decoded photo for the outline. The limit fits two workers and two
  // waiting photos, and a quarter of a worker besides.
  if (hardware_threads() < 2) CW_COMPONENT_MISSING("one hardware thread: no second worker");
  Workspace ws;
  write_large_photo_set(ws, 5);
  const fs::path reference = unlimited_reference(ws);
  const Needs needs = needs_of(ws);
  const std::uint64_t two = needs.room_for(Limit::kAddressSpace, 2);
  const std::uint64_t waiting = locate::WorkingSetModel::waiting(cv::Size(2400, 1800), true);
  const std::uint64_t room = two + 2 * waiting + needs.largest_photo / 4;
  ASSERT_LT(room, needs.room_for(Limit::kAddressSpace, 3));
  StartOptions held;
  held.program = crosswalk_program().parent_path() / "crosswalk_held";
  held.address_space = static_cast<rlim_t>(kProgramAddressSpace + room);
  const RunResult r = ws.run(std::chrono::seconds(600), held);
  ASSERT_TRUE(r.exited && r.exit_code == 0) << r.describe();
  EXPECT_EQ(r.err.find("waiting in vain"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("out of memory"), std::string::npos) << r.err;
  EXPECT_TRUE(same_tree(snapshot(reference), snapshot(ws.output())));
}

// Small photos, and one of 5760 x 4320 whose decoding fits the limit (155 MiB with its check)
// while its matching buffers (1.4 GiB) do not; `small` holds the small photos listed before it
// alone, and the lines they get.
struct LargePhotoAmongSmall {
  Workspace ws;
  Workspace small;
  std::string large;
  StartOptions limited;

  LargePhotoAmongSmall() {
    const Settings s = scene_settings();
    ws.write_config(s);
    for (int i = 0; i < 3; ++i) {
      ws.write_photo("small_" + std::to_string(i) + ".JPG", draw_scene(scaled_bars(1, 3 + i)));
    }
    ws.write_template("T.JPG", scene_template(boxed_bars()));
    // The large photo goes where the listing puts at least one small photo before it.
    for (int attempt = 0; attempt < 50 && large.empty(); ++attempt) {
      const std::string name = "large_" + std::to_string(attempt) + ".JPG";
      ws.write_photo(name, draw_scene(scaled_bars(12, 5)));
      if (ws.listed_photos().front() != name) {
        large = name;
      } else {
        fs::remove(ws.photos() / name);
      }
    }
    if (large.empty()) return;
    const std::vector<std::string> listed = ws.listed_photos();
    const std::size_t before =
        static_cast<std::size_t>(std::find(listed.begin(), listed.end(), large) - listed.begin());

    // The lines the small photos get, from a run without the large one.
    small.write_config(s);
    for (std::size_t i = 0; i < before; ++i) {
      fs::copy_file(ws.photos() / listed[i], small.photos() / listed[i]);
    }
    fs::copy_file(ws.templates() / "T.JPG", small.templates() / "T.JPG");
    const RunResult expected = small.run();
    EXPECT_TRUE(expected.exited && expected.exit_code == 0) << expected.describe();

    // Threads reserve address space that a busy machine may or may not fill: OpenCV's pool and
    // malloc's arenas, one per thread that allocated. With one library thread and one arena the
    // program holds little beyond the threads' stacks, so the limit leaves room for the small
    // photos and the large one's decoding, and none for its matching, whatever the load.
    const std::uint64_t threads = 1 + 2 + hardware_threads();
    const std::uint64_t stacks = threads * 8 * kMiB;
    limited.environment = {"OPENCV_FOR_THREADS_NUM=1", "MALLOC_ARENA_MAX=1"};
    limited.address_space =
        static_cast<rlim_t>(kProgramAddressSpace + stacks + 2 * 75 * kMiB + 400 * kMiB);
  }
};

TEST(MemoryLimit, MemoryRunningOutInsideAPhotoStopsTheRunAndSaysSo) {
  SKIP_UNDER_SANITIZERS();
  const LargePhotoAmongSmall set;
  ASSERT_FALSE(set.large.empty()) << "the listing puts every new file first";
  const Workspace& ws = set.ws;
  const RunResult r = ws.run(std::chrono::seconds(600), set.limited);
  ASSERT_TRUE(r.exited) << r.describe();
  EXPECT_EQ(r.exit_code, 3) << r.describe();
  EXPECT_TRUE(is_five_messages(r.out)) << r.out;
  EXPECT_NE(r.err.find("crosswalk: error: out of memory: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(base_name_of(set.large)), std::string::npos)
      << "the message names the photo\n"
      << r.err;
  EXPECT_EQ(r.err.find("cannot decode"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(ws.results()), read_file(set.small.results()));
}

TEST(MemoryLimit, MemoryRunningOutInAResumeStopsItAsARunAndALaterResumeGoesOn) {
  SKIP_UNDER_SANITIZERS();
  const LargePhotoAmongSmall set;
  ASSERT_FALSE(set.large.empty()) << "the listing puts every new file first";
  const Workspace& ws = set.ws;
  const fs::path reference = unlimited_reference(ws);
  ASSERT_EQ(ws.run(std::chrono::seconds(600), set.limited).exit_code, 3);

  StartOptions resume = set.limited;
  resume.arguments = {"--resume"};
  const RunResult again = ws.run(std::chrono::seconds(600), resume);
  ASSERT_TRUE(again.exited) << again.describe();
  EXPECT_EQ(again.exit_code, 3) << again.describe();
  EXPECT_NE(again.err.find("crosswalk: error: out of memory: "), std::string::npos) << again.err;
  EXPECT_EQ(read_file(ws.results()), read_file(set.small.results()));

  StartOptions unlimited;
  unlimited.arguments = {"--resume"};
  const RunResult last = ws.run(std::chrono::seconds(600), unlimited);
  ASSERT_TRUE(last.exited && last.exit_code == 0) << last.describe();
  EXPECT_TRUE(same_tree(snapshot(reference), snapshot(ws.output())));
}

}  // namespace
}  // namespace cw::e2e
