// SplitRop4 and RopIsSplittable against the truth tables themselves: drawing the first byte and
// then the second must give the original byte for every pattern, source and destination bit.
#include <string>

#include <gtest/gtest.h>

#include "core/rop_split.h"

namespace {

// Reads one result bit of a three-operand truth-table byte at index 4p + 2s + d. For example,
// pattern copy 0xF0 with P 1, S 0, D 0 reads bit 4, which is 1.
int bit(BYTE rop, int p, int s, int d) { return (rop >> (4 * p + 2 * s + d)) & 1; }

// Whether `first` then `second` reproduce `b`, and first reads no pattern, second no source.
void expect_composes(BYTE b, BYTE first, BYTE second) {
  for (int p = 0; p < 2; ++p)
    for (int s = 0; s < 2; ++s)
      for (int d = 0; d < 2; ++d) {
        // The first byte sees the original destination, and flipping the pattern bit must not
        // change what it writes.
        const int after_first = bit(first, p, s, d);
        EXPECT_EQ(bit(first, 1 - p, s, d), after_first) << "first byte reads the pattern";
        // The second byte takes the first byte's output as its destination, and flipping the
        // source bit must not change its result.
        const int after_second = bit(second, p, s, after_first);
        EXPECT_EQ(bit(second, p, 1 - s, after_first), after_second) << "second byte reads the source";
        EXPECT_EQ(after_second, bit(b, p, s, d)) << "P " << p << " S " << s << " D " << d;
      }
}

TEST(SplitRop4, EverySplittableByteComposesBackToItself) {
  int splittable = 0;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    // The same byte goes into both halves, so both the foreground and the background operation are
    // that byte.
    const ROP4 rop4 = ROP4(b) | ROP4(b) << 8;
    if (!RopIsSplittable(rop4)) continue;
    ++splittable;
    ROP4 first, second;
    SplitRop4(rop4, &first, &second);
    expect_composes(BYTE(b), BYTE(first), BYTE(second));
    // Split results must also repeat one byte in both halves.
    EXPECT_EQ(first >> 8, first & 0xFF);
    EXPECT_EQ(second >> 8, second & 0xFF);
  }
  // Pins the exact number of splittable bytes among all 256.
  EXPECT_EQ(splittable, 78);
}

TEST(SplitRop4, UnsplittableBytesNeedAllThreeOperands) {
  for (int b = 0; b < 256; ++b) {
    // A byte is unsplittable only when it reads pattern, source and destination all together.
    if (rop_byte_is_splittable(BYTE(b))) continue;
    EXPECT_TRUE(rop_uses_pattern(BYTE(b)) && rop_uses_source(BYTE(b)) && rop_uses_destination(BYTE(b)));
  }
  EXPECT_FALSE(RopIsSplittable(0xB8B8));
  // The high byte 0xCC splits on its own, but the low byte 0xB8 does not.
  EXPECT_FALSE(RopIsSplittable(0xCCB8));  // one byte is enough to refuse
  EXPECT_TRUE(RopIsSplittable(0xFB0A));
}

TEST(SplitRop4, WorkedExamples) {
  struct Case {
    const char* name;
    ROP4 rop4, first, second;
  };
  // A byte that never reads the source, such as 0x0A, gets the destination-keeping 0xAA as its
  // first half, and 0xAAAA is the no-op second pass for source-only operations.
  const Case cases[] = {
      {"source copy", 0xCCCC, 0xCCCC, 0xAAAA},
      {"pattern copy", 0xF0F0, 0xAAAA, 0xF0F0},
      {"merge copy", 0xC0C0, 0xCCCC, 0xA0A0},
      {"source xor pattern", 0x3C3C, 0xCCCC, 0x5A5A},
      {"mixed bytes", 0xFB0A, 0xBBAA, 0xFA0A},
      {"whiteness", 0xFFFF, 0xFFFF, 0xAAAA},
      {"blackness and invert", 0x0055, 0x0055, 0xAAAA},
      {"upper bits kept", 0x12340000 | 0xF0F0, 0x12340000 | 0xAAAA, 0x12340000 | 0xF0F0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ROP4 first = 0, second = 0;
    SplitRop4(c.rop4, &first, &second);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

TEST(SplitRop4, SFormExchangesPatternAndSource) {
  EXPECT_EQ(sform_rop4(0xF0F0), ROP4(0xCCCC));
  EXPECT_EQ(sform_rop4(0x5A5A), ROP4(0x6666));
  EXPECT_EQ(sform_rop4(0xAAF0), ROP4(0xAACC));
  // Swapping the P and S indices must read the same bit from the S-form byte as from the original
  // byte.
  for (int b = 0; b < 256; ++b)
    for (int p = 0; p < 2; ++p)
      for (int s = 0; s < 2; ++s)
        for (int d = 0; d < 2; ++d)
          ASSERT_EQ(bit(BYTE(sform_rop4(ROP4(b))), s, p, d), bit(BYTE(b), p, s, d));
}

}  // namespace
