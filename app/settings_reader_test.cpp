#include "app/settings_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace cw::app {
namespace {

using nlohmann::json;

json valid() {
  return json{{"gamma", 1.5},          {"num_morpho_iter", 2},        {"s_thresh", 80},
              {"dif_white_line", 0.2}, {"standard_white_width", 0.5}, {"width_ratio", 0.6},
              {"standard_white", 0.5}, {"save_json", true},           {"save_image", false}};
}

std::string error_of(const std::string& text) {
  try {
    parse_settings(text, "config.json");
  } catch (const SettingsError& e) {
    return e.what();
  }
  return "";
}

TEST(SettingsReader, ReadsAllNineKeys) {
  const Settings s = parse_settings(valid().dump(), "config.json");
  EXPECT_EQ(s.gamma, 1.5);
  EXPECT_EQ(s.num_morpho_iter, 2);
  EXPECT_EQ(s.s_thresh, 80.0);
  EXPECT_EQ(s.dif_white_line, 0.2);
  EXPECT_EQ(s.standard_white_width, 0.5);
  EXPECT_EQ(s.width_ratio, 0.6);
  EXPECT_EQ(s.standard_white, 0.5);
  EXPECT_TRUE(s.save_json);
  EXPECT_FALSE(s.save_image);
}

TEST(SettingsReader, IgnoresExtraKeysAndAcceptsIntegerGamma) {
  json j = valid();
  j["gamma"] = 2;
  j["comment"] = "survey 7";
  j["nested"] = json{{"a", 1}};
  const Settings s = parse_settings(j.dump(), "config.json");
  EXPECT_EQ(s.gamma, 2.0);
}

TEST(SettingsReader, AcceptsNonPositiveMorphologyCountAsGiven) {
  json j = valid();
  j["num_morpho_iter"] = -3;
  EXPECT_EQ(parse_settings(j.dump(), "c").num_morpho_iter, -3);
}

TEST(SettingsReader, EveryKeyIsRequired) {
  const json all = valid();
  for (const auto& [key, value] : all.items()) {
    json j = all;
    j.erase(key);
    const std::string msg = error_of(j.dump());
    EXPECT_NE(msg.find("\"" + key + "\" is missing"), std::string::npos) << msg;
    EXPECT_EQ(msg.rfind("config.json", 0), 0u) << msg;
  }
}

TEST(SettingsReader, RejectsWrongTypesAndValues) {
  struct Case {
    const char* key;
    json value;
    const char* expected;
  };
  const Case cases[] = {
      {"gamma", "1.5", "\"gamma\" must be a number"},
      {"gamma", 0, "\"gamma\" must be greater than 0"},
      {"gamma", -1, "\"gamma\" must be greater than 0"},
      {"gamma", true, "\"gamma\" must be a number"},
      {"num_morpho_iter", 2.0, "\"num_morpho_iter\" must be a whole number"},
      {"num_morpho_iter", 1e12, "\"num_morpho_iter\""},
      {"num_morpho_iter", 3000000000LL, "\"num_morpho_iter\" is"},
      {"s_thresh", nullptr, "\"s_thresh\" must be a number"},
      {"width_ratio", json::array({0.6}), "\"width_ratio\" must be a number"},
      {"save_json", "yes", "\"save_json\" must be true or false"},
      {"save_image", 1, "\"save_image\" must be true or false"},
  };
  for (const Case& c : cases) {
    json j = valid();
    j[c.key] = c.value;
    const std::string msg = error_of(j.dump());
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.key << " = " << c.value << ": " << msg;
  }
}

TEST(SettingsReader, RejectsDocumentsThatAreNotSettingsObjects) {
  const char* texts[] = {"",          "   ", "{",    "not json",           "[1, 2]",
                         "\"gamma\"", "42",  "null", "{\"gamma\": 1e400}", "{\"note\": -1e999}"};
  for (const char* t : texts) {
    EXPECT_FALSE(error_of(t).empty()) << "accepted: '" << t << "'";
  }
  EXPECT_NE(error_of("[1]").find("top level"), std::string::npos);
  EXPECT_NE(error_of("{").find("not valid JSON"), std::string::npos);
}

TEST(SettingsReader, DeeplyNestedValueOfWrongTypeIsReportedWithoutPrintingIt) {
  const std::size_t depth = 200000;
  json rest = valid();
  rest.erase("gamma");
  const std::string others = rest.dump();
  const std::string text =
      "{\"gamma\": " + std::string(depth, '[') + std::string(depth, ']') + ", " + others.substr(1);
  const std::string msg = error_of(text);
  EXPECT_NE(msg.find("\"gamma\" must be a number, not an array"), std::string::npos) << msg;
}

TEST(SettingsReader, MissingFileIsReported) {
  try {
    read_settings("/nonexistent/folder/config.json");
    FAIL() << "no error";
  } catch (const SettingsError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/folder/config.json"), std::string::npos);
  }
  EXPECT_THROW(read_settings("/"), SettingsError);
}

}  // namespace
}  // namespace cw::app

