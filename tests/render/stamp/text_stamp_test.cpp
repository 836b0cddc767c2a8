// The text watermark and the date line through the graphics layer: placement of the text's
// centre, font sizes by resolution, the merge modes by band format, the halftoned stamp on
// 1-bit bands, the boxed date line and the refusals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <win/winuser.h>

#include "core/dither_library.h"
#include "platform/host/host.h"
#include "render_test_support.h"
#include "transfer_test_support.h"

namespace {

using render_test::bit_at;

LOGFONTW font(LONG points, LONG escapement = 0, LONG weight = 700, const char16_t* face = u"Arial") {
  LOGFONTW f{};
  f.lfHeight = points;
  f.lfEscapement = escapement;
  f.lfOrientation = escapement;
  f.lfWeight = weight;
  for (int i = 0; face[i] != 0 && i < 31; ++i) f.lfFaceName[i] = WCHAR(face[i]);
  return f;
}

void fill(const host::Bitmap& b, uint8_t value) {
  const SURFOBJ* so = b.surface();
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y) std::memset(b.row(y), value, size_t(std::abs(so->lDelta)));
}

struct Box {
  LONG left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  double cx = 0, cy = 0;  // the ink's centre of mass
  long count = 0;
};

// The pixels of an 8-bit band that differ from `paper`.
Box ink_of(const host::Bitmap& b, uint8_t paper) {
  Box box;
  const SIZEL s = b.surface()->sizlBitmap;
  for (LONG y = 0; y < s.cy; ++y)
    for (LONG x = 0; x < s.cx; ++x)
      if (b.row(y)[x] != paper) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
        box.cx += x + 0.5, box.cy += y + 0.5, ++box.count;
      }
  if (box.count) box.cx /= double(box.count), box.cy /= double(box.count);
  return box;
}

class TextStamp : public transfer_test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    ctx_.info.resolution = 300;
  }
  BOOL watermark(const host::Bitmap& band, BYTE merge, ULONG colour, const LOGFONTW& f, POINTL at,
                 LONG page_w, LONG page_h, const char16_t* text = u"HHHH", BYTE outline = 0,
                 const host::Bitmap* output = nullptr) {
    return KoRipDrawDIBWaterMarkTxt(&ctx_, band.handle(), output ? output->handle() : nullptr, page_w, page_h,
                                    outline, merge, reinterpret_cast<LPCWSTR>(text), &f, at, colour);
  }
};

// The text's extent box is centred on the position, turned with the text: the centre of its
// ink lands within a pixel or two of the position at 0, 45 and 90 degrees, on a band anywhere on
// the page.
TEST_F(TextStamp, WatermarkIsCentredOnItsPosition) {
  for (const LONG escapement : {0, 450, 900}) {
    for (const POINTL origin : {POINTL{0, 0}, POINTL{0, 1000}}) {
      SCOPED_TRACE(testing::Message() << "escapement " << escapement << " band at " << origin.y);
      ctx_.info.bandOrigin = origin;
      ctx_.info.pageOffset = POINTL{10, 20};
      host::Bitmap band(800, 800, BMF_8BPP);
      fill(band, 255);
      const POINTL at{410 + 10, origin.y + 390 + 20};
      ASSERT_EQ(watermark(band, StampOverlay, 0, font(36, escapement), at, 2000, 3000), 1);
      const Box ink = ink_of(band, 255);
      ASSERT_GT(ink.count, 1000);
      // Capitals whose middle is the middle of the face's cell (ascent 0.905, descent 0.212,
      // cap height 0.688 of the em): the ink's centre is the text's centre, on both axes.
      EXPECT_NEAR(ink.cx, 410, 2.0);
      EXPECT_NEAR(ink.cy, 390, 2.0);
      EXPECT_NEAR((ink.left + ink.right) / 2.0, 410, 2.0);
      EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 390, 2.0);
    }
  }
}

