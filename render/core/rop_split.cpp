// SplitRop4: one ROP3 becomes a source pass and a pattern pass.
//
// Where b ignores one operand the split is immediate: without S the source pass leaves D alone
// (0xAA) and the pattern pass is b; without P it is the other way round; without D the source
// pass copies S into D (0xCC) and the pattern pass reads that copy where b read S. Where b needs
// all three but one P half is constant c, b = P ? c : f(S, D) (or the mirror), so the source pass
// draws f regardless of P and the pattern pass keeps the result where P selects f and writes c
// elsewhere: 0x0A keeps D where P = 0 and clears elsewhere, 0xA0, 0xFA and 0xAF likewise.
#include "rop_split.h"

namespace {

constexpr BYTE kKeepDestination = 0xAA;  // D: the destination unchanged

constexpr BYTE both_nibbles(BYTE nibble) { return BYTE(nibble | (nibble << 4)); }
constexpr BYTE high(BYTE b) { return b >> 4; }
constexpr BYTE low(BYTE b) { return b & 0x0F; }

// b with S and D exchanged: bit 4P + 2S + D moves to 4P + 2D + S.
constexpr BYTE swap_source_and_destination(BYTE b) {
  return BYTE(((b & 0x22) << 1) | ((b >> 1) & 0x22) | (b & 0x99));
}

void split_byte(BYTE b, BYTE& first, BYTE& second) {
  if (b == 0xFF) {
    first = 0xFF, second = kKeepDestination;
  } else if (b == 0x00 || b == 0x55) {
    first = b, second = kKeepDestination;
  } else if (!rop_uses_source(b)) {
    first = kKeepDestination, second = b;
  } else if (!rop_uses_pattern(b)) {
    first = b, second = kKeepDestination;
  } else if (!rop_uses_destination(b)) {
    first = 0xCC, second = swap_source_and_destination(b);
  } else if (high(b) == 0x0) {
    first = both_nibbles(low(b)), second = 0x0A;
  } else if (low(b) == 0x0) {
    first = both_nibbles(high(b)), second = 0xA0;
  } else if (high(b) == 0xF) {
    first = both_nibbles(low(b)), second = 0xFA;
  } else if (low(b) == 0xF) {
    first = both_nibbles(high(b)), second = 0xAF;
  } else {
    first = kKeepDestination, second = b;  // not splittable: everything in the pattern pass
  }
}

}  // namespace

bool rop_byte_is_splittable(BYTE b) {
  const bool all_three = rop_uses_pattern(b) && rop_uses_source(b) && rop_uses_destination(b);
  const bool constant_half = high(b) == 0x0 || high(b) == 0xF || low(b) == 0x0 || low(b) == 0xF;
  return !all_three || constant_half;
}

bool RopIsSplittable(ROP4 rop4) {
  return rop_byte_is_splittable(BYTE(rop4)) && rop_byte_is_splittable(BYTE(rop4 >> 8));
}

void SplitRop4(ROP4 rop4, ROP4* first, ROP4* second) {
  BYTE f_low, s_low, f_high, s_high;
  split_byte(BYTE(rop4), f_low, s_low);
  split_byte(BYTE(rop4 >> 8), f_high, s_high);
  const ROP4 upper = rop4 & ~ROP4(0xFFFF);
  *first = upper | ROP4(f_high) << 8 | f_low;
  *second = upper | ROP4(s_high) << 8 | s_low;
}
