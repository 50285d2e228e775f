#pragma once
// Makes any name safe to show in the page, to link to, and to write in a CSV table.

#include <string>
#include <string_view>

namespace cw::tools {

// Text made safe for HTML element content and quoted attribute values: & < > " ' replaced.
std::string html_escape(std::string_view text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence, and every control
// character other than tab, replaced by U+FFFD, so that any name can be shown.
std::string displayable_text(std::string_view text);

// Percent-encodes one path segment: every byte other than A-Z a-z 0-9 - . _ ~ becomes %XX
// (upper-case hex), so the URL names exactly the bytes of the file name.
std::string url_encode_segment(std::string_view segment);

// One CSV field per RFC 4180: quoted, with inner quotes doubled, when it holds a comma, a quote,
// CR or LF; otherwise unchanged.
std::string csv_field(std::string_view text);

// True when `name` can be the base name of a file in a stage folder (non-empty, no '/', no NUL).
// Images and corner files are looked up only for such names.
bool usable_as_file_name(std::string_view name);

// `value` with at most `max_decimals` decimals, rounded half away from zero, without trailing
// zeros or a trailing point: 7.2 for 7.20, 3 for 3.00, 0 for -0.001 at two decimals.
std::string decimal_text(double value, int max_decimals);

}  // namespace cw::tools
