// Every program answers --help and --version, and refuses an argument it does not take, without
// touching anything: a user who types `crosswalk --help` in a finished survey keeps its results.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "crosswalk_version.h"
#include "tests/e2e/workspace.h"
#include "tests/support/required_component.h"

namespace cw::e2e {
namespace {

// A finished survey: settings, a photo, a template, and the outputs of an earlier run.
void write_finished_survey(const Workspace& ws) {
  Settings s = scene_settings();
  s.save_json = true;
  ws.write_config(s);
  ws.write_photo("equal.JPG", draw_scene(BarScene{}));
  ws.write_template("t_equal.JPG", scene_template(BarScene{}));
  write_file(ws.results(), success_line("equal", 5, "0.0"));
  fs::create_directories(ws.output() / "json_detected(after)");
  write_file(ws.output() / "json_detected(after)" / "equal.json", corner_file(16, 0, 464, 359));
  write_file(ws.root() / "input" / "labels.csv", "name,stripes,wear\nequal,4,0\n");
}

struct Call {
  const char* program;
  std::vector<std::string> arguments;
  int status;         // the exit status it must end with
  bool usage_on_out;  // the usage on standard output, nothing on standard error
  bool version;       // standard output is "<program> <version>\n"
};

// For test names and failure messages: the command as typed.
void PrintTo(const Call& call, std::ostream* out) {
  *out << call.program;
  for (const std::string& a : call.arguments) *out << " '" << a << "'";
}

// A usage error: the usage on standard error, status 2.
Call refused(const char* program, std::vector<std::string> arguments) {
  return Call{program, std::move(arguments), 2, false, false};
}

class CommandLine : public ::testing::TestWithParam<Call> {};

TEST_P(CommandLine, AnswersOrRefusesAndTouchesNothing) {
  const Call& call = GetParam();
  const fs::path program = crosswalk_program().parent_path() / call.program;
  if (!fs::exists(program)) CW_COMPONENT_MISSING(program.string() + " is not part of this build");
  const Workspace ws;
  write_finished_survey(ws);
  const Tree before = snapshot(ws.root(), test_support::Snapshot::kEverything);

  StartOptions options;
  options.program = program;
  options.arguments = call.arguments;
  const RunResult r = ws.run(std::chrono::seconds(60), options);

  ASSERT_TRUE(r.exited) << r.describe();
  EXPECT_EQ(r.exit_code, call.status) << r.describe() << "\n" << r.err;
  const std::string usage_start = std::string("usage: ") + call.program;
  if (call.version) {
    EXPECT_EQ(r.out, std::string(call.program) + " " + CROSSWALK_VERSION + "\n");
    EXPECT_EQ(r.err, "");
  } else if (call.usage_on_out) {
    EXPECT_EQ(r.out.rfind(usage_start, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(usage_start), std::string::npos) << r.err;
  }
  EXPECT_TRUE(same_tree(before, snapshot(ws.root(), test_support::Snapshot::kEverything)))
      << "the workspace changed";
}

std::vector<Call> calls() {
  std::vector<Call> all;
  for (const char* program :
       {"crosswalk", "crosswalk_generate", "crosswalk_report", "crosswalk_calibrate",
        "crosswalk_survey", "crosswalk_frames", "crosswalk_bench", "crosswalk_frames_bench",
        "crosswalk_flag_figures", "crosswalk_repaint_figures", "crosswalk_opinion_figures"}) {
    all.push_back(Call{program, {"--help"}, 0, true, false});
    all.push_back(Call{program, {"--version"}, 0, false, true});
    all.push_back(refused(program, {"--bogus"}));
  }
  // The program itself takes no argument but its three options, each alone.
  all.push_back(refused("crosswalk", {"run"}));
  all.push_back(refused("crosswalk", {"-h"}));
  all.push_back(refused("crosswalk", {""}));
  all.push_back(refused("crosswalk", {"--help", "--version"}));
  all.push_back(refused("crosswalk", {"--version", "x"}));
  all.push_back(refused("crosswalk", {"--help=yes"}));
  all.push_back(refused("crosswalk", {"--resume", "x"}));
  all.push_back(refused("crosswalk", {"--resume", "--resume"}));
  all.push_back(refused("crosswalk", {"--resume=yes"}));
  // The companions refuse an unknown option among ones they know.
  all.push_back(refused("crosswalk_report", {"--compare", "earlier.csv", "--bogus"}));
  all.push_back(refused("crosswalk_calibrate", {"--small-grid", "--bogus"}));
  all.push_back(refused("crosswalk_generate", {"../somewhere", "--bogus"}));
  all.push_back(refused("crosswalk_frames", {"drive.mp4", "--track", "drive.gpx", "--bogus"}));
  all.push_back(refused("crosswalk_frames", {"drive.mp4"}));  // no track
  return all;
}

std::string call_name(const ::testing::TestParamInfo<Call>& info) {
  std::string name = info.param.program;
  for (const std::string& a : info.param.arguments) name += "_" + a;
  std::string clean;
  for (char c : name) clean += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return clean + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLine, ::testing::ValuesIn(calls()), call_name);

}  // namespace
}  // namespace cw::e2e
