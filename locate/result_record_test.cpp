#include "locate/result_record.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace cw::locate {
namespace {

using measure::CountResult;
using measure::MeasureError;
using measure::WearRate;

TEST(ResultRecord, WearRateText) {
  struct Case {
    double w;
    const char* text;
  };
  const Case cases[] = {{12.3, "12.3"},
                        {100.0, "100.0"},
                        {5.0, "5.0"},
                        {0.0, "0.0"},
                        {0.125, "0.12"},
                        {0.375, "0.38"},
                        {12.345, "12.34"},
                        {0.004, "0.0"},
                        {12.35, "12.35"},
                        {99.999, "100.0"},
                        {33.333333333333336, "33.33"},
                        {0.005, "0.0"},
                        {0.015, "0.02"},
                        {0.025, "0.02"},
                        {50.05, "50.05"},
                        {7.1, "7.1"}};
  for (const Case& c : cases) {
    EXPECT_EQ(wear_rate_text(WearRate::percent(c.w)), c.text) << c.w;
  }
  EXPECT_EQ(wear_rate_text(WearRate::integer_zero()), "0");
}

TEST(ResultRecord, SuccessLines) {
  struct Case {
    int count;
    WearRate rate;
    const char* line;
  };
  const Case cases[] = {
      {7, WearRate::percent(12.3), "P1 => 横断歩道本数:  7本\u3000摩耗率:  12.3%\n"},
      {12, WearRate::percent(100.0), "P1 => 横断歩道本数: 12本\u3000摩耗率: 100.0%\n"},
      {1234, WearRate::percent(5.0), "P1 => 横断歩道本数:1234本\u3000摩耗率:   5.0%\n"},
      {2, WearRate::percent(0.0), "P1 => 横断歩道本数:  2本\u3000摩耗率:   0.0%\n"},
      {2, WearRate::integer_zero(), "P1 => 横断歩道本数:  2本\u3000摩耗率:     0%\n"},
      {3, WearRate::percent(0.125), "P1 => 横断歩道本数:  3本\u3000摩耗率:  0.12%\n"},
      {3, WearRate::percent(12.345), "P1 => 横断歩道本数:  3本\u3000摩耗率: 12.34%\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(results_line("P1", CountResult::success(c.count, c.rate)), c.line);
  }
}

TEST(ResultRecord, EveryErrorGivesTheSameLine) {
  const std::string expected = "a b.c => 横断歩道本数:ERROR本\u3000摩耗率:ERROR \n";
  for (MeasureError e : {MeasureError::kFewRuns, MeasureError::kNoStripe, MeasureError::kEmptyBand,
                         MeasureError::kNoWhitePixel, MeasureError::kUndefinedWidth,
                         MeasureError::kNotMeasured, MeasureError::kInternal}) {
    EXPECT_EQ(results_line("a b.c", CountResult::failure(e)), expected) << to_string(e);
  }
}

TEST(ResultRecord, LabelsAreUtf8Bytes) {
  const std::string line = results_line("P", CountResult::failure(MeasureError::kFewRuns));
  // U+3000 IDEOGRAPHIC SPACE is E3 80 80 in UTF-8.
  EXPECT_NE(line.find("\xE3\x80\x80"), std::string::npos);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\r'), std::string::npos);
}

TEST(ResultRecord, CornerFileLayout) {
  const std::string expected =
      "[\n"
      "    {\n"
      "        \"x\": 100,\n"
      "        \"y\": 194\n"
      "    },\n"
      "    {\n"
      "        \"x\": 700,\n"
      "        \"y\": 194\n"
      "    },\n"
      "    {\n"
      "        \"x\": 700,\n"
      "        \"y\": 406\n"
      "    },\n"
      "    {\n"
      "        \"x\": 100,\n"
      "        \"y\": 406\n"
      "    }\n"
      "]";
  EXPECT_EQ(corner_file_text(CropWindow{100, 194, 700, 406}), expected);
}

TEST(ResultRecord, OutlineRunsThroughTheCornersAsTheyStand) {
  cv::Mat drawn(600, 800, CV_8UC3, cv::Scalar(0, 0, 0));
  draw_window_outline(drawn, CropWindow{100, 194, 700, 406});
  cv::Mat expected(600, 800, CV_8UC3, cv::Scalar(0, 0, 0));
  const cv::Point path[] = {{100, 194}, {100, 406}, {700, 406}, {700, 194}, {100, 194}};
  for (int i = 0; i < 4; ++i) cv::line(expected, path[i], path[i + 1], {0, 0, 255}, 8, cv::LINE_8);
  EXPECT_EQ(cv::countNonZero(cv::Mat(drawn != expected).reshape(1)), 0);
  // Thickness 8 centred on the corner lines.
  EXPECT_EQ(drawn.at<cv::Vec3b>(300, 100), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(drawn.at<cv::Vec3b>(300, 400), cv::Vec3b(0, 0, 0));
}

TEST(ResultRecord, TemplateBoxOutline) {
  cv::Mat drawn(60, 80, CV_8UC3, cv::Scalar(0, 0, 0));
  draw_template_box(drawn, TemplateBox{{10, 10}, {50, 40}});
  EXPECT_EQ(drawn.at<cv::Vec3b>(10, 30), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(drawn.at<cv::Vec3b>(40, 30), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(drawn.at<cv::Vec3b>(25, 50), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(drawn.at<cv::Vec3b>(25, 30), cv::Vec3b(0, 0, 0));
}

TEST(ResultRecord, ResultsLinesAreKnownByTheirLabelsWhateverTheirNames) {
  const std::string odd_name = "caf\xe9 => 横断歩道本数:  7本";  // not UTF-8, and holds labels
  const std::pair<std::string, CountResult> written[] = {
      {"P1", CountResult::success(7, WearRate::percent(12.3))},
      {"P 2", CountResult::success(1234, WearRate::percent(100.0))},
      {"3", CountResult::success(12, WearRate::integer_zero())},
      {"a.b", CountResult::success(2, WearRate::percent(0.125))},
      {odd_name, CountResult::failure(MeasureError::kNoStripe)},
      {odd_name, CountResult::success(3, WearRate::percent(0.0))},
  };
  for (const auto& [name, result] : written) {
    std::string line = results_line(name, result);
    line.pop_back();
    EXPECT_EQ(results_line_name(line), name) << line;
  }
  const char* const not_lines[] = {
      "",
      "P1",
      " => 横断歩道本数:  7本\u3000摩耗率:  12.3%",   // no name
      "P1 => 横断歩道本数: 7本\u3000摩耗率:  12.3%",  // the count not right-aligned in 3
      "P1 => 横断歩道本数:  7本\u3000摩耗率: 12.3%",  // the rate not right-aligned in 6
      "P1 => 横断歩道本数:  7本\u3000摩耗率:  12.3",  // no percent sign
      "P1 => 横断歩道本数:  7本 摩耗率:  12.3%",      // an ASCII space for the ideographic one
      "P1 => 横断歩道本数: 07本\u3000摩耗率:  12.3%",
      "P1 => 横断歩道本数:  7本\u3000摩耗率: 12.345%",
      "P1 => 横断歩道本数:  7本\u3000摩耗率:   12.%",
      "P1 => 横断歩道本数:  7本\u3000摩耗率:  1.2.3%",
      "P1 => 横断歩道本数:ERROR本\u3000摩耗率:ERROR",  // no space after the second ERROR
      "P1 => 横断歩道本数:ERROR本\u3000摩耗率:ERROR \n",
      "P1 -> 横断歩道本数:  7本\u3000摩耗率:  12.3%",
  };
  for (const char* line : not_lines) EXPECT_EQ(results_line_name(line), std::nullopt) << line;
}

}  // namespace
}  // namespace cw::locate
