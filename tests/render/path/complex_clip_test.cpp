// Every drawing call of the engine and of the module under a clip of many rectangles (a disc cut
// into a checkerboard), on 1, 8 and 24-bit bands: where the clip lets through, the pixels of the
// same call without a clip; elsewhere the band as it was. Under a clip that lets nothing
// through, the band as it was.
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "path_test_support.h"
#include "tests/platform/engine/circle_path.h"

namespace {

// The band size in pixels, for every format; the checkerboard, the clips and the `through` grid
// all index the band as [y][x] within it.
constexpr LONG kW = 96, kH = 80;

// Builds a checkerboard of square cells of side `cell`, each row of cells starting one cell
// further right than the last; with cell 6, the row at y 0 holds x 0, 12, 24 and so on, and the
// row at y 6 holds x 6, 18, 30 and so on.
host::Clip checkerboard(LONG cell) {
  std::vector<RECTL> cells;
  for (LONG y = 0; y < kH; y += cell)
    for (LONG x = (y / cell % 2) * cell; x < kW; x += 2 * cell) cells.push_back({x, y, x + cell, y + cell});
  return host::Clip::complex(cells);
}

// Any format other than 1 and 8 bits is read as 24-bit, the only other format this file uses.
int bpp_of(ULONG format) { return format == BMF_1BPP ? 1 : format == BMF_8BPP ? 8 : 24; }

// The pixel (x, y) of a band as an integer of its bits.
uint32_t pixel(const host::Bitmap& b, LONG x, LONG y, int bpp) {
  const uint8_t* row = b.row(y);
  // 1-bit pixels are packed most significant bit first, so x 10 reads byte 1 and shifts it right
  // by 7 - 2 = 5.
  if (bpp == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  if (bpp == 8) return row[x];
  // The three bytes of a 24-bit pixel, in memory order, become the low, middle and high bytes of
  // the result.
  return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
}

// The objects a call draws with, made for one band format.
struct Scene {
  // The translation and the solid colour are made for the band's format, and the pattern brush is
  // realised against the band itself; the 100 x 90 source and mask are larger than the band, so
  // offset source rectangles such as (3, 2) plus 86 x 73 stay inside them.
  explicit Scene(ULONG format, SURFOBJ* band)
      : source(100, 90, BMF_24BPP),
        mask(100, 90, BMF_1BPP),
        xlate(host::Xlate::rgb(host::target_kind_for(format))),
        solid(host::Brush::solid_colour(0x3080C0, format)),
        pattern(path_test::Checks, {}, 0x102030, 0xE0D0C0, band),
        round(testsupport::circle_path(50.3, 41.7, 27.4)),
        big([] {
          host::FontSpec s;
          s.em_pixels = 120;  // above the size limit: not emboldened
          return s;
        }()),
        small([] {
          host::FontSpec s;
          s.em_pixels = 30;  // 3.6 points: emboldened
          return s;
        }()),
        big_text(big, u"Wag", POINTL{4, 70}),
        small_text(small, u"Walking", POINTL{2, 50}) {
    // A fixed seed gives the same source and mask in every format and every run; the generator
    // runs on, so the mask does not repeat the source's bits.
    std::mt19937 rng(7);
    render_test::fill_random(source, rng);
    render_test::fill_random(mask, rng);
    // The wide line is geometric, 5.5 pixels wide with round joins and caps; the thin one is a
    // cosmetic line of width 1, which the module widens while thinLineMode is 1.
    wide.fl = LA_GEOMETRIC;
    wide.elWidth.e = 5.5f;
    wide.iJoin = JOIN_ROUND;
    wide.iEndCap = ENDCAP_ROUND;
    thin.elWidth.l = 1;
  }
  host::Bitmap source, mask;
  host::Xlate xlate;
  host::Brush solid;
  path_test::PatternBrush pattern;
  host::Path round;
  host::Font big, small;
  host::GlyphString big_text, small_text;
  LINEATTRS wide{}, thin{};
};

using Draw = std::function<BOOL(RipContext*, SURFOBJ*, CLIPOBJ*, Scene&)>;

struct Call {
  const char* name;
  Draw draw;
  // When false, only the pixels outside the clip are compared; the inside still has to change
  // somewhere, since `drawn` is counted either way.
  bool exact_inside = true;  // false: the call's own rule decides the pixels inside the clip
};

// Left, top, right, bottom, in that order.
RECTL R(LONG l, LONG t, LONG r, LONG b) { return RECTL{l, t, r, b}; }

std::vector<Call> calls() {
  // Static, so the capture-less lambdas below can use them; `src` offsets every source read by (3,
  // 2).
  static POINTL org{0, 0}, src{3, 2};
  return {
      {"EngBitBlt source", [](RipContext*, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL r = R(4, 3, 90, 76);
         return EngBitBlt(b, s.source.surface(), nullptr, c, s.xlate.get(), &r, &src, nullptr, nullptr, nullptr, 0xCCCC);
       }},
      {"EngBitBlt solid", [](RipContext*, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL r = R(0, 0, kW, kH);
         return EngBitBlt(b, nullptr, nullptr, c, nullptr, &r, nullptr, nullptr, s.solid.get(), &org, 0x5A5A);
       }},
      {"EngCopyBits", [](RipContext*, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL r = R(10, 5, 70, 55);
         return EngCopyBits(b, s.source.surface(), c, s.xlate.get(), &r, &src);
       }},
      {"EngStretchBlt", [](RipContext*, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL d = R(0, 0, kW, kH), sr = R(0, 0, 60, 50);
         return EngStretchBlt(b, s.source.surface(), nullptr, c, s.xlate.get(), nullptr, &org, &d, &sr, nullptr, COLORONCOLOR);
       }},
      {"EngFillPath", [](RipContext*, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         return EngFillPath(b, s.round.get(), c, s.solid.get(), &org, 0x0D0D, FP_WINDINGMODE);
       }},
      {"EngStrokePath", [](RipContext*, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         return EngStrokePath(b, s.round.get(), c, nullptr, s.solid.get(), &org, &s.wide, 0x0D0D);
       }},
      {"EngStrokeAndFillPath", [](RipContext*, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         return EngStrokeAndFillPath(b, s.round.get(), c, nullptr, s.solid.get(), &s.wide, s.pattern.get(), &org, 0x0D0D, FP_ALTERNATEMODE);
       }},
      {"EngTextOut", [](RipContext*, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL opaque = R(2, 30, 80, 70);
         return EngTextOut(b, s.big_text.get(), s.big.get(), c, nullptr, &opaque, s.solid.get(), s.pattern.get(), &org, 0x0D0D);
       }},
      {"KoRipBitBlt source", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL r = R(4, 3, 90, 76);
         return KoRipBitBlt(x, b, s.source.surface(), nullptr, c, s.xlate.get(), &r, &src, nullptr, nullptr, nullptr, 0xCCCC);
       }},
      {"KoRipBitBlt masked", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL r = R(4, 3, 60, 50);
         return KoRipBitBlt(x, b, s.source.surface(), s.mask.surface(), c, s.xlate.get(), &r, &src, &src, s.solid.get(), &org, 0xCCF0);
       }},
      {"KoRipBitBlt module pattern", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL r = R(0, 0, kW, kH);
         return KoRipBitBlt(x, b, nullptr, nullptr, c, nullptr, &r, nullptr, nullptr, s.pattern.get(), &org, 0xF0F0);
       }},
      {"KoRipCopyBits", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL r = R(10, 5, 70, 55);
         return KoRipCopyBits(x, b, s.source.surface(), c, s.xlate.get(), &r, &src);
       }},
      {"KoRipStretchBlt", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL d = R(0, 0, kW, kH), sr = R(0, 0, 60, 50);
         return KoRipStretchBlt(x, b, s.source.surface(), nullptr, c, s.xlate.get(), nullptr, &org, &d, &sr, nullptr, COLORONCOLOR);
       }},
      {"KoRipStretchBltROP", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL d = R(5, 5, 90, 70), sr = R(0, 0, 60, 50);
         return KoRipStretchBltROP(x, b, s.source.surface(), nullptr, c, s.xlate.get(), nullptr, &org, &d, &sr, nullptr, COLORONCOLOR, s.solid.get(), 0x6666);
       }},
      {"KoRipAlphaBlend", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL d = R(0, 0, kW, kH), sr = R(0, 0, 60, 50);
         // A constant alpha of 150 out of 255 over the whole source, with no per-pixel alpha.
         BLENDOBJ blend{{AC_SRC_OVER, 0, 150, 0}};
         return KoRipAlphaBlend(x, b, s.source.surface(), c, s.xlate.get(), &d, &sr, &blend);
       }},
      {"KoRipPlgBlt", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         // The parallelogram's upper-left, upper-right and lower-left corners, so the source lands
         // rotated and sheared.
         POINTFIX p[3] = {host::Path::fix(20, 2), host::Path::fix(92, 30), host::Path::fix(2, 50)};
         RECTL sr = R(0, 0, 60, 50);
         return KoRipPlgBlt(x, b, s.source.surface(), nullptr, c, s.xlate.get(), nullptr, &org, p, &sr, nullptr, COLORONCOLOR);
       }},
      {"KoRipTransparentBlt", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL d = R(0, 0, kW, kH), sr = R(0, 0, 60, 50);
         // Source pixels of colour 0 are left out.
         return KoRipTransparentBlt(x, b, s.source.surface(), c, s.xlate.get(), &d, &sr, 0, 0);
       }},
      {"KoRipGradientFill", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene&) {
         // Two corners, each with 16-bit red, green and blue; the fill runs across from (3, 2) to
         // (93, 77), its colour changing left to right.
         TRIVERTEX v[2] = {{3, 2, 0xFF00, 0x2000, 0, 0}, {93, 77, 0x1000, 0x8000, 0xFF00, 0}};
         // The rectangle's upper-left vertex is index 0 and its lower-right vertex is index 1.
         GRADIENT_RECT g{0, 1};
         RECTL ext = R(0, 0, kW, kH);
         return KoRipGradientFill(x, b, c, nullptr, v, 2, &g, 1, &ext, &org, GRADIENT_FILL_RECT_H);
       }},
      {"KoRipFillPath solid", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         return KoRipFillPath(x, b, s.round.get(), c, s.solid.get(), &org, 0x0D0D, FP_WINDINGMODE);
       }},
      {"KoRipFillPath module pattern", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         return KoRipFillPath(x, b, s.round.get(), c, s.pattern.get(), &org, 0x0D0D, FP_ALTERNATEMODE);
       }},
      {"KoRipStrokePath wide", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         return KoRipStrokePath(x, b, s.round.get(), c, nullptr, s.solid.get(), &org, &s.wide, 0x0D0D);
       }},
      {"KoRipStrokePath widened thin line", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         return KoRipStrokePath(x, b, s.round.get(), c, nullptr, s.solid.get(), &org, &s.thin, 0x0D0D);
       }},
      {"KoRipStrokeAndFillPath", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         return KoRipStrokeAndFillPath(x, b, s.round.get(), c, nullptr, s.solid.get(), &s.wide, s.pattern.get(), &org, 0x0D0D, FP_WINDINGMODE);
       }},
      {"KoRipTextOut", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         RECTL opaque = R(2, 30, 80, 70);
         return KoRipTextOut(x, b, s.big_text.get(), s.big.get(), c, nullptr, &opaque, s.solid.get(), s.pattern.get(), &org, 0x0D0D);
       }},
      // Emboldened glyphs grow from the part of them the clip lets through: only the outside is
      // checked here.
      {"KoRipTextOut emboldened", [](RipContext* x, SURFOBJ* b, CLIPOBJ* c, Scene& s) {
         return KoRipTextOut(x, b, s.small_text.get(), s.small.get(), c, nullptr, nullptr, s.solid.get(), nullptr, &org, 0x0D0D);
       }, false},
  };
}

