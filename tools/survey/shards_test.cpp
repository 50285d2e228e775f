// The split of a listing into shards: even where it can be, never between two photos that share
// a base name, and with a note for every way it falls short of what was asked.

#include "tools/survey/shards.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "app/image_loader.h"

namespace cw::survey {
namespace {

std::vector<std::string> photos(int n, const std::string& prefix = "p") {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(prefix + std::to_string(i) + ".JPG");
  return names;
}

std::vector<std::size_t> sizes(const ShardSplit& split) {
  std::vector<std::size_t> s;
  for (const ShardRange& r : split.shards) s.push_back(r.count);
  return s;
}

bool has_note(const ShardSplit& split, const std::string& part) {
  for (const std::string& n : split.notes) {
    if (n.find(part) != std::string::npos) return true;
  }
  return false;
}

// The rules every split keeps: contiguous ranges covering the listing in order, and every base
// name within one shard.
void expect_valid(const std::vector<std::string>& files, const ShardSplit& split) {
  std::size_t next = 0;
  std::map<std::string, std::size_t> shard_of_name;
  for (std::size_t k = 0; k < split.shards.size(); ++k) {
    const ShardRange& r = split.shards[k];
    ASSERT_EQ(r.first, next);
    ASSERT_GE(r.count, 1u);
    for (std::size_t i = r.first; i <= r.last(); ++i) {
      const auto [it, fresh] = shard_of_name.emplace(app::base_name(files[i]), k);
      EXPECT_TRUE(fresh || it->second == k) << files[i] << " is split from its namesake";
    }
    next += r.count;
  }
  EXPECT_EQ(next, files.size());
}

struct Case {
  const char* what;
  std::vector<std::string> files;
  std::size_t wanted;
  std::vector<std::size_t> sizes;
  std::vector<const char*> notes;  // parts of the notes expected; none: no note at all
};

std::vector<std::string> with(std::vector<std::string> files,
                              std::map<std::size_t, std::string> replaced) {
  for (const auto& [i, name] : replaced) files[i] = name;
  return files;
}

TEST(Shards, SplitsAsEvenlyAsBaseNamesAllow) {
  const std::vector<Case> cases = {
      {"even", photos(12), 4, {3, 3, 3, 3}, {}},
      {"larger shards first", photos(10), 4, {3, 3, 2, 2}, {}},
      {"one shard", photos(5), 1, {5}, {}},
      {"as many shards as photos", photos(4), 4, {1, 1, 1, 1}, {}},
      {"more shards than photos", photos(3), 5, {1, 1, 1}, {"5 shards asked for 3 photos"}},
      {"a pair across an even boundary stays together, the rest is shared anew",
       with(photos(32), {{7, "twin.JPG"}, {8, "twin.jpg"}}),
       4,
       {9, 8, 8, 7},
       {"uneven shards (9, 8, 8, 7 photos)"}},
      {"a pair far apart takes everything between",
       with(photos(8), {{1, "a.JPG"}, {6, "a.jpg"}}),
       4,
       {7, 1},
       {"2 shards instead of 4", "uneven"}},
      {"the first and the last photo share a name: one shard",
       with(photos(6), {{0, "x.JPG"}, {5, "x.Jpg"}}),
       3,
       {6},
       {"1 shard instead of 3"}},
      {"three of a name at the end",
       with(photos(9), {{6, "d.JPG"}, {7, "d.jpg"}, {8, "d.Jpg"}}),
       3,
       {3, 3, 3},
       {}},
      {"a final extension alone makes the base name",
       with(photos(4), {{1, "a.b.JPG"}, {2, "a.JPG"}}),
       2,
       {2, 2},
       {}},
      {"more shards than photos, with a pair",
       with(photos(3), {{0, "q.JPG"}, {1, "q.jpg"}}),
       9,
       {2, 1},
       {"9 shards asked for 3 photos", "2 shards instead of 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShardSplit split = split_into_shards(c.files, c.wanted);
    expect_valid(c.files, split);
    EXPECT_EQ(sizes(split), c.sizes);
    if (c.notes.empty()) {
      EXPECT_TRUE(split.notes.empty()) << split.notes.front();
    }
    for (const char* n : c.notes) EXPECT_TRUE(has_note(split, n)) << n;
  }
}

TEST(Shards, NoPhotosGiveNoShard) {
  const ShardSplit split = split_into_shards({}, 4);
  EXPECT_TRUE(split.shards.empty());
  EXPECT_TRUE(split.notes.empty());
}

TEST(Shards, RandomListingsKeepTheRules) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + static_cast<int>(rng() % 40);
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) {
      // Few distinct names, so that namesakes are common and far apart.
      const std::string base = "n" + std::to_string(rng() % (n + 3));
      files.push_back(base + (rng() % 2 ? ".JPG" : ".jpg"));
    }
    const std::size_t wanted = 1 + rng() % 12;
    SCOPED_TRACE("round " + std::to_string(round));
    const ShardSplit split = split_into_shards(files, wanted);
    expect_valid(files, split);
    EXPECT_LE(split.shards.size(), std::min<std::size_t>(wanted, files.size()));
  }
}

}  // namespace
}  // namespace cw::survey
