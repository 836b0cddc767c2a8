// The small algebra of raster operations that the split transfers rest on. A ROP3 byte is the
// truth table of a function of pattern P, source S and destination D at bit 4P + 2S + D; a ROP4
// holds the mask-1 ROP3 in its low byte and the mask-0 ROP3 in its high byte.
#pragma once

#include <win/winddi.h>

constexpr bool rop_uses_pattern(BYTE b) { return ((b ^ (b << 4)) & 0xF0) != 0; }
constexpr bool rop_uses_source(BYTE b) { return ((b ^ (b << 2)) & 0xCC) != 0; }
constexpr bool rop_uses_destination(BYTE b) { return ((b ^ (b << 1)) & 0xAA) != 0; }

// Whether either byte of the ROP4 reads the pattern.
constexpr bool rop4_uses_pattern(ROP4 rop4) { return ((rop4 ^ (rop4 << 4)) & 0xF0F0) != 0; }

// A byte can be drawn as a source pass followed by a pattern pass unless it needs P, S and D
// together and neither of its P halves is constant.
bool rop_byte_is_splittable(BYTE b);
// Both bytes of the ROP4 are splittable.
bool RopIsSplittable(ROP4 rop4);

// Splits each byte b of the ROP4 into a first byte that reads only S and D and a second that
// reads only P and D, so that drawing first and then second gives b. The bits above the low 16
// are kept in both results.
void SplitRop4(ROP4 rop4, ROP4* first, ROP4* second);

// The ROP4 with pattern and source exchanged in both bytes: a pattern tile handed over as the
// source bitmap then gives what the pattern would have given.
constexpr ROP4 sform_rop4(ROP4 rop4) {
  return ((rop4 >> 2) & 0x0C0C) | ((rop4 & 0x0C0C) << 2) | (rop4 & ~ROP4(0x3C3C));
}
