// Names nobody can guess, for files and folders made new in places other users may write to.
#pragma once

#include "wide_text.h"

#include <win/bcrypt.h>

namespace zorbel {

// Appends 16 hexadecimal digits drawn from the system's random generator to `text`, a buffer of
// `capacity` characters; false when there are no random bytes or the digits do not fit.
inline bool append_random_digits(WCHAR* text, size_t capacity) {
  UCHAR bytes[8];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
  static const char hex[] = "0123456789ABCDEF";
  WCHAR digits[17];
  for (int i = 0; i < 8; ++i) {
    digits[2 * i] = WCHAR(hex[bytes[i] >> 4]);
    digits[2 * i + 1] = WCHAR(hex[bytes[i] & 15]);
  }
  digits[16] = 0;
  return wide_append(text, capacity, digits);
}

}  // namespace zorbel
