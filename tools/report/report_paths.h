#pragma once
// Fixed paths of crosswalk_report, relative to the working folder the main program runs in.

namespace cw::tools {

inline constexpr const char* kOutputRoot = "../output/";
inline constexpr const char* kResultsPath = "../output/results.txt";
inline constexpr const char* kSettingsPath = "../input/config.json";
inline constexpr const char* kReportFolder = "../output/report/";
inline constexpr const char* kCornerFolder = "json_detected(after)";

}  // namespace cw::tools