// Text in the cell: the ink's centre across the text is within the cell height of the position,
// and the font's height follows the resolution (36 points: 150 pixels at 300 dpi, 300 at 600).
TEST_F(TextStamp, FontHeightFollowsTheResolution) {
  LONG heights[2] = {0, 0};
  int i = 0;
  for (const SHORT dpi : {300, 600}) {
    ctx_.info.resolution = dpi;
    host::Bitmap band(1200, 600, BMF_8BPP);
    fill(band, 255);
    ASSERT_EQ(watermark(band, StampOverlay, 0, font(36), POINTL{600, 300}, 1200, 600, u"H"), 1);
    const Box ink = ink_of(band, 255);
    heights[i++] = ink.bottom - ink.top;
    // The cap height of the face (Arial's metric twin, bold) is 1409 of its 2048 units a em.
    EXPECT_NEAR(ink.bottom - ink.top, 1409.0 / 2048 * 36 * dpi / 72, 2.0) << dpi;
    EXPECT_NEAR(ink.cy, 300, 36.0 * dpi / 72 / 4) << dpi;
  }
  EXPECT_NEAR(heights[1], 2 * heights[0], 2);
}

// Merge modes on 8 and 24-bit bands, checked where the text lies and where it does not.
TEST_F(TextStamp, BlendUnderlayAndOverlayOnByteBands) {
  const LOGFONTW f = font(40);
  const POINTL at{150, 60};
  // A reference rendering in overlay black tells where the ink is.
  host::Bitmap shape(300, 120, BMF_8BPP);
  fill(shape, 255);
  ASSERT_EQ(watermark(shape, StampOverlay, 0, f, at, 300, 120), 1);
  ASSERT_GT(ink_of(shape, 255).count, 500);

  // Blend on 8 bits with colour 255: 0 becomes 129, 255 stays.
  host::Bitmap grey(300, 120, BMF_8BPP);
  for (LONG y = 0; y < 120; ++y)
    for (LONG x = 0; x < 300; ++x) grey.row(y)[x] = x < 150 ? 0 : 255;
  ASSERT_EQ(watermark(grey, StampBlend, 255, f, at, 300, 120), 1);
  for (LONG y = 0; y < 120; ++y)
    for (LONG x = 0; x < 300; ++x) {
      const bool ink = shape.row(y)[x] == 0;
      const uint8_t want = x < 150 ? (ink ? 129 : 0) : 255;
      ASSERT_EQ(grey.row(y)[x], want) << x << "," << y;
    }

  // Underlay on one 24-bit surface: only pure white pixels under the text take the colour.
  host::Bitmap rgb(300, 120, BMF_24BPP);
  fill(rgb, 255);
  for (LONG y = 0; y < 120; ++y)
    for (LONG x = 200; x < 300; ++x) rgb.row(y)[3 * x] = 10;  // printed content on the right
  ASSERT_EQ(watermark(rgb, StampUnderlay, 0x00336699, f, at, 300, 120), 1);
  for (LONG y = 0; y < 120; ++y)
    for (LONG x = 0; x < 300; ++x) {
      const bool ink = shape.row(y)[x] == 0;
      const uint8_t* px = rgb.row(y) + 3 * x;
      if (x >= 200) {
        ASSERT_TRUE(px[0] == 10 && px[1] == 255 && px[2] == 255) << x << "," << y;
      } else if (ink) {
        ASSERT_TRUE(px[0] == 0x99 && px[1] == 0x66 && px[2] == 0x33) << x << "," << y;
      } else {
        ASSERT_TRUE(px[0] == 255 && px[1] == 255 && px[2] == 255) << x << "," << y;
      }
    }

  // A blend with a separate output surface is an overlay: the colour itself.
  host::Bitmap band(300, 120, BMF_8BPP), out(300, 120, BMF_8BPP);
  fill(band, 255);
  fill(out, 40);
  ASSERT_EQ(watermark(band, StampBlend, 200, f, at, 300, 120, u"HHHH", 0, &out), 1);
  for (LONG y = 0; y < 120; ++y)
    for (LONG x = 0; x < 300; ++x) ASSERT_EQ(out.row(y)[x], shape.row(y)[x] == 0 ? 200 : 40) << x << "," << y;
  EXPECT_EQ(ink_of(band, 255).count, 0);
}

