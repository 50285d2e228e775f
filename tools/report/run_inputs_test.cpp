#include "tools/report/run_inputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cw::tools {
namespace {

TEST(ParseCornerFile, TakesTheTopLeftAndBottomRightRecords) {
  const std::string file =
      "[\n    {\n        \"x\": 100,\n        \"y\": 194\n    },\n    {\n        \"x\": 700,\n"
      "        \"y\": 194\n    },\n    {\n        \"x\": 700,\n        \"y\": 406\n    },\n"
      "    {\n        \"x\": 100,\n        \"y\": 406\n    }\n]";
  const std::optional<WindowCorners> c = parse_corner_file(file);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->x_min, 100);
  EXPECT_EQ(c->y_min, 194);
  EXPECT_EQ(c->x_max, 700);
  EXPECT_EQ(c->y_max, 406);

  const std::vector<std::string> bad = {
      "",
      "not json",
      "{\"x\": 1, \"y\": 2}",
      "[{\"x\": 1, \"y\": 2}, {\"x\": 3, \"y\": 2}]",
      "[{\"x\": 1, \"y\": 2}, {\"x\": 3, \"y\": 2}, {\"x\": 3.5, \"y\": 4}]",
      "[{\"x\": 1, \"y\": 2}, {\"x\": 3, \"y\": 2}, {\"x\": 3}]",
      "[{\"x\": 1, \"y\": 2}, {\"x\": 3, \"y\": 2}, [3, 4]]",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_corner_file(text).has_value());
  }
}

TEST(ReadSettings, ShowsTheFileAsItStandsOrWhyNot) {
  const SettingsView missing = read_settings(std::nullopt);
  EXPECT_EQ(missing.state, SettingsView::State::kMissing);

  const SettingsView broken = read_settings(std::string("{\"gamma\": "));
  EXPECT_EQ(broken.state, SettingsView::State::kUnreadable);
  EXPECT_FALSE(broken.problem.empty());
  EXPECT_EQ(read_settings(std::string("[1, 2]")).state, SettingsView::State::kUnreadable);

  // Keys keep the file's order and values their JSON form, extra keys included.
  const SettingsView ok = read_settings(std::string(
      "{\"save_json\": true, \"gamma\": 1.5, \"num_morpho_iter\": 3, \"note\": \"x\"}"));
  ASSERT_EQ(ok.state, SettingsView::State::kReady);
  ASSERT_EQ(ok.entries.size(), 4u);
  EXPECT_EQ(ok.entries[0].key, "save_json");
  EXPECT_EQ(ok.entries[0].value, "true");
  EXPECT_EQ(ok.entries[1].key, "gamma");
  EXPECT_EQ(ok.entries[1].value, "1.5");
  EXPECT_EQ(ok.entries[2].value, "3");
  EXPECT_EQ(ok.entries[3].value, "\"x\"");
}

}  // namespace
}  // namespace cw::tools
