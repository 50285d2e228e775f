#pragma once
// The verified result of a photo: a count of its painted bars that two independent measurements
// agree on, at least one of which looks at the whole photo rather than through the template
// window, and the wear estimate that goes with it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/details_lines.h"
#include "tools/report/results_lines.h"

namespace cw::tools {

// The counts of a photo's painted bars that the report can compare.
enum class CountSource {
  kPrinted,            // the results line: its count minus one (N bars print N + 1)
  kSecondOpinion,      // the second opinion, in the stretched window
  kWholePhoto,         // the whole-photo search
  kWholePhotoLearned,  // a second whole-photo route of its own, where the run has one
  kWholePhotoStrips,   // the count along strips across the bars of the whole photo
  kWholePhotoOpinion,  // the second opinion in the band window the whole-photo search found
};
inline constexpr std::size_t kCountSourceCount = 6;

// Which counts a count may agree with for a verified result.
enum class Partners {
  kAny,
  // Only another count of the whole photo: alone the count is right too seldom for a chance
  // agreement with a count through the window to mean anything.
  kWholePhotoOnly,
  // Only the second opinion in the template window: the same stages in another window, whose
  // agreement with it was measured; with the printed count alone it is right too seldom.
  kSecondOpinionOnly,
};

struct CountSourceInfo {
  CountSource source;
  const char* name;     // in verified_by
  bool through_window;  // the count sees only what the template window holds
  Partners partners;
};
inline constexpr std::array<CountSourceInfo, kCountSourceCount> kCountSources = {{
    {CountSource::kPrinted, "printed", true, Partners::kAny},
    {CountSource::kSecondOpinion, "second_opinion", true, Partners::kAny},
    {CountSource::kWholePhoto, "whole_photo", false, Partners::kAny},
    {CountSource::kWholePhotoLearned, "whole_photo_learned", false, Partners::kAny},
    {CountSource::kWholePhotoStrips, "whole_photo_strips", false, Partners::kWholePhotoOnly},
    {CountSource::kWholePhotoOpinion, "whole_photo_opinion", false, Partners::kSecondOpinionOnly},
}};

// The second opinion in the whole photo's band window counts for a verified result only where at
// least this share of its variants give its count: below it, its agreement with the second
// opinion in the template window is right too seldom.
inline constexpr double kMinOpinionAgreement = 0.85;

// Each source's count of painted bars, where it has one. A count below one bar is no count: it
// says that nothing was found, and no crossing can be verified on it. Nor is a count of the
// second opinion in the band window that too few of its variants give (kMinOpinionAgreement).
using PaintedCounts = std::array<std::optional<int>, kCountSourceCount>;
PaintedCounts painted_counts(const ResultRecord& record, const PhotoEvidence* evidence);

struct VerifiedResult {
  std::optional<int> stripes;          // the painted bars agreed on; none when not verified
  std::vector<CountSource> by;         // every count that gives that number, in kCountSources order
  std::optional<double> wear_percent;  // the verified wear, rounded as shown; see verify()
  bool verified() const { return stripes.has_value(); }
};

// The one rule: a result is verified when two of its counts agree exactly and at least one of
// them does not look through the window. The printed count and the second opinion agreeing
// verifies nothing, since both see the same window; the count along strips verifies only with
// another count of the whole photo, which may repeat either its count or one of the smaller
// counts that many of its strips give as well (also_given); the second opinion in the whole
// photo's band window only with the second opinion in the template window. When two different
// numbers would each be verified (two pairs of counts, each with a whole-photo count), the counts
// contradict each other and nothing is verified. An ERROR line can be verified without the printed
// count; an unreadable line never is.
//
// The verified wear is the second opinion's wear estimate in percent, rounded to one decimal as
// the tables show it, for every verified result that has one and whose agreeing counts include
// one through the window: on generated scenes it lies nearer the true worn share than the
// printed wear rate (docs/review-flags.md). Both estimates measure the window, so where only
// counts of the whole photo agree, the window may not hold the verified crossing, and there is
// no verified wear; nor is there for a verified result without the estimate.
VerifiedResult verify(const ResultRecord& record, const PhotoEvidence* evidence);

// The agreeing counts' names joined by '+' ("printed+whole_photo"); empty when not verified.
std::string verified_by_text(const VerifiedResult& verified);
// The verified wear as the tables show it (one decimal at most); empty without one.
std::string verified_wear_text(const VerifiedResult& verified);

}  // namespace cw::tools
