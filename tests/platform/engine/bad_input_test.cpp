// Bad arguments to the bit-block transfer give a clean 0 and leave every surface as it was.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"

namespace {

// Each case gets a fresh copy of these, so a lambda may change any field before calling. The
// source is filled with 0xAB bytes and the mask with 0xF0 bytes, and only the target is compared
// afterwards. The rectangle {0, 0, 8, 4} lies inside all three 16 by 8 surfaces.
struct Fixture {
  host::Bitmap target{16, 8, BMF_8BPP};
  host::Bitmap source{16, 8, BMF_8BPP};
  host::Bitmap mask{16, 8, BMF_1BPP};
  host::Brush brush = host::Brush::solid(0x55);
  RECTL rect{0, 0, 8, 4};
  POINTL src_at{0, 0};
  POINTL mask_at{0, 0};

  Fixture() {
    std::memset(source.surface()->pvBits, 0xAB, source.surface()->cjBits);
    std::memset(mask.surface()->pvBits, 0xF0, mask.surface()->cjBits);
  }
  // Passes every operand, mask and brush included, so a case can change one field and let the ROP4
  // decide which operands are actually read.
  BOOL blt(ROP4 rop) {
    return EngBitBlt(target.surface(), source.surface(), mask.surface(), nullptr, nullptr, &rect, &src_at,
                     &mask_at, brush.get(), nullptr, rop);
  }
};

TEST(EngBitBltBadInput, FailsCleanly) {
  struct Case {
    const char* name;
    std::function<BOOL(Fixture&)> call;
  };
  // Each case has exactly one wrong argument. The point cases show the size check: a source point
  // of y 5 plus the 4 rows of the rectangle reaches row 8 of an 8-row source, and a mask point of
  // x 9 plus 8 columns reaches column 16 of a 16-wide mask. 0xCCCC reads only the source, 0xF0F0
  // only the brush, and 0xAACC the source through the mask.
  const std::vector<Case> cases = {
      {"null target", [](Fixture& f) { return EngBitBlt(nullptr, f.source.surface(), nullptr, nullptr, nullptr, &f.rect, &f.src_at, nullptr, nullptr, nullptr, 0xCCCC); }},
      {"null rectangle", [](Fixture& f) { return EngBitBlt(f.target.surface(), f.source.surface(), nullptr, nullptr, nullptr, nullptr, &f.src_at, nullptr, nullptr, nullptr, 0xCCCC); }},
      {"inverted rectangle", [](Fixture& f) { f.rect = {8, 0, 0, 4}; return f.blt(0xCCCC); }},
      {"empty rectangle", [](Fixture& f) { f.rect = {3, 3, 3, 4}; return f.blt(0xCCCC); }},
      {"source needed, none given", [](Fixture& f) { return EngBitBlt(f.target.surface(), nullptr, nullptr, nullptr, nullptr, &f.rect, &f.src_at, nullptr, nullptr, nullptr, 0xCCCC); }},
      {"source point needed, none given", [](Fixture& f) { return EngBitBlt(f.target.surface(), f.source.surface(), nullptr, nullptr, nullptr, &f.rect, nullptr, nullptr, nullptr, nullptr, 0xCCCC); }},
      {"source point left of the source", [](Fixture& f) { f.src_at = {-1, 0}; return f.blt(0xCCCC); }},
      {"source runs past the bottom", [](Fixture& f) { f.src_at = {0, 5}; return f.blt(0xCCCC); }},
      {"source point far outside", [](Fixture& f) { f.src_at = {0x7FFFFFF0, 0x7FFFFFF0}; return f.blt(0xCCCC); }},
      {"mask runs past the right", [](Fixture& f) { f.mask_at = {9, 0}; return f.blt(0xAACC); }},
      {"mask not 1-bit", [](Fixture& f) { return EngBitBlt(f.target.surface(), f.source.surface(), f.source.surface(), nullptr, nullptr, &f.rect, &f.src_at, &f.mask_at, nullptr, nullptr, 0xAACC); }},
      {"mask needed, none and a solid brush", [](Fixture& f) { return EngBitBlt(f.target.surface(), f.source.surface(), nullptr, nullptr, nullptr, &f.rect, &f.src_at, nullptr, f.brush.get(), nullptr, 0xAACC); }},
      {"brush needed, none given", [](Fixture& f) { return EngBitBlt(f.target.surface(), nullptr, nullptr, nullptr, nullptr, &f.rect, nullptr, nullptr, nullptr, nullptr, 0xF0F0); }},
      {"pattern brush the engine never made", [](Fixture& f) { BRUSHOBJ foreign{0xFFFFFFFF, nullptr, 0}; return EngBitBlt(f.target.surface(), nullptr, nullptr, nullptr, nullptr, &f.rect, nullptr, nullptr, &foreign, nullptr, 0xF0F0); }},
      {"target with a bad format", [](Fixture& f) { SURFOBJ so = *f.target.surface(); so.iBitmapFormat = 99; return EngBitBlt(&so, nullptr, nullptr, nullptr, nullptr, &f.rect, nullptr, nullptr, f.brush.get(), nullptr, 0xF0F0); }},
      {"target stride shorter than a row", [](Fixture& f) { SURFOBJ so = *f.target.surface(); so.lDelta = 4; return EngBitBlt(&so, nullptr, nullptr, nullptr, nullptr, &f.rect, nullptr, nullptr, f.brush.get(), nullptr, 0xF0F0); }},
  };
  // A new Fixture per case keeps one case's edits to rect, src_at or mask_at from reaching the
  // next. The target bytes are copied before the call, so any partial write before the refusal
  // shows up in the memcmp.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    std::vector<uint8_t> before(static_cast<uint8_t*>(f.target.surface()->pvBits),
                                static_cast<uint8_t*>(f.target.surface()->pvBits) + f.target.surface()->cjBits);
    EXPECT_FALSE(c.call(f));
    EXPECT_EQ(std::memcmp(before.data(), f.target.surface()->pvBits, before.size()), 0);
  }
}

