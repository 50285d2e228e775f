#include "tools/calibrate/labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cw::calibrate {
namespace {

TEST(Labels, ReadsRowsWithAndWithoutWear) {
  const LabelSheet s = parse_labels(
      "\xEF\xBB\xBFname,stripes,wear\r\n"
      "road_1,6,12.5\r\n"
      "road_2,4,\r\n"
      "\r\n"
      "  road 3 , 7 , 0 \n"
      "\"a,b\",3,100\n"
      "road_5,5\n"
      "road_6,8,.5");
  EXPECT_TRUE(s.problems.empty());
  ASSERT_EQ(s.labels.size(), 6u);
  struct Expect {
    const char* name;
    int stripes;
    double wear;  // -1: none
    int line;
  };
  const Expect expect[] = {{"road_1", 6, 12.5, 2}, {"road_2", 4, -1, 3}, {"road 3", 7, 0, 5},
                           {"a,b", 3, 100, 6},     {"road_5", 5, -1, 7}, {"road_6", 8, 0.5, 8}};
  for (std::size_t i = 0; i < s.labels.size(); ++i) {
    const Label& l = s.labels[i];
    EXPECT_EQ(l.name, expect[i].name);
    EXPECT_EQ(l.stripes, expect[i].stripes) << l.name;
    EXPECT_EQ(l.line, expect[i].line) << l.name;
    if (expect[i].wear < 0) {
      EXPECT_FALSE(l.wear.has_value()) << l.name;
    } else {
      ASSERT_TRUE(l.wear.has_value()) << l.name;
      EXPECT_EQ(*l.wear, expect[i].wear) << l.name;
    }
  }
}

TEST(Labels, MalformedRowsAreReportedWithTheirLineAndSkipped) {
  const char* rows[] = {
      "x,0,",       // no stripe
      "x,-3,",      // sign
      "x,2.0,",     // not whole
      "x,1000,",    // too many
      "x,six,",     //
      "x,6,101",    // above 100 percent
      "x,6,-1",     //
      "x,6,12%",    // percent sign
      "x,6,1e1",    // exponent
      "x,6,nan",    //
      "x,6,12.",    // dangling point
      ",6,",        // empty name
      "x",          // one field
      "x,6,1,2",    // four fields
      "\"x,6,",     // unclosed quote
      "\"x\"y,6,",  // text after a closing quote
      "x\"y,6,",    // stray quote
  };
  for (const char* row : rows) {
    const LabelSheet s = parse_labels(std::string("name,stripes,wear\nok,5,\n") + row + "\n");
    ASSERT_EQ(s.problems.size(), 1u) << row;
    EXPECT_EQ(s.problems[0].line, 3) << row;
    ASSERT_EQ(s.labels.size(), 1u) << row;
    EXPECT_EQ(s.labels[0].name, "ok");
  }
}

TEST(Labels, ANameOnSeveralRowsIsNotUsedAtAll) {
  const LabelSheet s = parse_labels("name,stripes,wear\na,5,\nb,6,\na,5,\na,7,3\n");
  ASSERT_EQ(s.labels.size(), 1u);
  EXPECT_EQ(s.labels[0].name, "b");
  ASSERT_EQ(s.problems.size(), 3u);
  EXPECT_EQ(s.problems[0].line, 2);
  EXPECT_EQ(s.problems[1].line, 4);
  EXPECT_EQ(s.problems[2].line, 5);
  EXPECT_NE(s.problems[0].message.find("line 4, 5"), std::string::npos) << s.problems[0].message;
}

TEST(Labels, AFileWithoutTheHeaderCannotBeUsed) {
  for (const char* text : {"", "\n", "road_1,6,12\n", "name,stripes\n", "name,wear,stripes\n"}) {
    EXPECT_THROW(parse_labels(text), LabelsError) << text;
  }
  EXPECT_TRUE(parse_labels("name,stripes,wear").labels.empty());
}

TEST(Labels, MatchingReportsUnknownAndAmbiguousNames) {
  const LabelSheet s = parse_labels("name,stripes,wear\nb,5,\nzz,6,\na,4,10\nB,3,\n");
  const LabelMatch m = match_labels(s.labels, {"a", "b", "c", "d", "d"});
  ASSERT_EQ(m.photos.size(), 2u);
  EXPECT_EQ(m.photos[0].label.name, "b");
  EXPECT_EQ(m.photos[0].photo, 1u);
  EXPECT_EQ(m.photos[1].label.name, "a");
  EXPECT_EQ(m.photos[1].photo, 0u);
  ASSERT_EQ(m.problems.size(), 2u);  // zz and B (letter case counts)
  EXPECT_EQ(m.problems[0].line, 3);
  EXPECT_EQ(m.problems[1].line, 5);
  EXPECT_EQ(m.unlabelled, (std::vector<std::string>{"c", "d", "d"}));

  const LabelMatch twice =
      match_labels(parse_labels("name,stripes,wear\nd,5,\n").labels, {"d", "d"});
  EXPECT_TRUE(twice.photos.empty());
  ASSERT_EQ(twice.problems.size(), 1u);
  EXPECT_EQ(twice.problems[0].line, 2);
}

}  // namespace
}  // namespace cw::calibrate