// On a 1-bit band in overlay mode the text area is cleared to white first; then only pixels whose
// threshold exceeds the grey level turn black. Blend and underlay halftone without the white.
TEST_F(TextStamp, OneBitBandsAreHalftonedFromThePageOrigin) {
  const LOGFONTW f = font(40);
  host::Bitmap shape(300, 120, BMF_8BPP);
  fill(shape, 255);
  ctx_.info.bandOrigin = POINTL{0, 37};
  const POINTL at{150, 60 + 37};
  ASSERT_EQ(watermark(shape, StampOverlay, 0, f, at, 300, 500), 1);
  for (const BYTE merge : {BYTE(StampOverlay), BYTE(StampBlend)}) {
    host::Bitmap band(300, 120, BMF_1BPP);
    fill(band, 0);  // all black
    ASSERT_EQ(watermark(band, merge, 128, f, at, 300, 500), 1);
    for (LONG y = 0; y < 120; ++y)
      for (LONG x = 0; x < 300; ++x) {
        const bool ink = shape.row(y)[x] == 0;
        const bool dot = table_[size_t((y + 37) % 16) * 16 + size_t(x % 16)] > 128;
        // Bit 1 is white: overlay whitens the text and puts back the dots; a blend leaves black.
        const bool white = merge == StampOverlay && ink && !dot;
        ASSERT_EQ(bit_at(band, x, y), white) << int(merge) << " " << x << "," << y;
      }
  }
  // Without the dither module the halftoned stamp is not drawn: 0, with only the knock-out.
  unbind_dither_library();
  host::Bitmap band(300, 120, BMF_1BPP);
  fill(band, 0);
  EXPECT_EQ(watermark(band, StampOverlay, 128, f, at, 300, 500), 0);
  for (LONG y = 0; y < 120; ++y)
    for (LONG x = 0; x < 300; ++x) ASSERT_EQ(bit_at(band, x, y), shape.row(y)[x] == 0);
}

TEST_F(TextStamp, RefusalsAndEmptyText) {
  const LOGFONTW f = font(20);
  host::Bitmap band(200, 50, BMF_8BPP), taller(200, 60, BMF_8BPP);
  fill(band, 255);
  fill(taller, 255);
  // A band below the page, and an output whose extent differs from the band's: nothing drawn.
  ctx_.info.bandOrigin = POINTL{0, 301};
  EXPECT_EQ(watermark(band, StampOverlay, 0, f, POINTL{100, 320}, 200, 300), 0);
  ctx_.info.bandOrigin = POINTL{0, 0};
  EXPECT_EQ(watermark(band, StampOverlay, 0, f, POINTL{100, 25}, 200, 300, u"HH", 0, &taller), 0);
  EXPECT_EQ(ink_of(band, 255).count, 0);
  EXPECT_EQ(ink_of(taller, 255).count, 0);
  // Empty text, and text wholly off the band: 1 with nothing drawn.
  EXPECT_EQ(watermark(band, StampOverlay, 0, f, POINTL{100, 25}, 200, 300, u""), 1);
  EXPECT_EQ(watermark(band, StampOverlay, 0, f, POINTL{100, 250}, 200, 300), 1);
  EXPECT_EQ(ink_of(band, 255).count, 0);
  // A negative escapement is a clockwise turn, the same as its positive equivalent.
  host::Bitmap a(300, 300, BMF_8BPP), b(300, 300, BMF_8BPP);
  fill(a, 255);
  fill(b, 255);
  ASSERT_EQ(watermark(a, StampOverlay, 0, font(20, -900), POINTL{150, 150}, 300, 300), 1);
  ASSERT_EQ(watermark(b, StampOverlay, 0, font(20, 2700), POINTL{150, 150}, 300, 300), 1);
  const Box ia = ink_of(a, 255), ib = ink_of(b, 255);
  EXPECT_GT(ia.count, 100);
  EXPECT_NEAR(ia.cx, ib.cx, 1.0);
  EXPECT_NEAR(ia.cy, ib.cy, 1.0);
}