// Reuses the path fixture as it is, with its context `ctx_`.
class ComplexClip : public path_test::PathTest {};

TEST_F(ComplexClip, EveryCallDrawsOnlyWhereTheClipLetsThrough) {
  host::Path round = testsupport::circle_path(45, 40, 36);
  // A disc of radius 36 centred at (45, 40), bounded by the band and cut by 6-pixel cells; the
  // assertion makes sure the calls get a clip of many rectangles and not one rectangle.
  host::Clip shape = host::Clip::from_path(round.get(), false, RECTL{0, 0, kW, kH});
  host::Clip clip = host::Clip::intersect(shape, checkerboard(6));
  ASSERT_EQ(clip.get()->iDComplexity, DC_COMPLEX);
  // Two disjoint rectangles intersect to a clip that lets nothing through.
  host::Clip nothing = host::Clip::intersect(host::Clip::rect(RECTL{0, 0, 10, 10}), host::Clip::rect(RECTL{20, 20, 30, 30}));
  // The expected mask is read from the clip's own rectangles, so it matches exactly what the calls
  // are given.
  std::vector<std::vector<bool>> through(kH, std::vector<bool>(kW));
  for (const RECTL& r : clip.rectangles())
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) through[y][x] = true;

  // Turns the module's pattern, thin-line and text handling on; with textSizeLimit 8, the 30-pixel
  // font is emboldened and the 120-pixel one is not, as Scene notes.
  ctx_.info.patternSplit = 1;
  ctx_.info.thinLineMode = 1;
  ctx_.info.textMode = 1;
  ctx_.info.textSizeLimit = 8;
  for (ULONG format : {BMF_1BPP, BMF_8BPP, BMF_24BPP}) {
    const int bpp = bpp_of(format);
    // One set of three bands per format is reused by every call; the scene's pattern brush is
    // realised against `clipped`.
    host::Bitmap original(kW, kH, format), unclipped(kW, kH, format), clipped(kW, kH, format);
    Scene scene(format, clipped.surface());
    for (const Call& call : calls()) {
      SCOPED_TRACE(std::string(call.name) + " on " + std::to_string(bpp) + "-bit");
      // Reseeding for each call gives every call the same starting band, whatever the previous
      // call drew.
      std::mt19937 rng(11);
      render_test::fill_random(original, rng);
      for (host::Bitmap* b : {&unclipped, &clipped})
        for (LONG y = 0; y < kH; ++y) std::memcpy(b->row(y), original.row(y), size_t(std::abs(original.surface()->lDelta)));
      // The same call runs without a clip, for the expected pixels, and then with the complex
      // clip; if either fails, the pixels are not compared.
      if (!call.draw(&ctx_, unclipped.surface(), nullptr, scene) || !call.draw(&ctx_, clipped.surface(), clip.get(), scene)) {
        ADD_FAILURE() << "the call failed";
        continue;
      }
      // `drawn` counts pixels inside the clip that the unclipped call changed, so a call that
      // draws nothing there cannot pass by leaving the band alone; `wrong` counts every mismatch,
      // but only the first three are reported.
      int drawn = 0, wrong = 0;
      for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x) {
          const uint32_t got = pixel(clipped, x, y, bpp);
          if (through[y][x]) {
            drawn += pixel(unclipped, x, y, bpp) != pixel(original, x, y, bpp);
            // Inside the clip, the clipped pixel must equal the unclipped one, not merely differ
            // from the original.
            if (call.exact_inside && got != pixel(unclipped, x, y, bpp) && wrong++ < 3)
              ADD_FAILURE() << "inside the clip at " << x << "," << y;
          } else if (got != pixel(original, x, y, bpp) && wrong++ < 3) {
            ADD_FAILURE() << "outside the clip at " << x << "," << y;
          }
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_GT(drawn, 0) << "the call draws nothing inside the clip";

      // A clip that lets nothing through leaves the whole band as it was.
      for (LONG y = 0; y < kH; ++y) std::memcpy(clipped.row(y), original.row(y), size_t(std::abs(original.surface()->lDelta)));
      // Only the pixels are checked here, whatever the call returns; any pixel changed through the
      // empty clip is reported on its own.
      call.draw(&ctx_, clipped.surface(), nothing.get(), scene);
      for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x)
          if (pixel(clipped, x, y, bpp) != pixel(original, x, y, bpp) && wrong++ < 3)
            ADD_FAILURE() << "drawn through the empty clip at " << x << "," << y;
    }
  }
}

}  // namespace
