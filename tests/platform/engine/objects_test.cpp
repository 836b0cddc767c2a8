// Brush, translation and clip objects as a driver sees them through the engine's services.
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"

namespace {

// Counts its calls and can be told to refuse. The engine hands `realise` the context pointer given
// to `host::Brush::pattern`, so `self` is this object. On success it stores the marker 13 and the
// pattern's width, so a test can check both that its memory came back and which pattern surface it
// was given.
struct Realiser {
  int calls = 0;
  bool succeed = true;
  static BOOL realise(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ*, void* context) {
    auto* self = static_cast<Realiser*>(context);
    ++self->calls;
    if (!self->succeed) return FALSE;
    // Eight bytes hold exactly the two ULONGs written below; a null allocation is reported as a
    // failed realisation rather than written through.
    auto* mem = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 8));
    if (!mem) return FALSE;
    mem[0] = 13;
    mem[1] = ULONG(pattern->sizlBitmap.cx);
    return TRUE;
  }
};

// The second query must return the same pointer, which is also kept in `pvRbrush`, with no second
// call. A refusal is asked once too, so a failure is remembered and not retried. A solid brush and
// a null brush give null without any realisation.
TEST(BrushObject, RealisationIsAskedOnceAndCached) {
  host::Bitmap pattern(8, 8, BMF_1BPP);
  Realiser r;
  host::Brush brush = host::Brush::pattern(pattern.surface(), nullptr, nullptr, nullptr, &Realiser::realise, &r);
  auto* first = static_cast<ULONG*>(BRUSHOBJ_pvGetRbrush(brush.get()));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[0], 13u);
  EXPECT_EQ(first[1], 8u);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), first);
  EXPECT_EQ(brush.get()->pvRbrush, first);
  EXPECT_EQ(r.calls, 1);

  Realiser refusing{0, false};
  host::Brush other = host::Brush::pattern(pattern.surface(), nullptr, nullptr, nullptr, &Realiser::realise, &refusing);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(other.get()), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(other.get()), nullptr);
  EXPECT_EQ(refusing.calls, 1);

  host::Brush solid = host::Brush::solid(0x12);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid.get()), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(nullptr), nullptr);
}

TEST(BrushObject, ReportsTheLogicalColour) {
  // Red counts 30 in 100 toward grey, so 255 * 30 / 100 = 76.5 truncates to index 76; the logical
  // colour is still reported unchanged as 0x0000FF.
  host::Brush grey = host::Brush::solid_colour(0x0000FF, BMF_8BPP);  // pure red
  EXPECT_EQ(grey.get()->iSolidColor, 76u);                         // 30 * 255 / 100
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(grey.get()), 0x0000FFu);
  host::Brush mono = host::Brush::solid_colour(0xC0C0C0, BMF_1BPP);
  EXPECT_EQ(mono.get()->iSolidColor, 1u);
  host::Bitmap pattern(2, 2, BMF_8BPP);
  host::Brush pat = host::Brush::pattern(pattern.surface());
  EXPECT_EQ(pat.get()->iSolidColor, 0xFFFFFFFFu);
}

