#pragma once
// The whole tree under a folder, to compare two runs' outputs byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace cw::test_support {

// Every file and folder under a root, by its path relative to the root: a file maps to its
// bytes, a folder to "<folder>".
using Tree = std::map<std::string, std::string>;

// What a snapshot holds: the outputs, which leave out the run record that the program keeps
// beside its results (none of the outputs, and written differently by a run that stopped and
// went on), or everything.
enum class Snapshot { kOutputs, kEverything };

// The tree under `root` as it is now.
Tree snapshot(const std::filesystem::path& root, Snapshot what = Snapshot::kOutputs);

// Equal trees, or a message naming the first few paths that differ and how.
::testing::AssertionResult same_tree(const Tree& expected, const Tree& actual);

}  // namespace cw::test_support
