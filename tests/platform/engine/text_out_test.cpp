// EngTextOut against a per-pixel model: the glyph coverage (read through FONTOBJ_cGetGlyphs),
// the extra rectangles and the opaque rectangle, each pixel combined by the mix's raster
// operation and kept inside the clip; bands of several heights giving the same page; and bad
// input left clean.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "platform/testing/faults.h"
#include "reference_model.h"

namespace {

// 83.33 pixels to the em: 10 points at 600 dots per inch.
constexpr double kEm = 10 * 600 / 72.0;

host::Font font_at(double angle, double em = kEm) {
  host::FontSpec spec;
  spec.family = u"Arial";
  spec.em_pixels = em;
  spec.angle_degrees = angle;
  return host::Font(spec);
}

// Any format not listed counts as 32 bits.
int bpp_of(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    default: return 32;
  }
}


// The binary raster operation of a mix's low byte as a truth table over pattern and target.
uint8_t rop3_of_mix(MIX mix) {
  // Only the mix's low four bits select the entry, so 0x0D0D and 0x000D give the same byte.
  static const uint8_t table[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                    0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};
  return table[mix & 0x0F];
}

// Builds the result bit by bit: pattern bit p and target bit d pick bit 4p + d of rop, so p = 1, d
// = 0 reads bit 4; with the source bit always 0, only bits 0, 1, 4 and 5 of rop are read.
uint32_t apply_rop3(uint8_t rop, uint32_t p, uint32_t d, int bpp) {
  uint32_t out = 0;
  for (int b = 0; b < bpp; ++b) {
    unsigned i = ((p >> b) & 1) << 2 | ((d >> b) & 1);  // no source: its bit is 0
    out |= uint32_t((rop >> i) & 1) << b;
  }
  return out;
}

// One EngTextOut call: the font's angle, the string and its origin in page coordinates.
struct Text {
  double angle = 0;
  std::u16string text;
  POINTL origin{};
};

// A page: every rectangle is in page coordinates; fore and back are raw pixel values of the target
// format, not colours.
struct Scene {
  std::vector<Text> texts;
  std::optional<RECTL> opaque;
  std::vector<RECTL> extras;
  BYTE clip = DC_TRIVIAL;
  std::vector<RECTL> clip_rects;
  MIX mix = 0x0D0D;
  uint32_t fore = 0, back = 0;  // pixel values
};

// Draws the scene onto a surface whose page top is `top` (a band of the page).
bool draw(SURFOBJ* so, const Scene& sc, LONG top = 0) {
  // Moves a page rectangle into the band by subtracting the band's top from its y values.
  auto shift = [top](RECTL r) { return RECTL{r.left, r.top - top, r.right, r.bottom - top}; };
  std::vector<RECTL> clip_rects;
  for (const RECTL& r : sc.clip_rects) clip_rects.push_back(shift(r));
  // DC_RECT takes the first rectangle; at() throws if there is none.
  host::Clip clip = sc.clip == DC_TRIVIAL ? host::Clip::trivial()
                    : sc.clip == DC_RECT  ? host::Clip::rect(clip_rects.at(0))
                                          : host::Clip::complex(clip_rects);
  host::Brush fore = host::Brush::solid(sc.fore), back = host::Brush::solid(sc.back);
  bool ok = true;
  for (size_t i = 0; i < sc.texts.size(); ++i) {
    const Text& t = sc.texts[i];
    host::Font font = font_at(t.angle);
    host::GlyphString s(font, t.text, POINTL{t.origin.x, t.origin.y - top});
    std::vector<RECTL> extras;
    // Only the first call gets the extra rectangles, followed by an all-zero rectangle, the same
    // shape of list the other tests pass.
    if (i == 0) {
      for (const RECTL& r : sc.extras) extras.push_back(shift(r));
      extras.push_back(RECTL{0, 0, 0, 0});
    }
    std::optional<RECTL> opaque;
    if (i == 0 && sc.opaque) opaque = shift(*sc.opaque);
    // The brush origin moves with the band, as the text does.
    POINTL org{0, -top};
    // ok stays true only if every call succeeds.
    ok &= EngTextOut(so, s.get(), font.get(), clip.get(), i == 0 ? extras.data() : nullptr,
                     opaque ? &*opaque : nullptr, fore.get(), back.get(), &org, sc.mix) != FALSE;
  }
  return ok;
}

