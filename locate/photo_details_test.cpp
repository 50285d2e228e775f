#include "locate/photo_details.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "common/utf8_text.h"

namespace cw::locate {
namespace {

using measure::CountResult;
using measure::MeasureError;
using measure::WearRate;

// What a measured photo of three templates, the second of which did not fit, leaves behind.
PhotoDetails measured_details() {
  PhotoDetails d;
  d.templates = {TemplateScore{0.5, {{10, 20}, {110, 60}}}, std::nullopt,
                 TemplateScore{0.875, {{30, 40}, {90, 70}}}};
  d.best_template = 2;
  d.window = CropWindow{0, 39, 170, 71};
  measure::AxisFit axis;
  axis.moments.center = {100.25, 35.5};
  axis.moments.pixels = 1200;
  axis.segment = {{0, 35}, {199, 35}};
  d.axis = axis;
  d.white_share = 0.1;
  d.count.runs = {measure::WhiteRun{20.0, {30.0, 35.0}, 20, 40},
                  measure::WhiteRun{20.5, {70.0, 35.0}, 60, 80}};
  d.count.stripe_width = 20.25;
  d.count.crossing_length = 60.0;
  d.count.reference_row = 35;
  d.count.axis_white = 40;
  d.count.band = measure::BandExtent{10, 60};
  d.count.expected_white = 2025.0;
  d.count.white_count = 1800;
  d.stripes_seen = 2;
  measure::SecondOpinion o;
  o.count = 2;
  o.confidence = 1.0 / 3.0;
  o.wear = 0.125;
  o.band = measure::WindowBand{12, 58, -0.02};
  o.vanishing_point = cv::Point2d(100.0, -1500.5);
  o.variant_counts = {2, std::nullopt, 3};
  d.second_opinion = o;
  measure::WholePhotoCrossing w;
  w.count = 5;
  w.cut_by_edge = 1;
  w.in_window = 3;
  w.outline = std::array<cv::Point2d, 4>{cv::Point2d(10.5, 20.0), cv::Point2d(180.0, 22.25),
                                         cv::Point2d(175.0, 70.0), cv::Point2d(12.0, 68.0)};
  w.band_window = cv::Rect(0, 15, 199, 60);
  d.whole_photo = w;
  measure::StripCount strips;
  strips.count = 5;
  strips.also_given = {4};
  d.whole_photo_strips = strips;
  measure::SecondOpinion in_band;
  in_band.count = 5;
  in_band.variant_counts = {5, 5, 4, std::nullopt};
  d.whole_photo_opinion = in_band;
  return d;
}

TEST(PhotoDetails, AMeasuredPhotosLineHoldsEverythingInItsFixedOrder) {
  const std::string line =
      details_line("P1", CountResult::success(4, WearRate::percent(11.111)), measured_details());
  EXPECT_EQ(line,
            "{\"name\":\"P1\",\"status\":\"ok\",\"reason\":null,\"stripes\":4,\"wear_rate\":11.111,"
            "\"templates\":[{\"score\":0.5,\"top_left\":[10,20],\"bottom_right\":[110,60]},null,"
            "{\"score\":0.875,\"top_left\":[30,40],\"bottom_right\":[90,70]}],"
            "\"best_template\":2,\"window\":{\"x_min\":0,\"y_min\":39,\"x_max\":170,\"y_max\":71},"
            "\"axis\":{\"center\":[100.25,35.5],\"angle\":0.0,\"vec1\":[0,35],\"vec2\":[199,35]},"
            "\"white_share\":0.1,\"white_runs\":[[20,40,20.0],[60,80,20.5]],"
            "\"stripe_width\":20.25,\"stripes_seen\":2,\"crossing_length\":60.0,"
            "\"reference_row\":35,\"axis_white\":40,\"band\":{\"top\":10,\"bottom\":60},"
            "\"expected_white\":2025.0,\"white_count\":1800,"
            "\"second_opinion\":{\"count\":2,\"confidence\":0.3333333333333333,\"wear\":0.125,"
            "\"band\":{\"top\":12,\"bottom\":58,\"slope\":-0.02},"
            "\"vanishing_point\":[100.0,-1500.5],\"variant_counts\":[2,null,3],\"reason\":null},"
            "\"whole_photo\":{\"count\":5,\"cut_by_edge\":1,\"in_window\":3,"
            "\"outline\":[[10.5,20.0],[180.0,22.25],[175.0,70.0],[12.0,68.0]],\"reason\":null},"
            "\"whole_photo_strips\":{\"count\":5,\"also_given\":[4],\"reason\":null},"
            "\"whole_photo_opinion\":{\"count\":5,\"agreement\":0.5,\"rows\":[15,75],"
            "\"reason\":null}}"
            "\n");
}

TEST(PhotoDetails, AWholePhotoSearchWithoutACountSaysWhy) {
  PhotoDetails d;
  measure::WholePhotoCrossing w;
  w.reason = "no band of regular stripes in the photo";
  d.whole_photo = w;
  measure::StripCount strips;
  strips.reason = "the bars do not lie across the view";
  d.whole_photo_strips = strips;
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(
      details_line("p", CountResult::failure(MeasureError::kNotMeasured), d));
  EXPECT_EQ(j["whole_photo"].dump(),
            "{\"count\":null,\"cut_by_edge\":null,\"in_window\":null,\"outline\":null,"
            "\"reason\":\"no band of regular stripes in the photo\"}");
  EXPECT_EQ(
      j["whole_photo_strips"].dump(),
      "{\"count\":null,\"also_given\":[],\"reason\":\"the bars do not lie across the view\"}");
  // No band of upright bars, so no second count in one.
  EXPECT_EQ(j.back().dump(),
            "{\"count\":null,\"agreement\":null,\"rows\":null,"
            "\"reason\":\"no band of upright bars in the photo\"}");
  EXPECT_EQ(std::prev(j.end()).key(), "whole_photo_opinion");
}

TEST(PhotoDetails, TheWearRateIsWrittenAsTheResultsLineHasIt) {
  // The integer 0 and the rate 0.0 print differently in the results line; so they do here.
  const struct {
    CountResult result;
    const char* wear_rate;
  } cases[] = {
      {CountResult::success(5, WearRate::integer_zero()), "0"},
      {CountResult::success(5, WearRate::percent(0.0)), "0.0"},
      {CountResult::success(5, WearRate::percent(100.0)), "100.0"},
      {CountResult::success(5, WearRate::percent(12.345)), "12.345"},
      {CountResult::failure(MeasureError::kFewRuns), "null"},
  };
  for (const auto& c : cases) {
    const nlohmann::ordered_json j =
        nlohmann::ordered_json::parse(details_line("p", c.result, PhotoDetails{}));
    EXPECT_EQ(j["wear_rate"].dump(), c.wear_rate);
  }
}

TEST(PhotoDetails, AnErrorLineSaysWhyAndLeavesTheRestNull) {
  PhotoDetails d;
  d.reason = error_reason(MeasureError::kNoStripe);
  d.templates = {TemplateScore{0.25, {{0, 0}, {10, 10}}}};
  d.best_template = 0;
  d.window = CropWindow{0, 0, 50, 20};
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(
      details_line("road 7", CountResult::failure(MeasureError::kNoStripe), d));
  EXPECT_EQ(j["status"], "error");
  EXPECT_EQ(j["reason"], "no white run long enough to be a stripe (error:2)");
  for (const char* key : {"stripes", "wear_rate", "axis", "white_share", "white_runs",
                          "stripe_width", "stripes_seen", "band", "white_count", "second_opinion",
                          "whole_photo", "whole_photo_strips", "whole_photo_opinion"}) {
    EXPECT_TRUE(j[key].is_null()) << key;
  }
  EXPECT_EQ(j["window"]["x_max"], 50);
}

TEST(PhotoDetails, NumbersThatAreNotFiniteAreNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  PhotoDetails d = measured_details();
  d.templates[0]->score = nan;
  d.axis->moments.center.x = inf;
  d.white_share = -inf;
  d.count.runs[0].length = nan;
  d.count.stripe_width = inf;
  d.count.expected_white = nan;
  d.second_opinion->confidence = nan;
  d.second_opinion->wear = inf;
  d.second_opinion->band->slope = nan;
  d.second_opinion->vanishing_point = cv::Point2d(inf, nan);
  (*d.whole_photo->outline)[2] = cv::Point2d(nan, -inf);
  const std::string line = details_line("p", CountResult::success(4, WearRate::percent(nan)), d);
  for (const char* word : {"nan", "NaN", "inf", "Infinity"}) {
    EXPECT_EQ(line.find(word), std::string::npos) << word << " in " << line;
  }
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(line);
  EXPECT_TRUE(j["wear_rate"].is_null());
  EXPECT_TRUE(j["templates"][0]["score"].is_null());
  EXPECT_TRUE(j["axis"]["center"][0].is_null());
  EXPECT_TRUE(j["white_share"].is_null());
  EXPECT_TRUE(j["white_runs"][0][2].is_null());
  EXPECT_TRUE(j["stripe_width"].is_null());
  EXPECT_TRUE(j["expected_white"].is_null());
  EXPECT_TRUE(j["second_opinion"]["confidence"].is_null());
  EXPECT_TRUE(j["second_opinion"]["wear"].is_null());
  EXPECT_TRUE(j["second_opinion"]["band"]["slope"].is_null());
  EXPECT_EQ(j["second_opinion"]["vanishing_point"].dump(), "[null,null]");
  EXPECT_EQ(j["whole_photo"]["outline"][2].dump(), "[null,null]");
}

TEST(PhotoDetails, NumbersReadBackAsTheSameDoubles) {
  PhotoDetails d = measured_details();
  const double values[] = {
      0.1, 1.0 / 3.0, 2.0 / 3.0, 1e-7, 123456789.125, 5e-324, 1.7976931348623157e308};
  for (const double v : values) {
    d.count.stripe_width = v;
    const nlohmann::json j = nlohmann::json::parse(
        details_line("p", CountResult::success(4, WearRate::percent(1.0)), d));
    EXPECT_EQ(j["stripe_width"].get<double>(), v) << j["stripe_width"].dump();
  }
}

TEST(PhotoDetails, HostileNamesGiveOneValidJsonLine) {
  const std::string names[] = {
      "quote\"d",
      "back\\slash",
      "new\nline",
      "car\rriage",
      std::string("nul\0byte", 8),
      "tab\tand\x01\x1f\x7f",
      "bad \xff\xfe bytes",
      "cut \xe6\x9c",
      "\xe6\xa8\xaa\xe6\x96\xad \xe2\x80\xa8 sep",
      "} \"name\": \"other",
  };
  for (const std::string& name : names) {
    const std::string line =
        details_line(name, CountResult::failure(MeasureError::kFewRuns), PhotoDetails{});
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line for " << name;
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(valid_utf8(line), line) << "valid UTF-8 for " << name;
    const nlohmann::json j = nlohmann::json::parse(line);
    EXPECT_EQ(j["name"].get<std::string>(), valid_utf8(name));
    EXPECT_EQ(j.size(), 23u) << "the name added keys";
  }
}

}  // namespace
}  // namespace cw::locate
