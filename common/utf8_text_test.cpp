#include "common/utf8_text.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

TEST(ValidUtf8, ReplacesEachByteOutsideAWellFormedSequence) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"ASCII, controls included", std::string("a\tb\x01\"\\", 7), std::string("a\tb\x01\"\\", 7)},
      {"two, three and four bytes", "\xC3\xA9\xE6\x9C\xAC\xF0\x9F\x9A\xB8",
       "\xC3\xA9\xE6\x9C\xAC\xF0\x9F\x9A\xB8"},
      {"stray bytes",
       "a\xFF\xFE"
       "b",
       "a" + r + r + "b"},
      {"a continuation byte alone", "\x80", r},
      {"a sequence cut short",
       "\xE2\x82"
       "A",
       r + r + "A"},
      {"a sequence cut by the end", "x\xF0\x9F\x9A", "x" + r + r + r},
      {"an overlong form", "\xC0\xAF", r + r},
      {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"a NUL byte stays", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace cw
