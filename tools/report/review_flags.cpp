#include "tools/report/review_flags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/numeric.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

FlagValue raised(std::string reason) { return {FlagValue::State::kRaised, std::move(reason)}; }
FlagValue not_available(std::string reason) {
  return {FlagValue::State::kNotAvailable, std::move(reason)};
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

FlagValue count_high(const ResultRecord& r, const SurveyFigures& survey) {
  if (r.stripes > kRunawayCount) {
    return raised(r.stripes_text + " stripes printed: above " + std::to_string(kRunawayCount));
  }
  if (survey.median_count && static_cast<double>(r.stripes) > 2.0 * *survey.median_count) {
    return raised(r.stripes_text + " stripes printed: above twice the survey's median of " +
                  number_text(*survey.median_count));
  }
  return {};
}

FlagValue window_edge(const FlagInputs& in) {
  if (!in.corners) return not_available("no corner file");
  if (in.photo_height <= 0) return not_available("photo height unknown");
  // The window is cut at row 0 at the top and at the last row (height - 1) at the bottom.
  const bool top = in.corners->y_min <= 0;
  const bool bottom = in.corners->y_max >= in.photo_height - 1;
  if (top && bottom) return raised("the window reaches the photo's top and bottom edges");
  if (top) return raised("the window reaches the photo's top edge");
  if (bottom) return raised("the window reaches the photo's bottom edge");
  return {};
}

// A flag that the second opinion has taken over, for a photo that has one.
bool second_opinion_judges(const FlagInputs& in) {
  return in.evidence != nullptr && in.evidence->second_opinion;
}

FlagValue disagree(const FlagInputs& in) {
  if (!in.details_file) return not_available("no details file");
  if (in.evidence == nullptr) return not_available("no details for this photo");
  if (!in.evidence->second_opinion) return not_available("no second opinion in the details");
  const std::optional<double>& backed = in.evidence->second_confidence;
  if (backed && *backed >= kBackedFrom) return {};
  return raised(disagreement_reason(*in.evidence, in.record->stripes));
}

}  // namespace

FlagValue window_misses(const FlagInputs& in) {
  if (!in.details_file) return not_available("no details file");
  if (in.evidence == nullptr) return not_available("no details for this photo");
  if (!in.evidence->whole_photo) return not_available("no whole-photo search in the details");
  const WholePhotoCount& w = *in.evidence->whole_photo;
  if (!w.count || *w.count < 1) {
    return not_available("the whole-photo search finds no crossing" +
                         (w.reason.empty() ? std::string() : " (" + w.reason + ")"));
  }
  if (!w.in_window) return not_available("no window");
  if (*w.in_window >= *w.count) return {};
  return raised("the window holds " + std::to_string(*w.in_window) + " of the " +
                std::to_string(*w.count) + (*w.count == 1 ? " bar" : " bars") +
                " found in the photo");
}

std::string disagreement_reason(const PhotoEvidence& evidence, std::int64_t printed) {
  // A standard crossing prints one more than its painted stripes: that number is what the
  // inspector can count on the photo.
  const std::string painted = std::to_string(printed - 1);
  const std::string means = "the printed " + std::to_string(printed) + " means " + painted;
  if (!evidence.second_count) {
    std::string out = "the independent count finds no stripes to count";
    if (!evidence.second_reason.empty()) out += " (" + evidence.second_reason + ")";
    return out + "; " + means;
  }
  if (*evidence.second_count != printed - 1) {
    return "the independent count finds " + std::to_string(*evidence.second_count) +
           " painted stripes where " + means;
  }
  return "only " + decimal_text(evidence.second_confidence.value_or(0.0) * 100.0, 0) +
         "% of the independent count's variants find the " + painted +
         " painted stripes that the printed " + std::to_string(printed) + " means";
}

bool needs_check(const ReviewFlags& flags) {
  return std::any_of(flags.begin(), flags.end(),
                     [](const FlagValue& f) { return f.state == FlagValue::State::kRaised; });
}

std::string raised_reasons(const ReviewFlags& flags) {
  std::string out;
  for (const FlagValue& f : flags) {
    if (f.state != FlagValue::State::kRaised) continue;
    if (!out.empty()) out += "; ";
    out += f.reason;
  }
  return out;
}

SurveyFigures survey_figures(const std::vector<ResultRecord>& records) {
  std::vector<double> counts, wears;
  for (const ResultRecord& r : records) {
    if (r.status != RecordStatus::kOk) continue;
    counts.push_back(static_cast<double>(r.stripes));
    wears.push_back(r.wear_percent);
  }
  SurveyFigures s;
  if (counts.empty()) return s;
  s.median_count = median(counts).value();
  if (static_cast<int>(wears.size()) >= kMinimumForMedianWear)
    s.median_wear = median(wears).value();
  return s;
}

ReviewFlags review_flags(const FlagInputs& in, const SurveyFigures& survey) {
  ReviewFlags flags{};
  const ResultRecord& r = *in.record;
  if (r.status == RecordStatus::kUnreadable) return flags;
  flags[static_cast<std::size_t>(Flag::kWindowEdge)] = window_edge(in);
  // A window that misses bars explains an ERROR line as well as a wrong count.
  flags[static_cast<std::size_t>(Flag::kWindowMisses)] = window_misses(in);
  if (r.status == RecordStatus::kError) {
    flags[static_cast<std::size_t>(Flag::kErrorLine)] =
        raised("the run could not measure the photo (ERROR line)");
    return flags;
  }
  flags[static_cast<std::size_t>(Flag::kCountHigh)] = count_high(r, survey);
  flags[static_cast<std::size_t>(Flag::kDisagree)] = disagree(in);
  if (second_opinion_judges(in)) return flags;
  // The integer 0 is what the run prints when it finds more white than the crossing can hold;
  // "0.0" is a measured rate and stays unflagged.
  if (r.wear_text == "0") {
    flags[static_cast<std::size_t>(Flag::kZeroWear)] =
        raised("wear printed as 0: more white found than the crossing can hold");
  }
  if (!survey.median_wear) {
    flags[static_cast<std::size_t>(Flag::kWearApart)] =
        not_available("fewer than " + std::to_string(kMinimumForMedianWear) + " measured results");
  } else if (std::fabs(r.wear_percent - *survey.median_wear) > kWearApartPoints) {
    flags[static_cast<std::size_t>(Flag::kWearApart)] =
        raised("wear " + r.wear_text + "% is " +
               decimal_text(std::fabs(r.wear_percent - *survey.median_wear), 1) +
               " points from the survey's median of " + decimal_text(*survey.median_wear, 2) + "%");
  }
  return flags;
}

}  // namespace cw::tools
