// The print job's settings file as the library writes it and the companion reads it.
//
// Values: a profile file ends a value at a line break, and a line break inside a value would
// start a line, and so a key, of its own: the bitmap's path is written with "%" and every control
// character as "%" and two hexadecimal digits, and read back by the companion the other way. Any
// other character stands for itself, so a path without them is written as it is.
#pragma once

#include <win/windef.h>

#include <cstddef>

namespace zorbel {

// The companion's own code for a printer it cannot open. A printer name that cannot be written
// into the settings file is such a printer, and the library answers for the companion.
constexpr LONG kCompanionNoPrinter = -3;

inline bool needs_escape(WCHAR c) { return c == u'%' || c < 0x20 || c == 0x7F; }

// Writes the escaped text into `out` of `capacity` characters; false when it does not fit.
inline bool EscapeSettingsValue(const WCHAR* text, WCHAR* out, size_t capacity) {
  static const char digits[] = "0123456789ABCDEF";
  size_t n = 0;
  for (; text && *text; ++text) {
    const WCHAR c = *text;
    const size_t need = needs_escape(c) ? 3 : 1;
    if (n + need >= capacity) return false;
    if (need == 1) {
      out[n++] = c;
    } else {
      out[n++] = u'%';
      out[n++] = WCHAR(digits[c >> 4]);
      out[n++] = WCHAR(digits[c & 15]);
    }
  }
  if (capacity == 0) return false;
  out[n] = 0;
  return true;
}

// The text EscapeSettingsValue wrote; false for a "%" without two hexadecimal digits after it,
// for an escape of a character that needs none, or when it does not fit `capacity`.
inline bool UnescapeSettingsValue(const WCHAR* text, WCHAR* out, size_t capacity) {
  auto digit = [](WCHAR c) {
    return c >= u'0' && c <= u'9' ? int(c - u'0') : c >= u'A' && c <= u'F' ? int(c - u'A' + 10)
                                  : c >= u'a' && c <= u'f' ? int(c - u'a' + 10)
                                                           : -1;
  };
  size_t n = 0;
  for (; *text; ++text) {
    WCHAR c = *text;
    if (c == u'%') {
      const int high = digit(text[1]), low = high < 0 ? -1 : digit(text[2]);
      if (low < 0) return false;
      c = WCHAR(high * 16 + low);
      if (!needs_escape(c) || c == 0) return false;
      text += 2;
    }
    if (n + 1 >= capacity) return false;
    out[n++] = c;
  }
  if (capacity == 0) return false;
  out[n] = 0;
  return true;
}

}  // namespace zorbel
