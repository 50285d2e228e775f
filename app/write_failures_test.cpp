// Output files that cannot be written: the first few warned about one by one, then one line
// that counts them all and gives the first reason.

#include "app/write_failures.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cw::app {
namespace {

struct Warnings {
  std::vector<std::string> lines;
  WriteFailures failures{[this](const std::string& text) { lines.push_back(text); }};
};

TEST(WriteFailures, NothingFailedSaysNothing) {
  Warnings w;
  w.failures.summarize();
  EXPECT_TRUE(w.lines.empty());
}

TEST(WriteFailures, OneFailureIsWarnedAndCounted) {
  Warnings w;
  w.failures.failed("../output/img_gray/a.jpg", "No space left on device");
  w.failures.summarize();
  EXPECT_EQ(w.lines, (std::vector<std::string>{
                         "cannot write ../output/img_gray/a.jpg: No space left on device",
                         "1 output file could not be written; the first, "
                         "../output/img_gray/a.jpg: No space left on device"}));
}

TEST(WriteFailures, AFullDiskGivesAFewWarningsAndOneCount) {
  Warnings w;
  const std::size_t files = 193;
  for (std::size_t i = 0; i < files; ++i) {
    w.failures.failed("../output/img_hsv/p" + std::to_string(i) + ".jpg",
                      i == 0 ? "No space left on device" : "Disk quota exceeded");
  }
  EXPECT_EQ(w.failures.count(), files);
  w.failures.summarize();
  ASSERT_EQ(w.lines.size(), WriteFailures::kShown + 1);
  for (std::size_t i = 0; i < WriteFailures::kShown; ++i) {
    EXPECT_EQ(
        w.lines[i].rfind("cannot write ../output/img_hsv/p" + std::to_string(i) + ".jpg: ", 0), 0u)
        << w.lines[i];
  }
  EXPECT_EQ(w.lines.back(),
            "193 output files could not be written (188 not shown above); the first, "
            "../output/img_hsv/p0.jpg: No space left on device");

  // The count starts afresh for the next run.
  EXPECT_EQ(w.failures.count(), 0u);
  w.failures.failed("../output/img_pca/q.jpg", "");
  w.failures.summarize();
  EXPECT_EQ(w.lines.back(),
            "1 output file could not be written; the first, ../output/img_pca/q.jpg");
}

TEST(WriteFailures, CountsEveryFailureFromManyThreads) {
  Warnings w;
  std::mutex lines_mutex;
  WriteFailures failures([&](const std::string& text) {
    const std::lock_guard<std::mutex> lock(lines_mutex);
    w.lines.push_back(text);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 100; ++i)
        failures.failed(std::to_string(t) + "/" + std::to_string(i), "x");
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.count(), 800u);
  EXPECT_EQ(w.lines.size(), WriteFailures::kShown);
}

}  // namespace
}  // namespace cw::app