// A font the graphics layer cannot make (an em past its 8192 pixels) neither measures nor draws:
// the stamp is a failure with nothing drawn, filled or outlined. Just below that size the stamp
// is drawn (here the middle of an H's crossbar, which an outline leaves white).
TEST_F(TextStamp, FontPastTheLayersLimitIsAFailure) {
  // At 300 dots per inch 1960 points are an em of 8166 pixels, 2000 points one of 8333.
  const struct { const char* name; LONG points; BOOL want; } cases[] = {
      {"8166-pixel em", 1960, 1}, {"8333-pixel em", 2000, 0}};
  for (const auto& c : cases)
    for (const BYTE outline : {BYTE(0), BYTE(1)}) {
      SCOPED_TRACE(testing::Message() << c.name << (outline ? ", outlined" : ", filled"));
      host::Bitmap band(400, 400, BMF_8BPP);
      fill(band, 255);
      EXPECT_EQ(watermark(band, StampOverlay, 0, font(c.points), POINTL{200, 200}, 400, 400, u"H", outline),
                c.want);
      const long ink = ink_of(band, 255).count;
      if (!c.want || outline) {
        EXPECT_EQ(ink, 0);
      } else {
        EXPECT_GT(ink, 1000);
      }
    }
}

// The outline is a stroke of the glyphs' path: its pen is (3 * resolution + 299) / 300 pixels
// wide, so at 600 dpi it is thicker than at 300 dpi, and it leaves the glyphs' insides white.
TEST_F(TextStamp, OutlineStrokesTheGlyphs) {
  const LOGFONTW f = font(60);
  host::Bitmap filled(600, 200, BMF_8BPP), outlined(600, 200, BMF_8BPP);
  fill(filled, 255);
  fill(outlined, 255);
  ASSERT_EQ(watermark(filled, StampOverlay, 0, f, POINTL{300, 100}, 600, 200, u"O"), 1);
  ASSERT_EQ(watermark(outlined, StampOverlay, 0, f, POINTL{300, 100}, 600, 200, u"O", 1), 1);
  const Box fi = ink_of(filled, 255), ou = ink_of(outlined, 255);
  EXPECT_LT(ou.count, fi.count);
  EXPECT_NEAR(ou.left, fi.left, 3);
  EXPECT_NEAR(ou.right, fi.right, 3);
  // The stroke covers the filled shape's edge.
  for (LONG y = 0; y < 200; ++y) {
    LONG first = -1;
    for (LONG x = 0; x < 600 && first < 0; ++x)
      if (filled.row(y)[x] == 0) first = x;
    if (first >= 0) {
      ASSERT_EQ(outlined.row(y)[first], 0) << y;
    }
  }
}

class DateLine : public TextStamp {
 protected:
  BOOL date(const host::Bitmap& band, const char16_t* text, BYTE boxed, RECT r, USHORT format, ULONG text_colour,
            ULONG box_colour, LONG points = 9) {
    const LOGFONTW f = font(points, 450, 400);
    return KoRipDrawDIBDateTimeTxt(&ctx_, band.handle(), reinterpret_cast<LPCWSTR>(text), boxed, &f, &r, format,
                                   text_colour, box_colour);
  }
};

