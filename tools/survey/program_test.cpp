// crosswalk_survey run as a program where no cluster is needed: the settings refused exactly
// as crosswalk refuses them, the commands refused without sbatch or without a survey, usage
// errors, and a survey of no photos.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/survey/test_support.h"

namespace cw::survey::survey_test {
namespace {

using nlohmann::json;

// A PATH on which no Slurm command is found; the programs are started by their full paths.
const std::string kNoSlurm = "PATH=/nonexistent-crosswalk-test";

std::vector<std::string> lines_of(const std::string& text) { return e2e::split_lines(text); }

TEST(SurveyProgram, SettingsAreRefusedExactlyAsTheProgramRefusesThem) {
  auto settings = [] { return json::parse(e2e::config_text(every_output())); };
  auto without = [&](const char* key) {
    json j = settings();
    j.erase(key);
    return j.dump();
  };
  auto with = [&](const char* key, const json& value) {
    json j = settings();
    j[key] = value;
    return j.dump();
  };
  struct Case {
    const char* what;
    bool write;
    std::string text;
  };
  const Case cases[] = {
      {"missing file", false, ""},
      {"not JSON", true, "gamma = 1.0\n"},
      {"a key missing", true, without("standard_white")},
      {"a string for a number", true, with("s_thresh", "80")},
      {"a real for num_morpho_iter", true, with("num_morpho_iter", 2.0)},
      {"gamma 0", true, with("gamma", 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SurveyWorkspace ws;
    ws.write_road("a.JPG", cv::Size(320, 240), 1);
    if (c.write) {
      ws.write_config_text(c.text);
    } else {
      fs::remove(ws.config());
    }
    e2e::write_file(ws.results(), "earlier line\n");
    const CommandResult program = ws.crosswalk_run();
    const CommandResult survey = ws.survey_run({"submit", "--shards", "2"});
    EXPECT_EQ(survey.describe(), "exit 2");
    EXPECT_EQ(survey.describe(), program.describe());
    EXPECT_EQ(survey.err, program.err);
    EXPECT_EQ(lines_of(survey.err).size(), 1u) << survey.err;
    EXPECT_EQ(survey.out, "");
    EXPECT_EQ(e2e::read_file(ws.results()), "earlier line\n");
    EXPECT_FALSE(fs::exists(ws.survey())) << "nothing of a survey is made";
  }
}

TEST(SurveyProgram, WithoutSbatchNothingIsSubmitted) {
  SurveyWorkspace ws;
  ws.write_templates();
  ws.write_road("a.JPG", cv::Size(320, 240), 1);
  e2e::write_file(ws.results(), "earlier line\n");
  for (const char* command : {"submit", "resubmit"}) {
    SCOPED_TRACE(command);
    const CommandResult r = command == std::string("submit")
                                ? ws.survey_run({"submit", "--shards", "2"}, {kNoSlurm})
                                : ws.survey_run({"resubmit"}, {kNoSlurm});
    EXPECT_EQ(r.describe(), "exit 2");
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("sbatch is not on the PATH"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(e2e::read_file(ws.results()), "earlier line\n");
  }
  EXPECT_FALSE(fs::exists(ws.survey()));
}

TEST(SurveyProgram, NoPhotosEmptyTheResultsAndSubmitNothing) {
  SurveyWorkspace ws;
  ws.write_templates();
  e2e::write_file(ws.results(), "earlier line\n");
  // No Slurm on the PATH: with no photo, none is needed.
  const CommandResult r = ws.survey_run({"submit", "--shards", "3"}, {kNoSlurm});
  EXPECT_EQ(r.describe(), "exit 0") << r.err;
  EXPECT_NE(r.err.find("no photos in ../input/crosswalk/"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no job is submitted"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(e2e::read_file(ws.results()), "");

  // It counts as a collected survey of nothing: the next submit is not refused.
  const CommandResult status = ws.survey_run({"status"}, {kNoSlurm});
  EXPECT_EQ(status.describe(), "exit 0") << status.err;
  EXPECT_NE(status.out.find("photos done: 0 of 0"), std::string::npos) << status.out;
  const CommandResult collect = ws.survey_run({"collect"}, {kNoSlurm});
  EXPECT_EQ(collect.describe(), "exit 0") << collect.err;
  EXPECT_EQ(e2e::read_file(ws.results()), "");
  EXPECT_EQ(ws.survey_run({"submit", "--shards", "3"}, {kNoSlurm}).describe(), "exit 0");
}

TEST(SurveyProgram, UsageErrorsAndCommandsWithoutASurvey) {
  SurveyWorkspace ws;
  ws.write_road("a.JPG", cv::Size(320, 240), 1);
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"survey"},
      {"submit"},
      {"submit", "--shards", "0"},
      {"submit", "--shards", "two"},
      {"submit", "--shards"},
      {"submit", "--shards", "2", "--cpus-per-task", "0"},
      {"submit", "--shards", "2", "--partition=x"},
      {"resubmit", "--partition=x"},
      {"status", "extra"},
      {"status"},
      {"collect"},
      {"task", "20240501-134502-9f3a1c"},
  };
  for (const std::vector<std::string>& args : refused) {
    std::string shown;
    for (const std::string& a : args) shown += " " + a;
    SCOPED_TRACE("crosswalk_survey" + shown);
    const CommandResult r = ws.survey_run(args, {kNoSlurm});
    EXPECT_EQ(r.describe(), "exit 2") << r.err;
    EXPECT_NE(r.err.find("crosswalk_survey: error: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(ws.results())) << "nothing was emptied";
  const CommandResult help = ws.survey_run({"--help"});
  EXPECT_EQ(help.describe(), "exit 0");
  EXPECT_NE(help.out.find("crosswalk_survey submit --shards N"), std::string::npos);
}

}  // namespace
}  // namespace cw::survey::survey_test