TEST(EngBitBltBadInput, RectanglesBeyondTheTargetAreClippedToIt) {
  Fixture f;
  // Clipped to the 16 by 8 target, only columns 12 to 15 of rows 6 and 7 are drawn. Source (0, 0)
  // lands on target (12, 6), so (15, 7) gets 0xAB and row 5 keeps its 0.
  f.rect = {12, 6, 40, 30};  // runs off the right and the bottom
  f.src_at = {0, 0};
  EXPECT_TRUE(f.blt(0xCCCC));
  EXPECT_EQ(f.target.row(7)[15], 0xAB);
  EXPECT_EQ(f.target.row(5)[15], 0x00);
  // With nothing visible, the call succeeds even though src_at lies far outside the 16 by 8
  // source, so that check depends on there being a visible part.
  f.rect = {100, 100, 120, 120};  // nothing visible: success without drawing or reading
  f.src_at = {5000, 5000};
  EXPECT_TRUE(f.blt(0xCCCC));
  // A rectangle from the far end of the coordinate range: the offset to the visible part does
  // not fit 32 bits. A brush fill draws the visible part; a source that would have to lie
  // beyond the range is refused.
  f.rect = {INT32_MIN, INT32_MIN, 2, 2};
  EXPECT_TRUE(f.blt(0xF0F0));
  // The visible part is columns and rows 0 and 1, so (1, 1) takes the brush value 0x55 and column
  // 2 is untouched.
  EXPECT_EQ(f.target.row(1)[1], 0x55);
  EXPECT_EQ(f.target.row(1)[2], 0x00);
  f.src_at = {0, 0};
  // Source (0, 0) lines up with the rectangle's INT32_MIN corner, so the visible target pixel (0,
  // 0) would need source x and y of 2^31.
  EXPECT_FALSE(f.blt(0xCCCC));
  f.src_at = {INT32_MIN, INT32_MIN};  // the source lines up with the visible part
  EXPECT_TRUE(f.blt(0xCCCC));
  EXPECT_EQ(f.target.row(1)[1], 0xAB);
  EXPECT_EQ(f.target.row(2)[1], 0x00);
}

// 0xAAAA keeps the destination, so the call reads neither source nor brush. 0x3333 is the inverse
// of the source, which turns each 0xAB byte into 0x54.
TEST(EngBitBltBadInput, RopsThatIgnoreAnOperandDoNotNeedIt) {
  Fixture f;
  // 0xAAAA draws nothing and needs nothing; a source-only ROP needs no brush.
  EXPECT_TRUE(EngBitBlt(f.target.surface(), nullptr, nullptr, nullptr, nullptr, &f.rect, nullptr, nullptr, nullptr, nullptr, 0xAAAA));
  EXPECT_TRUE(EngBitBlt(f.target.surface(), f.source.surface(), nullptr, nullptr, nullptr, &f.rect, &f.src_at, nullptr, nullptr, nullptr, 0x3333));
  EXPECT_EQ(f.target.row(0)[0], uint8_t(~0xAB));
}

}  // namespace
