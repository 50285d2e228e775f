#include "common/settings_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

namespace cw {
namespace {

TEST(SettingsTable, SevenRowsEachWithItsOwnKeyMemberAndARange) {
  std::set<std::string> keys;
  std::set<const void*> members;
  int rows = 0;
  int whole = 0;
  Settings s;
  for_each_numeric_setting([&](const auto& row) {
    ++rows;
    keys.insert(row.key);
    members.insert(&(s.*row.member));
    if (std::is_same_v<std::decay_t<decltype(s.*row.member)>, int>) ++whole;
    EXPECT_LT(row.low, row.high) << row.key;
  });
  EXPECT_EQ(rows, kNumericSettings);
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(kNumericSettings)) << "a key twice";
  EXPECT_EQ(members.size(), static_cast<std::size_t>(kNumericSettings)) << "a member twice";
  EXPECT_EQ(whole, 1) << "num_morpho_iter alone is a whole number";
}

TEST(SettingsTable, RowsComeInTheOrderOfTheSettingsFile) {
  std::string order;
  for_each_numeric_setting([&](const auto& row) { order += std::string(row.key) + " "; });
  EXPECT_EQ(order,
            "gamma num_morpho_iter s_thresh dif_white_line standard_white_width width_ratio "
            "standard_white ");
}

}  // namespace
}  // namespace cw
