#pragma once
// What many test files need around the code they test: a temporary folder that cleans up after
// itself, a test fixture holding one, whole files read and written as bytes, and a count of
// occurrences in a text.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace cw::test_support {

namespace fs = std::filesystem;

// A fresh folder <tmp>/<prefix>XXXXXX (mkdtemp: unique even among test programs running side by
// side), removed with everything in it when the object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "cw_test_");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A test fixture with a fresh temporary folder `dir_` for each test.
class TempFolderTest : public ::testing::Test {
 protected:
  explicit TempFolderTest(const std::string& prefix = "cw_test_")
      : temp_(prefix), dir_(temp_.path()) {}

  TempFolder temp_;
  const fs::path dir_;
};

// The whole file as bytes; empty when it cannot be read.
std::string read_file(const fs::path& path);

// Replaces the file with `bytes`; throws std::runtime_error when it cannot be written.
void write_file(const fs::path& path, const std::string& bytes);

// Every regular file under `root`, as paths relative to it, sorted.
std::vector<std::string> files_under(const fs::path& root);

// Non-overlapping occurrences of `needle` (not empty) in `haystack`.
std::size_t count_of(const std::string& haystack, const std::string& needle);

}  // namespace cw::test_support