// Half-open: the right and bottom edges are outside.
bool inside(const RECTL& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The model: the same scene, pixel by pixel.
model::Image expected(const model::Image& before, const Scene& sc) {
  model::Image img = before;
  // Follows the clip kind: everything, the first rectangle, or any of the rectangles.
  auto visible = [&](LONG x, LONG y) {
    if (sc.clip == DC_TRIVIAL) return true;
    if (sc.clip == DC_RECT) return inside(sc.clip_rects[0], x, y);
    return std::any_of(sc.clip_rects.begin(), sc.clip_rects.end(), [&](const RECTL& r) { return inside(r, x, y); });
  };
  // The opaque rectangle is filled first with back as it stands, not through the raster operation.
  if (sc.opaque)
    for (LONG y = 0; y < img.height; ++y)
      for (LONG x = 0; x < img.width; ++x)
        if (inside(*sc.opaque, x, y) && visible(x, y)) img.at(x, y) = sc.back;
  // Each text is one call: its glyphs (and, with the first, the extra rectangles) are one
  // coverage, combined with the target once per call.
  uint8_t rop = rop3_of_mix(sc.mix);
  for (size_t k = 0; k < sc.texts.size(); ++k) {
    const Text& t = sc.texts[k];
    // One coverage per call: pixels hit by overlapping glyphs or extras are combined once, so an
    // operation that inverts is not undone by a second hit.
    std::vector<uint8_t> covered(size_t(img.width) * img.height, 0);
    auto cover = [&](int64_t x, int64_t y) {
      // Pixels off the surface are dropped; 64-bit coordinates keep far positions from wrapping.
      if (x >= 0 && y >= 0 && x < img.width && y < img.height) covered[size_t(y) * img.width + x] = 1;
    };
    host::Font font = font_at(t.angle);
    // Built at the unshifted origin, since the model works on the whole page.
    host::GlyphString s(font, t.text, t.origin);
    for (ULONG i = 0; i < s.get()->cGlyphs; ++i) {
      HGLYPH hg = s.get()->pgp[i].hg;
      PVOID data = nullptr;
      // A glyph whose bits cannot be had adds no coverage.
      if (FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &hg, &data) != 1) continue;
      const GLYPHBITS* gb = static_cast<GLYPHDEF*>(data)->pgb;
      // Rows are padded to whole bytes with the high bit first: cx = 10 gives stride 2.
      LONG stride = (gb->sizlBitmap.cx + 7) / 8;
      for (LONG y = 0; y < gb->sizlBitmap.cy; ++y)
        for (LONG x = 0; x < gb->sizlBitmap.cx; ++x)
          if (gb->aj[y * stride + x / 8] & (0x80 >> (x % 8)))
            cover(int64_t(s.get()->pgp[i].ptl.x) + gb->ptlOrigin.x + x, int64_t(s.get()->pgp[i].ptl.y) + gb->ptlOrigin.y + y);
    }
    if (k == 0)
      for (const RECTL& r : sc.extras)
        for (LONG y = r.top; y < r.bottom; ++y)
          for (LONG x = r.left; x < r.right; ++x) cover(x, y);
    for (LONG y = 0; y < img.height; ++y)
      for (LONG x = 0; x < img.width; ++x)
        if (covered[size_t(y) * img.width + x] && visible(x, y)) img.at(x, y) = apply_rop3(rop, sc.fore, img.at(x, y), img.bpp);
  }
  return img;
}

void randomise(SURFOBJ* so, uint32_t seed) {
  std::mt19937 rng(seed);
  auto* p = static_cast<uint8_t*>(so->pvBits);
  // The same seed gives the same bytes, so a printed seed replays a failure.
  for (ULONG i = 0; i < so->cjBits; ++i) p[i] = uint8_t(rng());
}

