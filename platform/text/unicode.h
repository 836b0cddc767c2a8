// Unicode text of the platform stand-in and of the programs on the driver's side: the platform
// speaks UTF-16 (WCHAR), Linux and fontconfig UTF-8. Every conversion between them goes through
// here, so that surrogates and malformed bytes are treated one way everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// What stands for text that has no character: an unpaired surrogate, a malformed UTF-8 sequence.
constexpr char32_t kReplacement = 0xFFFD;

constexpr bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
constexpr bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }
constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c < 0xE000; }

// The code units of the character that starts at text[i]: 2 for a surrogate pair, otherwise 1.
size_t utf16_units_at(std::u16string_view text, size_t i);

// The character at text[i], and i moved past it. A surrogate pair is one code point; an unpaired
// surrogate gives `lone` (the replacement character unless the caller needs another value).
char32_t next_code_point(std::u16string_view text, size_t& i, char32_t lone = kReplacement);

// The character whose UTF-8 form starts at text[i], and i moved past it; nullopt for bytes that
// are no well-formed UTF-8 (a stray or invalid lead byte, a missing continuation byte, an
// overlong form, an encoded surrogate, a value above U+10FFFF), with i moved past the lead byte
// and the continuation bytes that follow it, up to the length the lead byte announces.
std::optional<char32_t> next_utf8(std::string_view text, size_t& i);

// Appends one code point; a surrogate or a value above U+10FFFF has no form and appends the
// replacement character.
void append_utf8(std::string& out, char32_t c);
void append_utf16(std::u16string& out, char32_t c);

// UTF-16 to UTF-8, unpaired surrogates replaced.
std::string utf16_to_utf8(std::u16string_view text);

// UTF-8 to UTF-16, every malformed sequence replaced by one replacement character.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-8 to UTF-16, nullopt when any of it is malformed.
std::optional<std::u16string> utf8_to_utf16_exact(std::string_view text);

}  // namespace platform::text
