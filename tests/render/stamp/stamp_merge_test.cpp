// Blend and underlay of the text watermark through a stamp mask, by output format.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "stamp/stamp_merge.h"

namespace {

// A mask with ink at x = 1 and 3 of each row.
host::Bitmap ink_mask(LONG width, LONG height) {
  host::Bitmap m(width, height, BMF_1BPP);
  for (LONG y = 0; y < height; ++y) m.row(y)[0] = 0x50;
  return m;
}

TEST(blend_through_mask, MovesInkedPixelsAlmostHalfwayTowardTheColour) {
  host::Bitmap band(6, 2, BMF_8BPP);
  const uint8_t values[6] = {0, 0, 255, 255, 200, 200};
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 6; ++x) band.row(y)[x] = values[(x + 2 * y) % 6];
  host::Bitmap mask = ink_mask(6, 2);
  ASSERT_TRUE(blend_through_mask(band.surface(), mask.surface(), SIZEL{6, 1}, 255));
  // Row 0: x = 1 was 0 and becomes 255 - 126 = 129; x = 3 was 255 and stays.
  const uint8_t row0[6] = {0, 129, 255, 255, 200, 200};
  for (LONG x = 0; x < 6; ++x) EXPECT_EQ(band.row(0)[x], row0[x]) << x;
  // Row 1 lies outside the extent.
  for (LONG x = 0; x < 6; ++x) EXPECT_EQ(band.row(1)[x], values[(x + 2) % 6]) << x;

  // Toward black: 200 becomes 200 * 127 / 256 = 99.
  host::Bitmap grey(4, 1, BMF_8BPP);
  for (LONG x = 0; x < 4; ++x) grey.row(0)[x] = 200;
  host::Bitmap m1 = ink_mask(4, 1);
  ASSERT_TRUE(blend_through_mask(grey.surface(), m1.surface(), SIZEL{4, 1}, 0));
  EXPECT_EQ(grey.row(0)[1], 99);
  EXPECT_EQ(grey.row(0)[0], 200);
}

TEST(blend_through_mask, ColourBytesPerPixelSizeOfTheFormat) {
  // 24-bit: byte k toward byte k of the colour. 32-bit: the fourth byte is not a colour byte.
  for (const ULONG format : {ULONG(BMF_24BPP), ULONG(BMF_32BPP)}) {
    const int bytes = format == BMF_24BPP ? 3 : 4;
    host::Bitmap band(4, 1, format);
    for (int i = 0; i < 4 * bytes; ++i) band.row(0)[i] = 200;
    host::Bitmap mask = ink_mask(4, 1);
    ASSERT_TRUE(blend_through_mask(band.surface(), mask.surface(), SIZEL{4, 1}, 0x00FF0000));
    const uint8_t* px = band.row(0) + bytes;  // x = 1
    EXPECT_EQ(px[0], 99);
    EXPECT_EQ(px[1], 99);
    EXPECT_EQ(px[2], 255 + (200 - 255) * 127 / 256);
    if (bytes == 4) {
      EXPECT_EQ(px[3], 200);
    }
    EXPECT_EQ(band.row(0)[0], 200);
    EXPECT_EQ(band.row(0)[2 * bytes], 200);
  }
  // Formats without whole-byte pixels are refused and left alone.
  host::Bitmap four(8, 1, BMF_4BPP);
  four.row(0)[0] = 0x12;
  host::Bitmap mask = ink_mask(8, 1);
  EXPECT_FALSE(blend_through_mask(four.surface(), mask.surface(), SIZEL{8, 1}, 0));
  EXPECT_EQ(four.row(0)[0], 0x12);
}

TEST(underlay_through_mask, OnlyWhiteReferencePixelsTakeTheColour) {
  // One 24-bit surface as output and reference: printed content stays on top.
  host::Bitmap band(4, 1, BMF_24BPP);
  const uint8_t px[4][3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {10, 255, 255}};
  for (int x = 0; x < 4; ++x)
    for (int k = 0; k < 3; ++k) band.row(0)[3 * x + k] = px[x][k];
  host::Bitmap mask = ink_mask(4, 1);
  ASSERT_TRUE(underlay_through_mask(band.surface(), band.surface(), mask.surface(), SIZEL{4, 1}, 0x00332211));
  const uint8_t expected[4][3] = {{255, 255, 255}, {0x11, 0x22, 0x33}, {255, 255, 255}, {10, 255, 255}};
  for (int x = 0; x < 4; ++x)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(band.row(0)[3 * x + k], expected[x][k]) << x << "," << k;

  // An 8-bit output against a 24-bit reference, and against an 8-bit one.
  for (const ULONG ref_format : {ULONG(BMF_24BPP), ULONG(BMF_8BPP)}) {
    host::Bitmap out(4, 1, BMF_8BPP);
    for (int x = 0; x < 4; ++x) out.row(0)[x] = 7;
    host::Bitmap ref(4, 1, ref_format);
    const int rb = ref_format == BMF_24BPP ? 3 : 1;
    for (int i = 0; i < 4 * rb; ++i) ref.row(0)[i] = 255;
    ref.row(0)[3 * rb] = 254;  // x = 3 is not white
    ASSERT_TRUE(underlay_through_mask(out.surface(), ref.surface(), mask.surface(), SIZEL{4, 1}, 0x80));
    const uint8_t want[4] = {7, 0x80, 7, 7};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.row(0)[x], want[x]) << ref_format << " " << x;
  }

  // A reference of another format: nothing changes.
  host::Bitmap out(8, 1, BMF_8BPP);
  host::Bitmap ref(8, 1, BMF_1BPP);
  ref.row(0)[0] = 0xFF;
  host::Bitmap m8 = ink_mask(8, 1);
  EXPECT_FALSE(underlay_through_mask(out.surface(), ref.surface(), m8.surface(), SIZEL{8, 1}, 0x80));
  EXPECT_EQ(out.row(0)[1], 0);
}

// The mask paints through the engine: brush where the mask is 1, or where it is 0.
TEST(paint_through_mask, InkAndBoxOperations) {
  for (const ROP4 rop : {kInkWhereMaskSet, kInkWhereMaskClear}) {
    host::Bitmap band(8, 1, BMF_8BPP);
    for (int x = 0; x < 8; ++x) band.row(0)[x] = 9;
    host::Bitmap mask = ink_mask(8, 1);
    ASSERT_TRUE(paint_through_mask(band.surface(), mask.surface(), RECTL{0, 0, 6, 1}, 200, rop));
    for (LONG x = 0; x < 8; ++x) {
      const bool ink = x == 1 || x == 3;
      const bool painted = x < 6 && (rop == kInkWhereMaskSet ? ink : !ink);
      EXPECT_EQ(band.row(0)[x], painted ? 200 : 9) << rop << " " << x;
    }
  }
}

}  // namespace
