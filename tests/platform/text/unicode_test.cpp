#include "platform/text/unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace pt = platform::text;

// Boundaries of every UTF-8 length and of the surrogate range go through both ways unchanged.
TEST(Unicode, ScalarValuesRoundTrip) {
  const struct {
    char32_t code;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {0x41, "A", u"A"},
      {0x7F, "\x7F", u"\x7F"},
      {0x80, "\xC2\x80", u"\x80"},
      {0x7FF, "\xDF\xBF", u"\u07FF"},
      {0x800, "\xE0\xA0\x80", u"\u0800"},
      {0xD7FF, "\xED\x9F\xBF", u"\uD7FF"},
      {0xE000, "\xEE\x80\x80", u"\uE000"},
      {0xFFFF, "\xEF\xBF\xBF", std::u16string(1, char16_t(0xFFFF))},
      {0x10000, "\xF0\x90\x80\x80", u"\U00010000"},
      {0x1F600, "\xF0\x9F\x98\x80", u"\U0001F600"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << uint32_t(c.code));
    EXPECT_EQ(pt::utf16_to_utf8(c.utf16), c.utf8);
    EXPECT_EQ(pt::utf8_to_utf16(c.utf8), c.utf16);
    EXPECT_EQ(pt::utf8_to_utf16_exact(c.utf8), c.utf16);
    size_t i = 0;
    EXPECT_EQ(pt::next_code_point(c.utf16, i), c.code);
    EXPECT_EQ(i, c.utf16.size());
  }
}

// An unpaired surrogate is one character of its own: the replacement character in UTF-8, or the
// value the caller asks for; the character after it is read as usual.
TEST(Unicode, UnpairedSurrogatesAreOneCharacterEach) {
  const char16_t high = 0xD83D, low = 0xDE00;
  const struct {
    const char* name;
    std::u16string text;
    std::string utf8;
    size_t first_units;
    char32_t first;  // with U+FFFF asked for in place of a lone surrogate
  } cases[] = {
      {"pair", {high, low}, "\xF0\x9F\x98\x80", 2, 0x1F600},
      {"high at the end", {u'a', high}, "a\xEF\xBF\xBD", 1, U'a'},
      {"high before a letter", {high, u'b'}, "\xEF\xBF\xBD" "b", 1, 0xFFFF},
      {"low alone", {low, u'b'}, "\xEF\xBF\xBD" "b", 1, 0xFFFF},
      {"reversed pair", {low, high}, "\xEF\xBF\xBD\xEF\xBF\xBD", 1, 0xFFFF},
      {"two highs then a pair", {high, high, low}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", 1, 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pt::utf16_to_utf8(c.text), c.utf8);
    EXPECT_EQ(pt::utf16_units_at(c.text, 0), c.first_units);
    size_t i = 0;
    EXPECT_EQ(pt::next_code_point(c.text, i, 0xFFFF), c.first);
    EXPECT_EQ(i, c.first_units);
  }
}

// Malformed UTF-8: one replacement character per bad sequence, the bytes after it read afresh;
// the exact conversion refuses the whole text.
TEST(Unicode, MalformedUtf8IsReplacedOrRefused) {
  const std::u16string r(1, char16_t(0xFFFD));
  const struct {
    const char* name;
    std::string bytes;
    std::u16string replaced;
  } cases[] = {
      {"stray continuation byte", "a\x80z", u"a" + r + u"z"},
      {"invalid lead byte", "\xF8z", r + u"z"},
      {"missing continuation", "\xC3z", r + u"z"},
      {"cut short at the end", "a\xE2\x82", u"a" + r},
      {"overlong slash", "\xC0\xAF", r},
      {"overlong nul", "\xE0\x80\x80z", r + u"z"},
      {"encoded surrogate", "\xED\xA0\x80", r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pt::utf8_to_utf16(c.bytes), c.replaced);
    EXPECT_EQ(pt::utf8_to_utf16_exact(c.bytes), std::nullopt);
  }
}

}  // namespace
