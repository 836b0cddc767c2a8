/*
 * Converts between UTF-16 and UTF-8 one code point at a time. The readers next_code_point and
 * next_utf8 move an index past one character, and the writers append_utf8 and append_utf16 emit
 * one. The whole-string conversions feed a reader into a writer until the index reaches the end.
 * Every reader expects i to be below the text's size.
 */
#include "platform/text/unicode.h"

namespace platform::text {

size_t utf16_units_at(std::u16string_view text, size_t i) {
  return is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1]) ? 2 : 1;
}

char32_t next_code_point(std::u16string_view text, size_t& i, char32_t lone) {
  char32_t c = text[i];
  if (utf16_units_at(text, i) == 2) {
    // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    i += 2;
    return c;
  }
  ++i;
  return is_surrogate(c) ? lone : c;
}

std::optional<char32_t> next_utf8(std::string_view text, size_t& i) {
  const unsigned char lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  const int extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
  if (extra == 0) return std::nullopt;  // a continuation byte without a lead, or no lead byte at all
  // Keeps the lead byte's payload bits, 5, 4 or 3 by length; for example, C3 A9 gives 3 << 6 |
  // 0x29 = 0xE9.
  char32_t c = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k, ++i) {
    // A bad continuation byte is not consumed, so the next call starts on it.
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  // The shortest form only: longer ones would let one character pass as another.
  static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  // For example, C0 80 decodes to 0, which is below 0x80, and is refused.
  if (c < kLeast[extra] || c > 0x10FFFF || is_surrogate(c)) return std::nullopt;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || is_surrogate(c)) c = kReplacement;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c > 0x10FFFF || is_surrogate(c)) c = kReplacement;
  if (c < 0x10000) {
    out += char16_t(c);
  } else {
    c -= 0x10000;
    // 0x1F600 less 0x10000 is 0xF600, which splits into D800 + 0x3D and DC00 + 0x200.
    out += char16_t(0xD800 + (c >> 10));
    out += char16_t(0xDC00 + (c & 0x3FF));
  }
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) append_utf8(out, next_code_point(text, i));
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // One unit per byte always suffices. A byte that breaks a sequence starts the next one, so E2 41
  // gives U+FFFD and then A.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) append_utf16(out, next_utf8(text, i).value_or(kReplacement));
  return out;
}

std::optional<std::u16string> utf8_to_utf16_exact(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const std::optional<char32_t> c = next_utf8(text, i);
    if (!c) return std::nullopt;
    append_utf16(out, *c);
  }
  return out;
}

}  // namespace platform::text
