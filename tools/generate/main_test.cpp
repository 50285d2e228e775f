// Runs the crosswalk_generate executable as a user would.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace cw::tools {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

struct Outcome {
  int status = -1;
  std::string out, err;
};

class GenerateCli : public test_support::TempFolderTest {
 protected:
  GenerateCli() : TempFolderTest("cw_generate_cli_") {}
  void SetUp() override {
    const char* bin = std::getenv("CROSSWALK_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "CROSSWALK_BIN_DIR is set by the test registration";
    exe_ = fs::path(bin) / "crosswalk_generate";
  }

  Outcome run(const std::string& args) {
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const std::string cmd =
        "'" + exe_.string() + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
  }

  fs::path exe_;
};

TEST_F(GenerateCli, UsageErrorsExitWithTwoAndExplain) {
  const std::string ws = "'" + (dir_ / "ws").string() + "'";
  const std::string cases[] = {
      "",                                   // no folder
      ws + " " + ws,                        // two folders
      ws + " --seed",                       // missing value
      ws + " --seed abc",                   // not a number
      ws + " --seed -3",                    // negative
      ws + " --seed 18446744073709551616",  // too large
      ws + " --photos 0",                   // too few
      ws + " --photos 10001",               // too many
      ws + " --photos 2.5",                 // not whole
      ws + " --colour red",                 // unknown option
      ws + " --later-survey",               // missing value
      ws + " --later-survey 0",             // not later
      ws + " --later-survey 3651",          // too far on
      ws + " --later-survey 1.5",           // not whole
      ws + " --clutter 101",                // above every photo
      ws + " --clutter -1",                 // negative
      ws + " --hard",                       // missing value
      ws + " --hard 101",                   // above every photo
      ws + " --kinds far",                  // kinds without hard photos
      ws + " --hard 50 --kinds fog",        // no such kind
      ws + " --hard 50 --kinds far,far",    // a kind twice
      ws + " --hard 50 --kinds far,",       // an empty name
  };
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: crosswalk_generate <workspace-dir>"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir_ / "ws"));
}

TEST_F(GenerateCli, HelpGoesToStandardOutput) {
  const Outcome r = run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: crosswalk_generate <workspace-dir>", 0), 0u);
  EXPECT_EQ(r.err, "");
}

TEST_F(GenerateCli, WritesAWorkspaceAndSummarisesOnOneLine) {
  const fs::path ws = dir_ / "ws";
  const Outcome r = run("--photos 2 '" + ws.string() + "' --seed 18446744073709551615");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "generated 2 photos and 3 templates in " + ws.string() +
                       " (seed 18446744073709551615)\n");
  // Every file written is named on standard error.
  EXPECT_NE(r.err.find("wrote " + (ws / "input" / "crosswalk" / "IMG_0002.JPG").string() + "\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("wrote " + (ws / "truth.csv").string() + "\n"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(ws / "input" / "config.json"));
  EXPECT_TRUE(fs::is_directory(ws / "run"));

  // Running again replaces the generated workspace; the same seed gives the same photo.
  const std::string first = read_file(ws / "input" / "crosswalk" / "IMG_0001.JPG");
  ASSERT_EQ(run("'" + ws.string() + "' --photos 2 --seed 18446744073709551615").status, 0);
  EXPECT_TRUE(read_file(ws / "input" / "crosswalk" / "IMG_0001.JPG") == first);
  ASSERT_EQ(run("'" + ws.string() + "' --photos 1").status, 0);
  EXPECT_FALSE(fs::exists(ws / "input" / "crosswalk" / "IMG_0002.JPG"));
}

TEST_F(GenerateCli, LaterSurveyAndChippingsAreMarkedInTheWorkspace) {
  const fs::path ws = dir_ / "ws";
  const Outcome r =
      run("'" + ws.string() + "' --photos 1 --seed 3 --later-survey 30 --clutter 100");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(ws / ".crosswalk_generate"),
            "crosswalk_generate seed 3 photos 1 later-survey 30 clutter 100\n");
}

TEST_F(GenerateCli, HardPhotosAndTheirKindsAreMarkedInTheWorkspace) {
  const fs::path ws = dir_ / "ws";
  const Outcome r = run("'" + ws.string() + "' --photos 1 --seed 3 --hard 100 --kinds edge,far");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(ws / ".crosswalk_generate"),
            "crosswalk_generate seed 3 photos 1 hard 100 kinds edge,far\n");
  const std::string truth = read_file(ws / "truth.csv");
  EXPECT_EQ(truth.substr(0, truth.find('\n')),
            "name,stripes,stripe_width_px,band_height_px,worn_fraction,kind,stripes_in_photo,"
            "stripes_partly_in_photo");
}

TEST_F(GenerateCli, LeavesAForeignFolderAloneAndFails) {
  const fs::path mine = dir_ / "mine";
  fs::create_directories(mine);
  std::ofstream(mine / "notes.txt") << "keep";
  const Outcome r = run("'" + mine.string() + "' --photos 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("not empty"), std::string::npos);
  EXPECT_FALSE(fs::exists(mine / "input"));
}

}  // namespace
}  // namespace cw::tools
