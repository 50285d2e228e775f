// The stage groups' settings against the settings table: every row reaches the group it names,
// and back.

#include "locate/photo_stages.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "common/settings_table.h"

namespace cw::locate {
namespace {

Settings distinct_settings() {
  Settings s;
  double v = 0.125;
  for_each_numeric_setting([&](const auto& row) {
    s.*row.member = static_cast<std::decay_t<decltype(s.*row.member)>>(v * 8.0);
    v += 0.5;
  });
  s.save_image = true;
  return s;
}

TEST(StageParams, EverySettingReachesItsStageGroupAndComesBack) {
  const Settings base = distinct_settings();
  const StageParams p = stage_params(base);
  for_each_numeric_setting([&](const auto& row) {
    Settings changed = base;
    changed.*row.member += 3;
    const StageParams q = stage_params(changed);
    EXPECT_EQ(!(q.mask == p.mask), row.group == StageGroup::kMask) << row.key;
    EXPECT_EQ(!(q.count == p.count), row.group == StageGroup::kCount) << row.key;
    const Settings back = with_stage_params(Settings{}, q);
    EXPECT_EQ(back.*row.member, changed.*row.member) << row.key;
  });
  // The flags are not the stages' settings: they stay as the base has them.
  EXPECT_FALSE(with_stage_params(Settings{}, p).save_image);
  EXPECT_TRUE(with_stage_params(base, p).save_image);
}

}  // namespace
}  // namespace cw::locate