TEST(TranslationObject, PaletteAndBitfieldsAreReported) {
  // Converts to Grey, so entry 1 (0x0000FF) maps to 76 as in the brush test above. Asked for up to
  // 4 entries, the palette query returns the real count, 3. An indexed source has no bitfields, so
  // that query gives 0.
  host::Xlate indexed = host::Xlate::indexed({0x000000, 0x0000FF, 0xFFFFFF}, host::TargetKind::Grey);
  XLATEOBJ* xo = indexed.get();
  EXPECT_TRUE(xo->flXlate & XO_TABLE);
  EXPECT_EQ(xo->cEntries, 3u);
  EXPECT_EQ(xo->pulXlate[1], 76u);
  ULONG pal[4] = {};
  EXPECT_EQ(XLATEOBJ_cGetPalette(xo, XO_SRCPALETTE, 4, pal), 3u);
  EXPECT_EQ(pal[1], 0x0000FFu);
  EXPECT_EQ(XLATEOBJ_cGetPalette(xo, XO_SRCBITFIELDS, 3, pal), 0u);
  EXPECT_EQ(XLATEOBJ_iXlate(xo, 2), 255u);
  EXPECT_EQ(XLATEOBJ_iXlate(xo, 7), 0u) << "values past the palette map to 0";

  // A 5-6-5 layout: the full red field 0xF800 comes out as 0x0000FF and the full blue field as
  // 0xFF0000, so the Rgb output keeps red in the low byte.
  host::Xlate fields = host::Xlate::bitfields(0xF800, 0x07E0, 0x001F, host::TargetKind::Rgb);
  ULONG masks[3] = {};
  EXPECT_EQ(XLATEOBJ_cGetPalette(fields.get(), XO_SRCBITFIELDS, 3, masks), 3u);
  EXPECT_EQ(masks[0], 0xF800u);
  EXPECT_EQ(masks[2], 0x001Fu);
  EXPECT_EQ(XLATEOBJ_iXlate(fields.get(), 0xF800), 0x0000FFu);
  EXPECT_EQ(XLATEOBJ_iXlate(fields.get(), 0x001F), 0xFF0000u);

  // `bgr` swaps the outer bytes (0x112233 becomes 0x332211) and reports red's mask as 0xFF0000. A
  // null translation passes the value through.
  host::Xlate bgr = host::Xlate::bgr(host::TargetKind::Rgb);
  EXPECT_EQ(XLATEOBJ_iXlate(bgr.get(), 0x112233), 0x332211u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(bgr.get(), XO_SRCBITFIELDS, 3, masks), 3u);
  EXPECT_EQ(masks[0], 0xFF0000u);
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0x42), 0x42u);
}

TEST(ClipObject, EnumeratesDisjointRectanglesInTheAskedDirection) {
  // Two overlapping rectangles become disjoint pieces covering the same union.
  host::Clip clip = host::Clip::complex({{0, 0, 10, 10}, {5, 5, 20, 12}});
  CLIPOBJ* co = clip.get();
  EXPECT_EQ(co->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(co->rclBounds.right, 20);
  EXPECT_EQ(co->rclBounds.bottom, 12);
  // With limit 0 the count is returned. The overlap forces a split, so there must be more than one
  // piece.
  ULONG n = CLIPOBJ_cEnumStart(co, TRUE, CT_RECTANGLES, CD_RIGHTUP, 0);
  ASSERT_GT(n, 1u);
  long area = 0;
  std::vector<RECTL> seen;
  // The buffer size passed to `CLIPOBJ_bEnum` caps each call at two rectangles. It returns true
  // while more remain, so the loop keeps going until a call reports the end.
  struct { ULONG c; RECTL arcl[2]; } chunk;  // two at a time
  bool more;
  do {
    more = CLIPOBJ_bEnum(co, sizeof(chunk), reinterpret_cast<ULONG*>(&chunk));
    for (ULONG i = 0; i < chunk.c; ++i) seen.push_back(chunk.arcl[i]);
  } while (more);
  ASSERT_EQ(seen.size(), n);
  for (const RECTL& r : seen) area += long(r.right - r.left) * (r.bottom - r.top);
  // The union is 10 * 10 + 15 * 7 less the 5 * 5 overlap, which is 180. The pieces sum to this
  // only if none of them overlap.
  EXPECT_EQ(area, 100 + 15 * 7 - 25);
  // `CD_RIGHTUP` enumerates bottom to top, so tops never increase.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i - 1].top, seen[i].top) << "upwards";
  EXPECT_EQ(CLIPOBJ_cEnumStart(co, TRUE, CT_RECTANGLES, CD_ANY, 1), 0xFFFFFFFFu) << "more than the limit";

  // A single rectangle arrives whole in the first call, and that call already reports that nothing
  // remains.
  host::Clip rect = host::Clip::rect({1, 2, 3, 4});
  EXPECT_EQ(CLIPOBJ_cEnumStart(rect.get(), TRUE, CT_RECTANGLES, CD_ANY, 0), 1u);
  struct { ULONG c; RECTL arcl[1]; } one;
  EXPECT_FALSE(CLIPOBJ_bEnum(rect.get(), sizeof(one), reinterpret_cast<ULONG*>(&one)));
  EXPECT_EQ(one.c, 1u);
  EXPECT_EQ(one.arcl[0].bottom, 4);
}

}  // namespace
