#pragma once
// Text that must be valid UTF-8 whatever bytes a file name holds, the same way wherever it is
// made and wherever it is compared.

#include <cstddef>
#include <string>
#include <string_view>

namespace cw {

// `text` with every byte that is not part of a well-formed UTF-8 sequence (no overlong forms, no
// surrogates, nothing beyond U+10FFFF) replaced by U+FFFD, one for each such byte: "a\xFF\xFEb"
// gives "a\uFFFD\uFFFDb", and the three bytes of a sequence cut after two ("\xE2\x82") give two.
// Valid text comes back unchanged.
std::string valid_utf8(std::string_view text);

// Length of the well-formed UTF-8 sequence that starts at text[i] (1 for an ASCII byte), or 0
// when none does. `i` must be within `text`.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

}  // namespace cw
