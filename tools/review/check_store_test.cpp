#include "tools/review/check_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_writes.h"
#include "common/parallel.h"
#include "tests/support/test_files.h"

namespace cw::review {
namespace {

CheckRequest entry(const std::string& name, std::optional<tools::Verdict> v, int stripes = -1) {
  CheckRequest r;
  r.name = name;
  r.verdict = v;
  if (stripes >= 0) r.stripes = stripes;
  return r;
}

TEST(CheckStore, SavesChangesAndClearsOneLinePerPhoto) {
  const cw::test_support::TempFolder dir;
  CheckStore store((dir.path() / "checks.csv").string());
  EXPECT_TRUE(store.list().checks.empty());
  ASSERT_TRUE(store.save(entry("a", tools::Verdict::kRepaint, 7), "t1").ok);
  ASSERT_TRUE(store.save(entry("b", tools::Verdict::kSound), "t2").ok);
  ASSERT_TRUE(store.save(entry("a", tools::Verdict::kCannotTell), "t3").ok);
  EXPECT_EQ(cw::test_support::read_file(store.path()),
            "name,verdict,stripes,wear_class,note,checked_at\n"
            "a,cannot tell,,,,t3\nb,sound,,,,t2\n");
  const CheckStore::Saved cleared = store.save(entry("b", std::nullopt), "t4");
  EXPECT_TRUE(cleared.ok);
  EXPECT_FALSE(cleared.check);
  ASSERT_EQ(store.list().checks.size(), 1u);
  EXPECT_TRUE(store.save(entry("never", std::nullopt), "t5").ok);
}

TEST(CheckStore, ABadLineIsKeptAndStopsEverySave) {
  const cw::test_support::TempFolder dir;
  const std::string path = (dir.path() / "checks.csv").string();
  const std::string text =
      "name,verdict,stripes,wear_class,note,checked_at\na,sound,,,,t1\nb,worn,,,,t2\n";
  cw::test_support::write_file(path, text);
  CheckStore store(path);
  const CheckStore::Saved s = store.save(entry("c", tools::Verdict::kRepaint), "t3");
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.problem.find("line 3"), std::string::npos) << s.problem;
  EXPECT_EQ(cw::test_support::read_file(path), text);
  EXPECT_NE(store.list().problem.find("line 3"), std::string::npos);
  EXPECT_EQ(store.list().checks.size(), 1u);
}

TEST(CheckStore, SavesFromManyThreadsAllStand) {
  const cw::test_support::TempFolder dir;
  CheckStore store((dir.path() / "checks.csv").string());
  cw::parallel_for(24, 6, [&](std::size_t i) {
    ASSERT_TRUE(store.save(entry("p" + std::to_string(i), tools::Verdict::kSound), "t").ok);
  });
  EXPECT_EQ(store.list().checks.size(), 24u);
}

}  // namespace
}  // namespace cw::review
