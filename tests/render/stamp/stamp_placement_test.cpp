// The band's extent on the page, and the threshold halftoning of stamp masks.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/dither_library.h"
#include "render_test_support.h"
#include "stamp/stamp_placement.h"
#include "transfer_test_support.h"

namespace {

using render_test::bit_at;

struct ClipCase {
  const char* name;
  SIZEL band;
  POINTL origin;
  SIZEL page;
  bool on_page;
  SIZEL extent;
};

TEST(ClipBandToPage, ExtentOfTheBandOnThePage) {
  const ClipCase cases[] = {
      {"band inside the page", {496, 10}, {0, 300}, {496, 701}, true, {496, 10}},
      {"band over the page's end", {496, 10}, {0, 695}, {496, 701}, true, {496, 6}},
      {"band starting below the page", {496, 10}, {0, 702}, {496, 701}, false, {496, 10}},
      {"band starting on the page's end", {496, 10}, {0, 701}, {496, 701}, true, {496, 0}},
      {"band starting right of the page", {496, 10}, {497, 0}, {496, 701}, false, {496, 10}},
      {"band starting on the page's right edge", {100, 10}, {496, 0}, {496, 701}, true, {0, 10}},
      {"band over the right edge", {100, 10}, {450, 0}, {496, 701}, true, {46, 10}},
      {"negative origin: no adjustment", {100, 10}, {-40, -5}, {496, 701}, true, {100, 10}},
      {"band larger than the page at the origin", {600, 900}, {0, 0}, {496, 701}, true, {496, 701}},
      // The overhang is cut once: the visible part, never less and never negative.
      {"wide band with a positive origin", {600, 10}, {100, 0}, {496, 701}, true, {396, 10}},
      {"tall band with a positive origin", {50, 900}, {0, 650}, {496, 701}, true, {50, 51}},
      {"origins near the 32-bit limit", {100, 10}, {0x7FFFFFF0, 0x7FFFFFF0}, {0x7FFFFFFF, 0x7FFFFFFF}, true, {15, 10}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    RipContext ctx{};
    ctx.info.bandOrigin = c.origin;
    SIZEL extent{-1, -1};
    EXPECT_EQ(ClipBandToPage(&extent, &ctx, c.band, c.page.cx, c.page.cy), c.on_page);
    EXPECT_EQ(extent.cx, c.extent.cx);
    EXPECT_EQ(extent.cy, c.extent.cy);
  }
}

class HalftoneStampMaskTest : public transfer_test::TransferTest {
 protected:
  // The threshold under page pixel (x, y).
  uint8_t threshold(int64_t x, int64_t y) const {
    auto mod = [](int64_t v) { return size_t(((v % 16) + 16) % 16); };
    return table_[mod(y) * 16 + mod(x)];
  }
};

// Ink marked by 1 bits survives exactly where the threshold exceeds the grey level; the 0 bits
// never change. Marked by 0 bits (inverted sense), the same with the senses swapped.
TEST_F(HalftoneStampMaskTest, MarkedPixelsSurviveWhereTheThresholdExceedsTheLevel) {
  std::mt19937 rng(14);
  for (const bool inverted : {false, true}) {
    for (const int g : {0, 1, 77, 128, 254, 255}) {
      for (const POINTL origin : {POINTL{0, 0}, POINTL{5, 300}, POINTL{-3, -21}}) {
        SCOPED_TRACE(testing::Message() << "inverted " << inverted << " level " << g << " origin "
                                        << origin.x << "," << origin.y);
        host::Bitmap mask(37, 23, BMF_1BPP);
        render_test::fill_random(mask, rng);
        host::Bitmap before(37, 23, BMF_1BPP);
        for (LONG y = 0; y < 23; ++y)
          for (LONG i = 0; i < mask.surface()->lDelta; ++i) before.row(y)[i] = mask.row(y)[i];
        const BYTE zeros = inverted ? BYTE(g) : 255, ones = inverted ? 255 : BYTE(g);
        ASSERT_TRUE(HalftoneStampMask(mask.surface(), &block_, zeros, ones, origin, inverted));
        for (LONG y = 0; y < 23; ++y) {
          for (LONG x = 0; x < 37; ++x) {
            const bool was = bit_at(before, x, y);
            const bool marked = was != inverted;
            const bool keep = threshold(origin.x + x, origin.y + y) > g;
            const bool expected = marked ? (keep ? was : !was) : was;
            ASSERT_EQ(bit_at(mask, x, y), expected) << x << "," << y;
          }
          // The row's padding bits are not pixels and stay as they were.
          for (LONG x = 37; x < 64; ++x) ASSERT_EQ(bit_at(mask, x, y), bit_at(before, x, y));
        }
      }
    }
  }
}

// The general rule with both levels in play, one table row: each bit against its own threshold.
TEST_F(HalftoneStampMaskTest, BothLevelsApplyToTheirOwnBits) {
  host::Bitmap mask(16, 2, BMF_1BPP);
  mask.row(0)[0] = mask.row(0)[1] = 0xFF;  // row 0 all ones, row 1 all zeros
  ASSERT_TRUE(HalftoneStampMask(mask.surface(), &block_, 100, 200, POINTL{0, 0}, false));
  for (LONG x = 0; x < 16; ++x) {
    EXPECT_EQ(bit_at(mask, x, 0), !(table_[x] <= 200)) << x;
    EXPECT_EQ(bit_at(mask, x, 1), table_[16 + x] > 100) << x;
  }
}

// Bands stacked on the page continue the pattern: halftoning each band at its page origin gives
// the rows of the whole page halftoned at once.
TEST_F(HalftoneStampMaskTest, StackedBandsContinueThePattern) {
  host::Bitmap page(50, 45, BMF_1BPP);
  for (LONG y = 0; y < 45; ++y)
    for (LONG i = 0; i < page.surface()->lDelta; ++i) page.row(y)[i] = 0xFF;
  ASSERT_TRUE(HalftoneStampMask(page.surface(), &block_, 255, 128, POINTL{0, 0}, false));
  LONG top = 0;
  for (const LONG height : {7, 16, 22}) {
    host::Bitmap band(50, height, BMF_1BPP);
    for (LONG y = 0; y < height; ++y)
      for (LONG i = 0; i < band.surface()->lDelta; ++i) band.row(y)[i] = 0xFF;
    ASSERT_TRUE(HalftoneStampMask(band.surface(), &block_, 255, 128, POINTL{0, top}, false));
    for (LONG y = 0; y < height; ++y)
      for (LONG x = 0; x < 50; ++x) ASSERT_EQ(bit_at(band, x, y), bit_at(page, x, top + y)) << x << "," << y;
    top += height;
  }
}

TEST_F(HalftoneStampMaskTest, WithoutTheDitherModuleTheMaskIsUnchanged) {
  host::Bitmap mask(16, 4, BMF_1BPP);
  mask.row(1)[0] = 0x5A;
  unbind_dither_library();
  EXPECT_FALSE(HalftoneStampMask(mask.surface(), &block_, 255, 0, POINTL{0, 0}, false));
  EXPECT_EQ(mask.row(1)[0], 0x5A);
  // A parameter block the module refuses gives no matrix: unchanged as well.
  const std::u16string path = render_test::wide(DITHER_MODULE_PATH);
  bind_dither_library(path.c_str());
  DITH_PARAMS refused = block_;
  refused.version = 99;
  EXPECT_FALSE(HalftoneStampMask(mask.surface(), &refused, 255, 0, POINTL{0, 0}, false));
  EXPECT_EQ(mask.row(1)[0], 0x5A);
}

}  // namespace
