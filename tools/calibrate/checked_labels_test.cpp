#include "tools/calibrate/checked_labels.h"

#include <gtest/gtest.h>

namespace cw::calibrate {
namespace {

TEST(CheckedLabels, ChecksWithACountLabelTheirPhotos) {
  const LabelSheet sheet =
      labels_from_checks(tools::parse_checks("name,verdict,stripes,wear_class,note,checked_at\n"
                                             "road_1,repaint,7,3,,t\n"
                                             "road_2,sound,,2,,t\n"
                                             "road_3,no crossing,0,,,t\n"
                                             "road_4,cannot tell,5,,,t\n"
                                             "road_5,worn,5,,,t\n"));
  ASSERT_EQ(sheet.labels.size(), 2u);
  EXPECT_EQ(sheet.labels[0].name, "road_1");
  EXPECT_EQ(sheet.labels[0].stripes, 7);
  EXPECT_FALSE(sheet.labels[0].wear);
  EXPECT_EQ(sheet.labels[0].line, 2);
  EXPECT_EQ(sheet.labels[1].name, "road_4");
  EXPECT_EQ(sheet.labels[1].line, 5);
  ASSERT_EQ(sheet.problems.size(), 1u);
  EXPECT_EQ(sheet.problems[0].line, 6);
}

}  // namespace
}  // namespace cw::calibrate
