#pragma once
// Figures of the program itself, from process start to exit, in generated workspaces written to
// disk: the photos are decoded, checked and processed exactly as in a survey.

#include <opencv2/core.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace cw::bench {

struct ProgramFigureOptions {
  cv::Size throughput_size{1920, 1080};
  int throughput_photos = 40;
  cv::Size memory_size{4000, 3000};
  std::vector<int> memory_photos{60, 600};
  int repeats = 3;  // every figure is the median of this many runs
  // Where the memory figures' workspaces are kept and found again by a later benchmark, so that
  // figures before and after a change run on the same photos without writing them anew; empty:
  // written in the scratch folder and removed after their runs.
  std::string workspaces;
};

// Writes the workspaces under `scratch` and prints two tables: photos per second and loading
// time with one worker and with all hardware threads, and peak resident memory with all workers
// for each memory photo count.
void print_program_figures(const ProgramFigureOptions& options, const std::string& scratch,
                           std::ostream& out);

}  // namespace cw::bench
