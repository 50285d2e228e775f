#include "tests/support/file_tree.h"

#include <sstream>

#include "app/output_tree.h"
#include "tests/support/test_files.h"

namespace cw::test_support {

Tree snapshot(const std::filesystem::path& root, Snapshot what) {
  Tree tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    if (what == Snapshot::kOutputs && e.path().filename() == app::kRunRecordFileName) continue;
    const std::string relative = fs::relative(e.path(), root).string();
    tree[relative] = e.is_directory() ? std::string("<folder>") : read_file(e.path());
  }
  return tree;
}

::testing::AssertionResult same_tree(const Tree& expected, const Tree& actual) {
  std::ostringstream diff;
  int shown = 0;
  auto note = [&](const std::string& path, const char* what) {
    if (shown++ < 10) diff << "\n  " << path << ": " << what;
  };
  for (const auto& [path, bytes] : expected) {
    const auto it = actual.find(path);
    if (it == actual.end()) {
      note(path, "missing");
    } else if (it->second != bytes) {
      note(path, "differs");
    }
  }
  for (const auto& entry : actual) {
    if (expected.find(entry.first) == expected.end()) note(entry.first, "not expected");
  }
  if (shown == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << shown << " paths differ:" << diff.str();
}

}  // namespace cw::test_support