// Where two pictures first differ, or empty.
std::string first_difference(const model::Image& a, const model::Image& b) {
  for (LONG y = 0; y < a.height; ++y)
    for (LONG x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(a.at(x, y)) +
               " instead of " + std::to_string(b.at(x, y));
  return {};
}

// Bytes of each row past its last pixel (the stride below leaves 8 of them).
std::vector<uint8_t> padding_of(const SURFOBJ* so) {
  std::vector<uint8_t> out;
  const auto* base = static_cast<const uint8_t*>(so->pvScan0);
  // Bytes in use per row; the rest up to lDelta is padding: 333 pixels at 4 bpp use 167 bytes,
  // leaving the 8 spare bytes the tests add.
  size_t used = (size_t(so->sizlBitmap.cx) * bpp_of(so->iBitmapFormat) + 7) / 8;
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
    out.insert(out.end(), base + int64_t(y) * so->lDelta + used, base + int64_t(y) * so->lDelta + so->lDelta);
  return out;
}

struct Case {
  const char* name;
  ULONG format;
  Scene scene;
};

TEST(TextOut, MatchesThePerPixelModel) {
  // An odd width, so rows at 1 and 4 bpp end partway through a byte.
  const LONG W = 333, H = 180;
  const Case cases[] = {
      {"copy_trivial_24", BMF_24BPP, {{{0, u"Hello, world", {10, 90}}}, {}, {}, DC_TRIVIAL, {}, 0x0D0D, 0x123456, 0}},
      {"xor_rect_clip_underline_8",
       BMF_8BPP,
       {{{0, u"Xor gate", {13, 100}}}, {}, {{13, 108, 290, 113}}, DC_RECT, {{40, 30, 200, 111}}, 0x0707, 0xC3, 0}},
      {"not_complex_clip_opaque_1",
       BMF_1BPP,
       {{{0, u"Jagged edges", {-21, 120}}},
        RECTL{5, 40, 250, 140},
        {},
        DC_COMPLEX,
        {{0, 0, 90, 180}, {120, 60, 333, 100}, {200, 110, 333, 180}},
        0x0606,
        1,
        0}},
      {"merge_pen_opaque_32",
       BMF_32BPP,
       {{{0, u"Merge", {3, 70}}}, RECTL{0, 0, 120, 90}, {{0, 80, 333, 82}}, DC_TRIVIAL, {}, 0x0F0F, 0x00FF00F0, 0x1010}},
      {"white_16", BMF_16BPP, {{{0, u"White", {30, 150}}}, {}, {}, DC_TRIVIAL, {}, 0x1010, 0x1234, 0}},
      {"mask_pen_rotated_30_4",
       BMF_4BPP,
       {{{30, u"Tilted text", {20, 170}}}, {}, {}, DC_RECT, {{0, 0, 300, 175}}, 0x0909, 0x9, 0}},
      {"rotated_90_overlapping_24",
       BMF_24BPP,
       {{{90, u"Upward", {300, 175}}, {0, u"Across", {150, 60}}}, RECTL{280, 0, 333, 180}, {{290, 0, 296, 180}},
        DC_TRIVIAL, {}, 0x0707, 0xFFFFFF, 0x804020}},
      {"outside_left_and_top_1", BMF_1BPP, {{{0, u"Edges", {-30, 20}}}, {}, {{-50, -5, 20, 3}}, DC_TRIVIAL, {}, 0x0D0D, 1, 0}},
  };
  // Stepped once per case so each surface starts from different bytes; the failure message prints
  // it.
  uint32_t seed = 20261216;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The exact row size plus 8 bytes: 333 pixels at 1 bpp gives 42 + 8 = 50.
    LONG stride = LONG((int64_t(W) * bpp_of(c.format) + 7) / 8 + 8);
    host::Bitmap bmp(W, H, c.format, true, stride);
    ASSERT_TRUE(bmp);
    // Random pixels, so the combination with the target is tested on varied values.
    randomise(bmp.surface(), ++seed);
    model::Image before = model::read_surface(bmp.surface());
    // Saved before drawing, to prove that drawing left the padding alone.
    std::vector<uint8_t> padding = padding_of(bmp.surface());
    ASSERT_TRUE(draw(bmp.surface(), c.scene));
    model::Image want = expected(before, c.scene);
    model::Image got = model::read_surface(bmp.surface());
    EXPECT_EQ(first_difference(got, want), "") << "seed " << seed;
    // The surface must change, so the model comparison is not between two untouched pictures.
    EXPECT_NE(first_difference(got, before), "") << "nothing drawn";
    EXPECT_EQ(padding_of(bmp.surface()), padding) << "wrote past the end of a row";
  }
}

