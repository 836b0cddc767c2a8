// Exact stepping of ceil(N / D) along a line: N grows by the same S at every step, so the
// quotient moves by floor(S / D) or one more, decided by an integer remainder. The filler and
// the cosmetic lines use it so that no rational coordinate is ever rounded on the way.
#pragma once

#include <cstdint>

namespace engine {

using i128 = __int128;

inline i128 floor_div(i128 a, i128 b) {  // b > 0
  i128 q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline i128 ceil_div(i128 a, i128 b) { return -floor_div(-a, b); }  // b > 0

// k = ceil(N / D) with N = k D - r, 0 <= r < D; each step adds S = q D + s (0 <= s < D) to N.
// D and S must fit 62 bits, which 28.4 coordinates of 32 bits always do.
struct CeilStepper {
  int64_t k = 0, r = 0, d = 1, q = 0, s = 0;

  CeilStepper() = default;
  CeilStepper(i128 n, int64_t den, i128 step) : d(den) {
    i128 kk = ceil_div(n, den);
    k = int64_t(kk);
    r = int64_t(kk * den - n);
    i128 qq = floor_div(step, den);
    q = int64_t(qq);
    s = int64_t(step - qq * den);
  }
  void advance() {
    k += q;
    r -= s;
    if (r < 0) {
      r += d;
      k += 1;
    }
  }
};

}  // namespace engine