namespace cw::app {
namespace {

TEST(SettingsWriter, ReadsBackToTheSameValues) {
  Settings s;
  s.gamma = 0.1 + 0.2;  // 0.30000000000000004: needs all 17 digits
  s.num_morpho_iter = -2;
  s.s_thresh = 255.5;
  s.dif_white_line = 1.0 / 3.0;
  s.standard_white_width = 0.5;
  s.width_ratio = 0.6;
  s.standard_white = 1e-300;
  s.save_json = true;
  s.save_image = false;
  const std::string text = settings_json(s);
  EXPECT_EQ(text.rfind("{\n    \"gamma\": ", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');
  const Settings r = parse_settings(text, "written");
  EXPECT_EQ(r.gamma, s.gamma);
  EXPECT_EQ(r.num_morpho_iter, s.num_morpho_iter);
  EXPECT_EQ(r.s_thresh, s.s_thresh);
  EXPECT_EQ(r.dif_white_line, s.dif_white_line);
  EXPECT_EQ(r.standard_white_width, s.standard_white_width);
  EXPECT_EQ(r.width_ratio, s.width_ratio);
  EXPECT_EQ(r.standard_white, s.standard_white);
  EXPECT_EQ(r.save_json, s.save_json);
  EXPECT_EQ(r.save_image, s.save_image);
}

TEST(SettingsWriter, TheSampleLayoutWritesWholeRealsAsIntegers) {
  Settings s;
  s.gamma = 1.5;
  s.num_morpho_iter = 2;
  s.s_thresh = 80.0;
  s.dif_white_line = -3.0;
  s.standard_white_width = 0.5;
  s.width_ratio = 1e20;  // whole, but beyond what an integer holds exactly: stays a real
  s.standard_white = 0.1;
  s.save_json = true;
  s.save_image = true;
  const std::string text = settings_json(s, SettingsLayout{2, true});
  EXPECT_EQ(text,
            "{\n"
            "  \"gamma\": 1.5,\n"
            "  \"num_morpho_iter\": 2,\n"
            "  \"s_thresh\": 80,\n"
            "  \"dif_white_line\": -3,\n"
            "  \"standard_white_width\": 0.5,\n"
            "  \"width_ratio\": 1e+20,\n"
            "  \"standard_white\": 0.1,\n"
            "  \"save_json\": true,\n"
            "  \"save_image\": true\n"
            "}\n");
  const Settings r = parse_settings(text, "written");
  EXPECT_EQ(r.s_thresh, 80.0);
  EXPECT_EQ(r.dif_white_line, -3.0);
  EXPECT_EQ(r.width_ratio, 1e20);
  // The default layout keeps the point.
  EXPECT_NE(settings_json(s).find("\"s_thresh\": 80.0,"), std::string::npos);
}

}  // namespace
}  // namespace cw::app