TEST(TextOut, BandsOfAnyHeightGiveTheSamePage) {
  const LONG W = 640, H = 520;
  Scene sc;
  sc.texts = {{0, u"Bands of any height, the same page.", {12, 70}},
              {30, u"Thirty degrees across the seams", {20, 500}},
              {90, u"Straight up the side", {620, 500}},
              {0, u"gjpqy below the baseline", {40, 130}}};
  sc.opaque = RECTL{8, 10, 600, 85};
  sc.extras = {{12, 75, 560, 79}, {0, 255, 640, 258}};
  sc.clip = DC_COMPLEX;
  sc.clip_rects = {{0, 0, 640, 300}, {0, 300, 400, 520}, {450, 320, 640, 520}};
  sc.mix = 0x0707;
  sc.fore = 0xFF;
  sc.back = 0x40;
  // fore and back are rewritten for 1 bpp after the 8 bpp run, so the 8 bpp values are not
  // affected.
  for (ULONG format : {ULONG(BMF_8BPP), ULONG(BMF_1BPP)}) {
    SCOPED_TRACE(format);
    if (format == BMF_1BPP) sc.fore = 1, sc.back = 0;
    std::vector<model::Image> pages;
    // The whole height in one band is the reference, kept last; 100 leaves a final band of 20
    // rows.
    for (LONG band : {64, 100, 128, H}) {
      SCOPED_TRACE(band);
      model::Image page;
      for (LONG top = 0; top < H; top += band) {
        // The last band is cut to what remains: top 500 with bands of 100 gives 20 rows.
        LONG h = std::min(band, H - top);
        host::Bitmap bmp(W, h, format);
        ASSERT_TRUE(bmp);
        // Every band starts from the same bytes, so pages from different band sets can be
        // compared.
        std::memset(bmp.surface()->pvBits, 0x11, bmp.surface()->cjBits);
        ASSERT_TRUE(draw(bmp.surface(), sc, top));
        model::Image part = model::read_surface(bmp.surface());
        // The page is made on the first band, at the depth read back from it.
        if (top == 0) page = model::Image{W, H, part.bpp, std::vector<uint32_t>(size_t(W) * H)};
        std::copy(part.px.begin(), part.px.end(), page.px.begin() + size_t(top) * W);
      }
      pages.push_back(page);
    }
    size_t marked = 0;
    // Counts pixels unlike the first, so a blank page fails: more than 5000 must be marked.
    for (uint32_t v : pages.back().px) marked += v != pages.back().px[0];
    EXPECT_GT(marked, 5000u);
    // Every band set must give the single-band page.
    for (size_t i = 0; i + 1 < pages.size(); ++i) EXPECT_EQ(first_difference(pages[i], pages.back()), "") << "band set " << i;
  }
}

