// MulDiv: a product scaled by a quotient, rounded half away from zero.
#include <win/wingdi.h>

#include <cstdint>

// The product of two 32-bit numbers fits 63 bits, so the exact quotient is found in 64-bit
// arithmetic. With q = |n| / |d|, adding floor(|d| / 2) before dividing rounds exact halves up
// (only even |d| has them) and leaves the rest rounded to nearest; the sign is put back after.
int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  int64_t n = int64_t(nNumber) * int64_t(nNumerator);
  int64_t d = nDenominator;
  bool negative = (n < 0) != (d < 0);
  uint64_t un = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  uint64_t ud = d < 0 ? uint64_t(-d) : uint64_t(d);
  uint64_t q = (un + ud / 2) / ud;
  if (q > 2147483647u) return -1;
  return negative ? -int(q) : int(q);
}
