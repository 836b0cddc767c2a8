// Glyph bitmaps and glyph strings: the bitmap layout, the positions and shapes of rotated
// text, the background rectangle, and strings at the edges of the coordinate range.
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "glyph_pixels.h"
#include "platform/host/host.h"

namespace {

using glyph_pixels::Pixels;

constexpr double kEm = 10 * 600 / 72.0;

host::Font font_at(double angle, double em = kEm) {
  host::FontSpec spec;
  spec.family = u"Arial";
  spec.em_pixels = em;
  spec.angle_degrees = angle;
  return host::Font(spec);
}

using glyph_pixels::bits_of;
using glyph_pixels::ink_of;

TEST(TextGlyphs, BitmapsAreOneBitRowsPaddedToBytesAroundTheGlyphPosition) {
  host::Font font = font_at(0);
  ASSERT_TRUE(font);
  host::GlyphString s(font, u"Hlg ", POINTL{0, 0});
  ASSERT_EQ(s.get()->cGlyphs, 4u);
  const GLYPHBITS* h = bits_of(font.get(), s.get()->pgp[0].hg);
  ASSERT_NE(h, nullptr);
  // The string hands out the same bitmaps as the font.
  EXPECT_EQ(s.get()->pgp[0].pgdf->pgb, h);
  // 'H' stands on the baseline; hinting puts its top on a whole pixel: the cap height of
  // Liberation Sans, 1409 of 2048 units, at 83 pixels to the em is 57.1, hinted to 57.
  EXPECT_EQ(h->ptlOrigin.y + h->sizlBitmap.cy, 0);
  EXPECT_EQ(-h->ptlOrigin.y, 57);
  // Bits beyond the width in each row's last byte are clear.
  LONG stride = (h->sizlBitmap.cx + 7) / 8;
  for (LONG y = 0; y < h->sizlBitmap.cy; ++y)
    for (LONG x = h->sizlBitmap.cx; x < stride * 8; ++x) EXPECT_FALSE(h->aj[y * stride + x / 8] & (0x80 >> (x % 8)));
  // 'l' is a plain upright bar: every row alike and solid.
  const GLYPHBITS* l = bits_of(font.get(), s.get()->pgp[1].hg);
  ASSERT_NE(l, nullptr);
  Pixels bar = ink_of(l);
  EXPECT_EQ(bar.size(), size_t(l->sizlBitmap.cx) * l->sizlBitmap.cy);
  // 'g' reaches below the baseline; the space is one clear pixel.
  const GLYPHBITS* g = bits_of(font.get(), s.get()->pgp[2].hg);
  EXPECT_GT(g->ptlOrigin.y + g->sizlBitmap.cy, 0);
  const GLYPHBITS* space = bits_of(font.get(), s.get()->pgp[3].hg);
  EXPECT_EQ(space->sizlBitmap.cx, 1);
  EXPECT_TRUE(ink_of(space).empty());
}

// Rotation about the glyph position (a pixel corner) by a counter-clockwise angle on the page,
// device y down: an offset (x, y) goes to (x cos a + y sin a, -x sin a + y cos a).
std::pair<double, double> rotate(double x, double y, double a) {
  return {x * std::cos(a) + y * std::sin(a), -x * std::sin(a) + y * std::cos(a)};
}

// The upright glyph turned by `degrees`, sampled at the pixel centres of the turned glyph's
// box: each centre is turned back and looked up in the upright glyph.
Pixels turned(const Pixels& upright, const Pixels& box_of, double degrees) {
  double a = degrees * M_PI / 180;
  long x0 = 1 << 20, y0 = x0, x1 = -x0, y1 = -x0;
  for (auto [x, y] : box_of) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  Pixels out;
  for (long y = y0 - 3; y <= y1 + 3; ++y)
    for (long x = x0 - 3; x <= x1 + 3; ++x) {
      auto [ux, uy] = rotate(x + 0.5, y + 0.5, -a);
      if (upright.count({long(std::floor(ux)), long(std::floor(uy))})) out.insert({x, y});
    }
  return out;
}

double overlap(const Pixels& a, const Pixels& b) {
  size_t both = 0;
  for (auto& p : a) both += b.count(p);
  size_t either = a.size() + b.size() - both;
  return either ? double(both) / double(either) : 1.0;
}

TEST(TextGlyphs, RotatedTextKeepsPositionsAndShapesOfTheUprightText) {
  const std::u16string text = u"Fly 7R";
  const POINTL origin{1000, 900};
  host::Font upright = font_at(0);
  host::GlyphString base(upright, text, origin);
  ASSERT_NE(base.get(), nullptr);
  for (double angle : {0.0, 30.0, 90.0}) {
    SCOPED_TRACE(angle);
    host::Font font = font_at(angle);
    host::GlyphString s(font, text, origin);
    ASSERT_NE(s.get(), nullptr);
    ASSERT_EQ(s.get()->cGlyphs, text.size());
    double a = angle * M_PI / 180;
    for (size_t i = 0; i < text.size(); ++i) {
      SCOPED_TRACE(i);
      // Positions: the upright pen distance along the turned baseline, rounded.
      double pen = base.get()->pgp[i].ptl.x - origin.x;
      EXPECT_EQ(s.get()->pgp[i].ptl.x, origin.x + std::lround(pen * std::cos(a)));
      EXPECT_EQ(s.get()->pgp[i].ptl.y, origin.y + std::lround(-pen * std::sin(a)));
      if (text[i] == u' ') continue;
      // Shapes: the turned glyph is the upright one turned, up to its edge pixels.
      Pixels up = ink_of(bits_of(upright.get(), base.get()->pgp[i].hg));
      Pixels got = ink_of(bits_of(font.get(), s.get()->pgp[i].hg));
      Pixels want = turned(up, got, angle);
      double agree = overlap(got, want);
      EXPECT_GE(agree, angle == 30.0 ? 0.9 : 0.98) << "glyph " << i;
      // And not the glyph turned the other way.
      if (angle != 0.0) {
        EXPECT_LT(overlap(got, turned(up, got, -angle)), 0.6) << "glyph " << i;
      }
    }
  }
}

TEST(TextGlyphs, TheBackgroundHoldsEveryGlyphAndTheCell) {
  for (double angle : {0.0, 30.0, 90.0, 200.0}) {
    SCOPED_TRACE(angle);
    host::Font font = font_at(angle);
    host::GlyphString s(font, u"Quiz gjpq", POINTL{500, 500});
    RECTL b = s.bounds();
    ASSERT_LT(b.left, b.right);
    ASSERT_LT(b.top, b.bottom);
    for (ULONG i = 0; i < s.get()->cGlyphs; ++i) {
      const GLYPHPOS& gp = s.get()->pgp[i];
      const GLYPHBITS* gb = gp.pgdf->pgb;
      EXPECT_LE(b.left, gp.ptl.x + gb->ptlOrigin.x);
      EXPECT_LE(b.top, gp.ptl.y + gb->ptlOrigin.y);
      EXPECT_GE(b.right, gp.ptl.x + gb->ptlOrigin.x + gb->sizlBitmap.cx);
      EXPECT_GE(b.bottom, gp.ptl.y + gb->ptlOrigin.y + gb->sizlBitmap.cy);
    }
  }
  // Upright: the cell runs from the origin to the end of the last advance.
  host::Font font = font_at(0);
  host::GlyphString s(font, u"ab", POINTL{500, 500});
  host::GlyphString bb(font, u"bb", POINTL{0, 500});
  LONG advance_b = bb.get()->pgp[1].ptl.x - bb.get()->pgp[0].ptl.x;
  EXPECT_EQ(s.bounds().left, 500);
  EXPECT_GE(s.bounds().right, s.get()->pgp[1].ptl.x + advance_b);
  EXPECT_LE(s.bounds().right, s.get()->pgp[1].ptl.x + advance_b + 2);
}

TEST(TextGlyphs, EmptyStringsAndTheEdgesOfTheCoordinateRange) {
  host::Font font = font_at(0);
  host::GlyphString empty(font, u"", POINTL{7, 9});
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_EQ(empty.get()->cGlyphs, 0u);
  RECTL b = empty.bounds();
  EXPECT_TRUE(b.left == 7 && b.right == 7 && b.top == 9 && b.bottom == 9);
  ULONG count = 5;
  GLYPHPOS* gp = nullptr;
  STROBJ_vEnumStart(empty.get());
  EXPECT_FALSE(STROBJ_bEnum(empty.get(), &count, &gp));
  EXPECT_EQ(count, 0u);

  // Near the ends of the 32-bit range positions saturate instead of wrapping.
  const LONG big = std::numeric_limits<LONG>::max() - 20;
  host::GlyphString far(font, u"WWWW", POINTL{big, big});
  ASSERT_EQ(far.get()->cGlyphs, 4u);
  for (ULONG i = 1; i < 4; ++i) EXPECT_GE(far.get()->pgp[i].ptl.x, far.get()->pgp[i - 1].ptl.x);
  EXPECT_GE(far.bounds().right, far.bounds().left);

  // A lone surrogate is one glyph; a pair is one glyph.
  std::u16string odd = u"a";
  odd += char16_t(0xD800);
  odd += u"b";
  odd += u"\U0001F600";
  host::GlyphString s(font, odd, POINTL{0, 100});
  EXPECT_EQ(s.get()->cGlyphs, 4u);
}

TEST(TextGlyphs, EnumerationHandsOutTheWholeStringOnce) {
  host::Font font = font_at(0);
  host::GlyphString s(font, u"abc", POINTL{0, 100});
  STROBJ_vEnumStart(s.get());
  ULONG count = 0;
  GLYPHPOS* gp = nullptr;
  EXPECT_FALSE(STROBJ_bEnum(s.get(), &count, &gp));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(gp, s.get()->pgp);
  EXPECT_FALSE(STROBJ_bEnum(s.get(), &count, &gp));
  EXPECT_EQ(count, 0u);
  STROBJ_vEnumStart(s.get());
  STROBJ_bEnum(s.get(), &count, &gp);
  EXPECT_EQ(count, 3u);
  EXPECT_FALSE(STROBJ_bEnum(nullptr, &count, &gp));
}

}  // namespace