TEST(TextOut, BadInputIsRefusedOrDrawnCleanly) {
  const LONG W = 200, H = 100;
  host::Bitmap bmp(W, H, BMF_8BPP);
  ASSERT_TRUE(bmp);
  SURFOBJ* so = bmp.surface();
  std::memset(so->pvBits, 0x33, so->cjBits);
  model::Image blank = model::read_surface(so);
  host::Font font = font_at(0);
  host::GlyphString s(font, u"Text", POINTL{10, 60});
  host::Brush fore = host::Brush::solid(0xEE), back = host::Brush::solid(0x01);
  POINTL org{0, 0};
  RECTL opaque{0, 0, 50, 50};
  auto unchanged = [&] { return first_difference(model::read_surface(so), blank) == ""; };

  // A null surface, string or font, a null back brush with an opaque rectangle, or a null fore
  // brush are each refused.
  EXPECT_FALSE(EngTextOut(nullptr, s.get(), font.get(), nullptr, nullptr, nullptr, fore.get(), back.get(), &org, 0x0D0D));
  EXPECT_FALSE(EngTextOut(so, nullptr, font.get(), nullptr, nullptr, &opaque, fore.get(), back.get(), &org, 0x0D0D));
  EXPECT_FALSE(EngTextOut(so, s.get(), nullptr, nullptr, nullptr, &opaque, fore.get(), back.get(), &org, 0x0D0D));
  EXPECT_FALSE(EngTextOut(so, s.get(), font.get(), nullptr, nullptr, &opaque, fore.get(), nullptr, &org, 0x0D0D));
  EXPECT_FALSE(EngTextOut(so, s.get(), font.get(), nullptr, nullptr, nullptr, nullptr, back.get(), &org, 0x0D0D));
  // A copy of the engine's own font object at another address is refused, so the check goes by the
  // object, not by its contents.
  FONTOBJ foreign = *font.get();
  EXPECT_FALSE(EngTextOut(so, s.get(), &foreign, nullptr, nullptr, &opaque, fore.get(), back.get(), &org, 0x0D0D));
  host::FontSpec device_spec;
  device_spec.em_pixels = kEm;
  device_spec.device = true;
  host::Font device(device_spec);
  host::GlyphString ds(device, u"Text", POINTL{10, 60});
  // A device font is refused here.
  EXPECT_FALSE(EngTextOut(so, ds.get(), device.get(), nullptr, nullptr, &opaque, fore.get(), back.get(), &org, 0x0D0D));
  {
    // With the fault scope for EngTextOut in force, an otherwise valid call fails.
    platform::testing::FaultScope fault("EngTextOut", 1);
    EXPECT_FALSE(EngTextOut(so, s.get(), font.get(), nullptr, nullptr, &opaque, fore.get(), back.get(), &org, 0x0D0D));
  }
  // None of the refused calls may have written a pixel.
  EXPECT_TRUE(unchanged());

  // Far outside the surface, or at the ends of the coordinate range: nothing to draw.
  const LONG big = std::numeric_limits<LONG>::max() - 10, small = std::numeric_limits<LONG>::min() + 10;
  for (POINTL at : {POINTL{-100000, -100000}, POINTL{big, big}, POINTL{small, 50}, POINTL{50, big}}) {
    host::GlyphString far(font, u"Far away WWW", at);
    RECTL extras[] = {{small, small, small + 5, small + 5}, {0, 0, 0, 0}};
    // Positions near the ends of the range must succeed with nothing drawn, without coordinates
    // wrapping round onto the surface.
    EXPECT_TRUE(EngTextOut(so, far.get(), font.get(), nullptr, extras, nullptr, fore.get(), back.get(), &org, 0x0D0D));
  }
  // An empty string, an inverted extra rectangle: nothing drawn either.
  host::GlyphString empty(font, u"", POINTL{10, 60});
  // left greater than right and top greater than bottom.
  RECTL inverted[] = {{50, 50, 10, 10}, {0, 0, 0, 0}};
  EXPECT_TRUE(EngTextOut(so, empty.get(), font.get(), nullptr, inverted, nullptr, fore.get(), back.get(), &org, 0x0D0D));
  EXPECT_TRUE(unchanged());

  // An opaque rectangle over the whole coordinate range fills just the surface.
  RECTL everything{std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(),
                   std::numeric_limits<LONG>::max()};
  // Even with an empty string, the opaque rectangle is cut to the surface and fills it all with
  // back.
  EXPECT_TRUE(EngTextOut(so, empty.get(), font.get(), nullptr, nullptr, &everything, fore.get(), back.get(), &org, 0x0D0D));
  model::Image filled = model::read_surface(so);
  EXPECT_TRUE(std::all_of(filled.px.begin(), filled.px.end(), [](uint32_t v) { return v == 0x01; }));

  // The largest font: its glyphs are bigger than the surface and are cut to it.
  host::Font huge = font_at(0, engine::kMaxEmPixels);
  ASSERT_TRUE(huge);
  // Placed well outside the surface, yet the glyph is large enough to reach into it.
  host::GlyphString hs(huge, u"W", POINTL{-1000, 5000});
  EXPECT_TRUE(EngTextOut(so, hs.get(), huge.get(), nullptr, nullptr, nullptr, fore.get(), back.get(), &org, 0x0D0D));
  model::Image after = model::read_surface(so);
  // More than 100 fore pixels must land on the surface.
  EXPECT_GT(std::count(after.px.begin(), after.px.end(), 0xEEu), 100);
}

// A string record of the caller's own (the same glyphs and positions) draws like the engine's.
TEST(TextOut, ACallersOwnStringRecordDrawsLikeTheEngines) {
  host::Font font = font_at(0);
  host::GlyphString s(font, u"Own record", POINTL{5, 60});
  // A copy of the string record with its own glyph array and pgdf cleared, so the engine must find
  // each glyph's bits from hg alone.
  STROBJ own = *s.get();
  std::vector<GLYPHPOS> glyphs(s.get()->pgp, s.get()->pgp + s.get()->cGlyphs);
  for (GLYPHPOS& g : glyphs) g.pgdf = nullptr;
  own.pgp = glyphs.data();
  host::Brush fore = host::Brush::solid(0xFF);
  POINTL org{0, 0};
  host::Bitmap a(400, 100, BMF_8BPP), b(400, 100, BMF_8BPP);
  // A null back brush is accepted when there is no opaque rectangle.
  ASSERT_TRUE(EngTextOut(a.surface(), s.get(), font.get(), nullptr, nullptr, nullptr, fore.get(), nullptr, &org, 0x0D0D));
  ASSERT_TRUE(EngTextOut(b.surface(), &own, font.get(), nullptr, nullptr, nullptr, fore.get(), nullptr, &org, 0x0D0D));
  model::Image ia = model::read_surface(a.surface());
  EXPECT_EQ(first_difference(ia, model::read_surface(b.surface())), "");
  // More than 200 fore pixels, so the match is not between two blank surfaces.
  EXPECT_GT(std::count(ia.px.begin(), ia.px.end(), 0xFFu), 200);
}

}  // namespace
