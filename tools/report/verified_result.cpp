#include "tools/report/verified_result.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

std::optional<int> at_least_one(const std::optional<int>& count) {
  if (!count || *count < 1) return std::nullopt;
  return count;
}

std::optional<int> whole_photo_count(const std::optional<WholePhotoCount>& w) {
  return w ? at_least_one(w->count) : std::nullopt;
}

// Whether source `s` gives `n` painted bars: its count, or for the count along strips also one
// of the smaller counts that many of its strips give beside it.
bool gives(const PaintedCounts& counts, const PhotoEvidence* evidence, std::size_t s, int n) {
  if (counts[s] == n) return true;
  if (static_cast<CountSource>(s) != CountSource::kWholePhotoStrips || !counts[s] ||
      evidence == nullptr || !evidence->whole_photo_strips) {
    return false;
  }
  const std::vector<int>& also = evidence->whole_photo_strips->also_given;
  return std::find(also.begin(), also.end(), n) != also.end();
}

// Whether a count with `partners` may be confirmed by the count of source `other`.
bool accepts(Partners partners, std::size_t other) {
  switch (partners) {
    case Partners::kAny:
      return true;
    case Partners::kWholePhotoOnly:
      return !kCountSources[other].through_window;
    case Partners::kSecondOpinionOnly:
      return kCountSources[other].source == CountSource::kSecondOpinion;
  }
  return false;
}

// The second opinion in the band window, where enough of its variants give its count.
std::optional<int> agreed_opinion_count(const std::optional<WholePhotoCount>& w) {
  if (!w || !w->agreement || !(*w->agreement >= kMinOpinionAgreement)) return std::nullopt;
  return whole_photo_count(w);
}

}  // namespace

PaintedCounts painted_counts(const ResultRecord& record, const PhotoEvidence* evidence) {
  PaintedCounts counts{};
  if (record.status == RecordStatus::kOk && record.stripes >= 2 && record.stripes <= 1000000) {
    counts[static_cast<std::size_t>(CountSource::kPrinted)] = static_cast<int>(record.stripes - 1);
  }
  if (evidence != nullptr) {
    if (evidence->second_opinion) {
      counts[static_cast<std::size_t>(CountSource::kSecondOpinion)] =
          at_least_one(evidence->second_count);
    }
    counts[static_cast<std::size_t>(CountSource::kWholePhoto)] =
        whole_photo_count(evidence->whole_photo);
    counts[static_cast<std::size_t>(CountSource::kWholePhotoLearned)] =
        whole_photo_count(evidence->whole_photo_learned);
    counts[static_cast<std::size_t>(CountSource::kWholePhotoStrips)] =
        whole_photo_count(evidence->whole_photo_strips);
    counts[static_cast<std::size_t>(CountSource::kWholePhotoOpinion)] =
        agreed_opinion_count(evidence->whole_photo_opinion);
  }
  return counts;
}

VerifiedResult verify(const ResultRecord& record, const PhotoEvidence* evidence) {
  VerifiedResult out;
  if (record.status == RecordStatus::kUnreadable) return out;
  const PaintedCounts counts = painted_counts(record, evidence);
  // Each number that a whole-photo count gives and another count repeats is a candidate.
  std::optional<int> agreed;
  for (std::size_t a = 0; a < kCountSourceCount; ++a) {
    if (!counts[a] || kCountSources[a].through_window) continue;
    for (std::size_t b = 0; b < kCountSourceCount; ++b) {
      if (b == a || !counts[b] || !gives(counts, evidence, b, *counts[a])) continue;
      if (!accepts(kCountSources[a].partners, b) || !accepts(kCountSources[b].partners, a)) {
        continue;
      }
      if (agreed && *agreed != *counts[a]) return {};  // two numbers verified: a contradiction
      agreed = counts[a];
    }
  }
  if (!agreed) return out;
  out.stripes = agreed;
  for (std::size_t s = 0; s < kCountSourceCount; ++s) {
    if (gives(counts, evidence, s, *agreed)) out.by.push_back(kCountSources[s].source);
  }
  // The wear is measured in the window: it belongs to the verified crossing only where a count
  // through the window is among those that agree.
  bool window_agrees = false;
  for (const CountSource s : out.by) {
    window_agrees = window_agrees || kCountSources[static_cast<std::size_t>(s)].through_window;
  }
  if (window_agrees && evidence != nullptr && evidence->second_opinion && evidence->second_wear) {
    const double percent = *evidence->second_wear * 100.0;
    // Read back from its text, so that the list compares and ranks the number it shows.
    if (std::isfinite(percent)) out.wear_percent = std::stod(decimal_text(percent, 1));
  }
  return out;
}

std::string verified_by_text(const VerifiedResult& verified) {
  std::string out;
  for (const CountSource s : verified.by) {
    if (!out.empty()) out += '+';
    out += kCountSources[static_cast<std::size_t>(s)].name;
  }
  return out;
}

std::string verified_wear_text(const VerifiedResult& verified) {
  return verified.wear_percent ? decimal_text(*verified.wear_percent, 1) : std::string();
}

}  // namespace cw::tools
