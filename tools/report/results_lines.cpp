#include "tools/report/results_lines.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "locate/result_record.h"

namespace cw::tools {

namespace {

using locate::kCountLabel;
using locate::kCountUnit;
using locate::kErrorMark;
using locate::kRateLabel;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string_view strip_leading_spaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits, optionally followed by a point and more digits: the only forms the rate takes.
bool is_rate_text(std::string_view s) {
  const std::size_t point = s.find('.');
  if (point == std::string_view::npos) return all_digits(s);
  return all_digits(s.substr(0, point)) && all_digits(s.substr(point + 1));
}

ResultRecord unreadable(std::string_view line, int line_number) {
  ResultRecord r;
  r.line_number = line_number;
  r.status = RecordStatus::kUnreadable;
  r.name = std::string(line);
  return r;
}

}  // namespace

const char* status_text(RecordStatus status) {
  switch (status) {
    case RecordStatus::kOk:
      return "ok";
    case RecordStatus::kError:
      return "error";
    case RecordStatus::kUnreadable:
      return "unreadable";
  }
  return "unreadable";
}

ResultRecord parse_results_line(std::string_view line, int line_number) {
  ResultRecord r;
  r.line_number = line_number;

  // The error line; editors that strip trailing blanks may have taken its final space.
  std::string_view body = line;
  if (ends_with(body, " ")) body.remove_suffix(1);
  const std::string error_tail = std::string(kCountLabel) + std::string(kErrorMark) +
                                 std::string(kCountUnit) + std::string(kRateLabel) +
                                 std::string(kErrorMark);
  if (ends_with(body, error_tail)) {
    r.status = RecordStatus::kError;
    r.name = std::string(body.substr(0, body.size() - error_tail.size()));
    return r;
  }

  // The success line, taken apart from the right: the name may hold any of the labels.
  std::string_view rest = line;
  if (!ends_with(rest, "%")) return unreadable(line, line_number);
  rest.remove_suffix(1);
  const std::size_t rate_at = rest.rfind(kRateLabel);
  if (rate_at == std::string_view::npos) return unreadable(line, line_number);
  const std::string_view rate = strip_leading_spaces(rest.substr(rate_at + kRateLabel.size()));
  rest = rest.substr(0, rate_at);
  if (!is_rate_text(rate) || !ends_with(rest, kCountUnit)) return unreadable(line, line_number);
  rest.remove_suffix(kCountUnit.size());
  const std::size_t count_at = rest.rfind(kCountLabel);
  if (count_at == std::string_view::npos) return unreadable(line, line_number);
  const std::string_view count = strip_leading_spaces(rest.substr(count_at + kCountLabel.size()));
  if (!all_digits(count)) return unreadable(line, line_number);

  std::int64_t stripes = 0;
  const auto [count_end, count_err] =
      std::from_chars(count.data(), count.data() + count.size(), stripes);
  double wear = 0.0;
  const auto [rate_end, rate_err] =
      std::from_chars(rate.data(), rate.data() + rate.size(), wear, std::chars_format::fixed);
  if (count_err != std::errc() || count_end != count.data() + count.size() ||
      rate_err != std::errc() || rate_end != rate.data() + rate.size()) {
    return unreadable(line, line_number);
  }

  r.status = RecordStatus::kOk;
  r.name = std::string(rest.substr(0, count_at));
  r.stripes_text = std::string(count);
  r.wear_text = std::string(rate);
  r.stripes = stripes;
  r.wear_percent = wear;
  return r;
}

std::vector<ResultRecord> parse_results_text(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  std::vector<ResultRecord> records;
  int line_number = 0;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (ends_with(line, "\r")) line.remove_suffix(1);
    records.push_back(parse_results_line(line, ++line_number));
  }
  return records;
}

}  // namespace cw::tools