// Text and box colours: grey levels on 8-bit bands (pure red is 76), the colour itself on 24-bit
// bands; the box covers the text's background cells around the glyphs.
TEST_F(DateLine, TextAndBoxColours) {
  host::Bitmap grey(400, 60, BMF_8BPP);
  fill(grey, 255);
  ASSERT_EQ(date(grey, u"2026-12-16 21:30", 1, RECT{10, 5, 390, 55}, DT_CENTER, 0x0000FF, 0x00FF00), 1);
  const uint8_t box_level = 59 * 255 / 100;  // pure green: 150
  long text = 0, box = 0, other = 0;
  for (LONG y = 0; y < 60; ++y)
    for (LONG x = 0; x < 400; ++x) {
      const uint8_t v = grey.row(y)[x];
      text += v == 76, box += v == box_level, other += v != 76 && v != box_level && v != 255;
    }
  EXPECT_GT(text, 200);
  EXPECT_GT(box, text);
  EXPECT_EQ(other, 0);
  // The box is one rectangle of cells: every non-paper pixel lies within the box's bounds, and
  // the box reaches past the glyphs on every side it has.
  Box all = ink_of(grey, 255);
  EXPECT_GE(all.left, 10);
  EXPECT_LE(all.right, 390);
  // Horizontal text although the font asks for 45 degrees: the ink is wider than tall.
  EXPECT_GT(all.right - all.left, 4 * (all.bottom - all.top));

  host::Bitmap rgb(400, 60, BMF_24BPP);
  fill(rgb, 255);
  ASSERT_EQ(date(rgb, u"2026-12-16 21:30", 0, RECT{10, 5, 390, 55}, DT_LEFT, 0x0000FF, 0), 1);
  long red = 0, wrong = 0;
  for (LONG y = 0; y < 60; ++y)
    for (LONG x = 0; x < 400; ++x) {
      const uint8_t* px = rgb.row(y) + 3 * x;
      if (px[0] == 255 && px[1] == 0 && px[2] == 0) ++red;
      else if (!(px[0] == 255 && px[1] == 255 && px[2] == 255)) ++wrong;
    }
  EXPECT_GT(red, 200);
  EXPECT_EQ(wrong, 0);
}

// At 600 dpi a 9-point font is a 75-pixel cell: the line's ink fits in it.
TEST_F(DateLine, CellHeightFollowsTheResolution) {
  ctx_.info.resolution = 600;
  host::Bitmap band(1600, 200, BMF_8BPP);
  fill(band, 255);
  ASSERT_EQ(date(band, u"Hg", 1, RECT{0, 0, 1600, 200}, DT_LEFT, 0, 0x808080), 1);
  const Box ink = ink_of(band, 255);  // the box: the text's cells
  EXPECT_EQ(ink.bottom - ink.top, 75);
}

// On a 1-bit band the text is halftoned by its level and the boxed cells by theirs: white text
// leaves white knock-outs in a black box (black wherever a threshold exceeds 0).
TEST_F(DateLine, OneBitBoxAndKnockOut) {
  host::Bitmap band(400, 60, BMF_1BPP);
  fill(band, 0xFF);  // white paper
  host::Bitmap shape(400, 60, BMF_8BPP);
  fill(shape, 255);
  ASSERT_EQ(date(shape, u"12:30 Wednesday", 1, RECT{10, 5, 390, 55}, DT_LEFT, 0, 0x808080), 1);
  ASSERT_EQ(date(band, u"12:30 Wednesday", 1, RECT{10, 5, 390, 55}, DT_LEFT, 0xFFFFFF, 0), 1);
  long knocked = 0;
  for (LONG y = 0; y < 60; ++y)
    for (LONG x = 0; x < 400; ++x) {
      const uint8_t v = shape.row(y)[x];
      const bool white = bit_at(band, x, y);
      if (v == 0) {
        ASSERT_TRUE(white) << "glyph " << x << "," << y;  // white text
        ++knocked;
      } else if (v == 128) {
        ASSERT_EQ(white, table_[size_t(y % 16) * 16 + size_t(x % 16)] == 0) << "box " << x << "," << y;
      } else {
        ASSERT_TRUE(white) << "paper " << x << "," << y;
      }
    }
  EXPECT_GT(knocked, 100);
}

}  // namespace
