#include "tools/report/wear_classes.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace cw::tools {
namespace {

TEST(WearClasses, ARateOnABoundBelongsToTheClassAboveIt) {
  struct Case {
    double wear;
    int want;
  };
  const std::vector<Case> cases = {
      {0.0, 1},   {24.99, 1}, {25.0, 2},  {49.99, 2}, {50.0, 3},
      {74.99, 3}, {75.0, 4},  {100.0, 4}, {137.5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wear);
    EXPECT_EQ(wear_class_of(c.wear, default_wear_classes()), c.want);
  }
  // Bounds that are not whole numbers compare with the rate as printed, to the hundredth.
  const WearClasses odd = *parse_wear_classes("12.35,60");
  EXPECT_EQ(wear_class_of(12.34, odd), 1);
  EXPECT_EQ(wear_class_of(12.35, odd), 2);
  EXPECT_EQ(wear_class_of(59.99, odd), 2);
  EXPECT_EQ(wear_class_of(60.0, odd), 3);
  // Bounds at the ends of the scale leave a class that only the end itself reaches.
  const WearClasses ends = *parse_wear_classes("0,100");
  EXPECT_EQ(wear_class_of(0.0, ends), 2);
  EXPECT_EQ(wear_class_of(99.99, ends), 2);
  EXPECT_EQ(wear_class_of(100.0, ends), 3);
}

TEST(WearClasses, OnlyRisingPercentagesSeparatedByCommasAreBounds) {
  struct Case {
    const char* text;
    std::vector<double> want;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"25,50,75", {25, 50, 75}},
      {"50", {50}},
      {"0,33.5,100", {0, 33.5, 100}},
      {"", {}},
      {",", {}},
      {"25,,75", {}},
      {"25,50,", {}},
      {"25, 50", {}},
      {"50,25", {}},
      {"25,25", {}},
      {"-5,50", {}},
      {"25,100.01", {}},
      {"+25", {}},
      {"2.5e1", {}},
      {"nan", {}},
      {"inf", {}},
      {"25;50", {}},
      {"twenty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<WearClasses> classes = parse_wear_classes(c.text);
    if (c.want.empty()) {
      EXPECT_FALSE(classes.has_value());
    } else {
      ASSERT_TRUE(classes.has_value());
      EXPECT_EQ(classes->bounds, c.want);
    }
  }
}

TEST(WearClasses, EachClassSaysWhatItHolds) {
  const WearClasses& classes = default_wear_classes();
  EXPECT_EQ(wear_class_range(1, classes), "under 25%");
  EXPECT_EQ(wear_class_range(2, classes), "25 to under 50%");
  EXPECT_EQ(wear_class_range(4, classes), "75% and above");
  EXPECT_EQ(wear_class_range(2, *parse_wear_classes("12.5")), "12.5% and above");
}

TEST(RepaintThreshold, IsAPercentageWithinZeroToHundred) {
  EXPECT_EQ(parse_percentage("50"), 50.0);
  EXPECT_EQ(parse_percentage("0"), 0.0);
  EXPECT_EQ(parse_percentage("100"), 100.0);
  EXPECT_EQ(parse_percentage("37.25"), 37.25);
  EXPECT_FALSE(std::signbit(*parse_percentage("-0")));
  for (const char* bad : {"", "100.5", "-1", "50%", "5e1", " 50", "half"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_percentage(bad).has_value());
  }
}

}  // namespace
}  // namespace cw::tools
