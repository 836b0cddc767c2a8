// Bounded operations on zero-terminated UTF-16 strings in fixed buffers. None writes past the
// buffer it is given; each reports whether the whole text fitted.
#pragma once

#include <win/windef.h>

namespace zorbel {

inline size_t wide_length(const WCHAR* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// Copies at most `capacity - 1` characters and terminates; false when the text was cut.
inline bool wide_copy(WCHAR* buffer, size_t capacity, const WCHAR* text) {
  if (capacity == 0) return false;
  size_t n = 0;
  for (; text && text[n] && n + 1 < capacity; ++n) buffer[n] = text[n];
  buffer[n] = 0;
  return !text || !text[n];
}

// Appends as much as fits; false when the text was cut.
inline bool wide_append(WCHAR* buffer, size_t capacity, const WCHAR* text) {
  size_t used = wide_length(buffer);
  return used < capacity && wide_copy(buffer + used, capacity - used, text);
}

inline bool wide_equal(const WCHAR* a, const WCHAR* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

inline bool is_separator(WCHAR c) { return c == u'\\' || c == u'/'; }

// The position of the last "\" or "/", or -1.
inline long last_separator(const WCHAR* text) {
  long found = -1;
  for (long i = 0; text[i]; ++i)
    if (is_separator(text[i])) found = i;
  return found;
}

// "ID" and the number with at least three digits, as the store names its folders.
inline void id_folder_name(WORD id, WCHAR (&name)[8]) {
  WCHAR digits[6];
  int count = 0;
  for (unsigned v = id; count == 0 || v; v /= 10) digits[count++] = WCHAR(u'0' + v % 10);
  while (count < 3) digits[count++] = u'0';
  name[0] = u'I';
  name[1] = u'D';
  int k = 2;
  while (count) name[k++] = digits[--count];
  name[k] = 0;
}

}  // namespace zorbel
