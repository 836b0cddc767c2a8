// Tones on targets that cannot hold them: gradient fills screened onto 1-bit and palette
// targets, smoothing stretches and blends screened onto 1-bit targets. Checked against the
// per-pixel screen of the stretch model, for ink coverage that follows the tone, for the phase
// given by the origins (the same page in bands of any height), and the gradient's rectangle fast
// path against its general path on seeded random cases.
#include <cstring>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/engine/transfer.h"
#include "stretch_model.h"
#include "test_surfaces.h"

namespace {

using testsupport::Rng;

TRIVERTEX vertex(LONG x, LONG y, ULONG colour) {
  return TRIVERTEX{x, y, COLOR16((colour & 0xFF) * 257), COLOR16(((colour >> 8) & 0xFF) * 257),
                   COLOR16(((colour >> 16) & 0xFF) * 257), 0};
}

BOOL gradient(const host::Bitmap& trg, RECTL r, ULONG from, ULONG to, ULONG mode, POINTL* origin,
              XLATEOBJ* xlate = nullptr, CLIPOBJ* clip = nullptr, RECTL* extents = nullptr) {
  TRIVERTEX v[2] = {vertex(r.left, r.top, from), vertex(r.right, r.bottom, to)};
  GRADIENT_RECT mesh{0, 1};
  return EngGradientFill(trg.surface(), clip, xlate, v, 2, &mesh, 1, extents, origin, mode);
}

// Rows [top, top + rows) of a picture, as a band of it.
bool same_rows(const model::Image& page, LONG top, const model::Image& band, std::string& where) {
  for (LONG y = 0; y < band.height && top + y < page.height; ++y)
    for (LONG x = 0; x < band.width; ++x)
      if (band.at(x, y) != page.at(x, top + y)) {
        where = "page pixel " + std::to_string(x) + ", " + std::to_string(top + y);
        return false;
      }
  return true;
}

// The 16 colours of a VGA-like 4-bit palette (the cube's eight corners among them) and an 8-bit
// palette of the six-level colour cube and a ramp of greys.
std::vector<ULONG> sixteen_colours() {
  return {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
          0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
}
std::vector<ULONG> cube_and_greys() {
  std::vector<ULONG> p;
  for (ULONG b = 0; b < 6; ++b)
    for (ULONG g = 0; g < 6; ++g)
      for (ULONG r = 0; r < 6; ++r) p.push_back(r * 51 | (g * 51) << 8 | (b * 51) << 16);
  for (ULONG k = 1; k <= 40; ++k) p.push_back((k * 6) * 0x010101);
  return p;
}

host::Xlate to_palette(const std::vector<ULONG>& palette) {
  return host::Xlate::indexed({0}, host::TargetKind::Palette, palette);
}

// ---- Gradients --------------------------------------------------------------------------------

// Every pixel of a 1-bit gradient is the model's screen of its column's grey, in the phase of
// the dither origin; a flat grey covers exactly its share of every 16 x 16 matrix.
TEST(ScreenedGradient, OneBitPixelsFollowTheScreenAndTheTone) {
  for (POINTL origin : {POINTL{0, 0}, POINTL{5, -37}, POINTL{-100, 1000}}) {
    host::Bitmap trg(70, 40, BMF_1BPP);
    RECTL r{0, 0, 70, 40};
    ASSERT_TRUE(gradient(trg, r, 0x000000, 0xFFFFFF, GRADIENT_FILL_RECT_H, &origin));
    model::Image got = model::read_surface(trg.surface());
    for (LONG y = 0; y < 40; ++y)
      for (LONG x = 0; x < 70; ++x) {
        int level = int((0xFFFF * int64_t(x) / 70) >> 8);
        ASSERT_EQ(got.at(x, y), model::screened_white(level, origin, x, y) ? 1u : 0u)
            << x << ", " << y << " origin " << origin.x << ", " << origin.y;
      }
  }
  for (ULONG grey : {0u, 1u, 64u, 127u, 128u, 200u, 254u, 255u}) {
    host::Bitmap trg(48, 32, BMF_1BPP);
    POINTL origin{3, 7};
    ASSERT_TRUE(gradient(trg, RECTL{0, 0, 48, 32}, grey * 0x010101, grey * 0x010101, GRADIENT_FILL_RECT_V, &origin));
    model::Image got = model::read_surface(trg.surface());
    size_t white = 0;
    for (uint32_t v : got.px) white += v;
    // Six whole matrices; each shows (256 grey + 127) / 255 white pixels of 256.
    EXPECT_EQ(white, 6 * ((256 * grey + 127) / 255)) << "grey " << grey;
  }
}

// A palette target draws the colours it holds as themselves and screens the others between the
// levels of its colour cube, so that a matrix averages to the colour; a grey band stays smooth.
TEST(ScreenedGradient, PaletteTargetsScreenOnlyWhatThePaletteLacks) {
  struct Case {
    const char* name;
    ULONG format;
    std::vector<ULONG> palette;
    ULONG colour;
    bool flat;
  };
  const Case cases[] = {
      {"4-bit held grey", BMF_4BPP, sixteen_colours(), 0x808080, true},
      {"4-bit held silver", BMF_4BPP, sixteen_colours(), 0xC0C0C0, true},
      {"4-bit orange", BMF_4BPP, sixteen_colours(), 0x2060E0, false},
      {"4-bit dark teal", BMF_4BPP, sixteen_colours(), 0x505010, false},
      {"8-bit held cube colour", BMF_8BPP, cube_and_greys(), 0x336699, true},
      {"8-bit held grey", BMF_8BPP, cube_and_greys(), 0x121212, true},
      {"8-bit between cube levels", BMF_8BPP, cube_and_greys(), 0x40A0E0, false},
  };
  for (const Case& c : cases) {
    host::Bitmap trg(32, 32, c.format);
    host::Xlate xlate = to_palette(c.palette);
    POINTL origin{-9, 4};
    ASSERT_TRUE(gradient(trg, RECTL{0, 0, 32, 32}, c.colour, c.colour, GRADIENT_FILL_RECT_H, &origin, xlate.get()));
    model::Image got = model::read_surface(trg.surface());
    double sum[3] = {};
    bool flat = true;
    for (uint32_t v : got.px) {
      ASSERT_LT(v, c.palette.size()) << c.name;
      flat &= v == got.px[0];
      for (int k = 0; k < 3; ++k) sum[k] += double((c.palette[v] >> (8 * k)) & 0xFF);
    }
    EXPECT_EQ(flat, c.flat) << c.name;
    if (c.flat) {
      EXPECT_EQ(c.palette[got.px[0]], c.colour) << c.name;
    }
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(sum[k] / double(got.px.size()), double((c.colour >> (8 * k)) & 0xFF), 1.0) << c.name << " channel " << k;
  }
  host::Bitmap grey(256, 2, BMF_8BPP);
  ASSERT_TRUE(gradient(grey, RECTL{0, 0, 256, 2}, 0, 0xFFFFFF, GRADIENT_FILL_RECT_H, nullptr));
  model::Image levels = model::read_surface(grey.surface());
  for (LONG x = 0; x < 256; ++x) EXPECT_EQ(levels.at(x, 1), uint32_t((0xFFFF * x / 256) >> 8)) << x;
}

// The same gradient drawn on one tall target and on bands of it (vertices moved with the band,
// the dither origin on the page's top-left) gives the same pixels, for band heights that the
// screen's side does not divide too.
TEST(ScreenedGradient, BandsOfAnyHeightMakeTheSamePage) {
  const LONG W = 75, H = 120;
  std::vector<ULONG> palette = sixteen_colours();
  for (ULONG format : {BMF_1BPP, BMF_4BPP})
    for (ULONG mode : {GRADIENT_FILL_RECT_H, GRADIENT_FILL_RECT_V}) {
      host::Xlate xlate = to_palette(palette);
      XLATEOBJ* xo = format == BMF_4BPP ? xlate.get() : nullptr;
      const RECTL r{3, 5, 70, 117};
      host::Bitmap page(W, H, format);
      POINTL zero{0, 0};
      ASSERT_TRUE(gradient(page, r, 0x1E50C8, 0xF0C020, mode, &zero, xo));
      model::Image whole = model::read_surface(page.surface());
      for (LONG band_height : {16L, 37L, 64L, 100L}) {
        for (LONG top = 0; top < H; top += band_height) {
          host::Bitmap band(W, band_height, format);
          POINTL origin{0, -top};
          RECTL moved{r.left, r.top - top, r.right, r.bottom - top};
          ASSERT_TRUE(gradient(band, moved, 0x1E50C8, 0xF0C020, mode, &origin, xo));
          std::string where;
          ASSERT_TRUE(same_rows(whole, top, model::read_surface(band.surface()), where))
              << "format " << format << " mode " << mode << " bands of " << band_height << ": " << where;
        }
      }
    }
}

// Rectangles take the fast path (a colour per column or row); switched off, the general
// per-pixel path must give every byte alike, clips, extents and origins included.
TEST(ScreenedGradient, RectangleFastPathMatchesTheGeneralPath) {
  const uint32_t base = testsupport::base_seed(20270410u);
  std::vector<ULONG> sixteen = sixteen_colours(), cube = cube_and_greys();
  for (uint32_t i = 0; i < 400; ++i) {
    Rng rng(base + i);
    std::ostringstream what;
    ULONG format = rng.pick<ULONG>({BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_8BPP, BMF_24BPP, BMF_32BPP});
    LONG w = rng.range(1, 80), h = rng.range(1, 40);
    std::optional<host::Xlate> xlate;
    if (format == BMF_4BPP) xlate.emplace(to_palette(sixteen));
    if (format == BMF_8BPP && rng.chance(50)) xlate.emplace(to_palette(cube));
    TRIVERTEX v[2] = {vertex(rng.range(-10, w + 10), rng.range(-10, h + 10), rng.bits() & 0xFFFFFF),
                      vertex(rng.range(-10, w + 10), rng.range(-10, h + 10), rng.bits() & 0xFFFFFF)};
    v[0].Red = COLOR16(rng.bits()), v[1].Green = COLOR16(rng.bits());
    GRADIENT_RECT mesh{0, 1};
    ULONG mode = rng.pick<ULONG>({GRADIENT_FILL_RECT_H, GRADIENT_FILL_RECT_V});
    POINTL origin{rng.range(-50, 50), rng.range(-50, 50)};
    bool with_origin = rng.chance(80);
    std::optional<host::Clip> clip;
    if (rng.chance(40)) {
      std::vector<RECTL> rects;
      for (int k = rng.range(1, 4); k > 0; --k) {
        LONG l = rng.range(0, w), t = rng.range(0, h);
        rects.push_back({l, t, l + rng.range(1, w), t + rng.range(1, h)});
      }
      clip.emplace(host::Clip::complex(rects));
    }
    RECTL extents{rng.range(-5, w), rng.range(-5, h), rng.range(0, w + 5), rng.range(0, h + 5)};
    bool with_extents = rng.chance(30);
    what << "seed " << base + i << " format " << format << " size " << w << "x" << h << " mode " << mode;

    const uint32_t contents = rng.bits();
    Rng fill_fast(contents), fill_general(contents);
    host::Bitmap fast = testsupport::random_bitmap(fill_fast, w, h, format);
    host::Bitmap general = testsupport::random_bitmap(fill_general, w, h, format);
    auto draw = [&](const host::Bitmap& trg) {
      TRIVERTEX copy[2] = {v[0], v[1]};
      GRADIENT_RECT m = mesh;
      return EngGradientFill(trg.surface(), clip ? clip->get() : nullptr, xlate ? xlate->get() : nullptr, copy, 2, &m, 1,
                             with_extents ? &extents : nullptr, with_origin ? &origin : nullptr, mode);
    };
    ASSERT_TRUE(draw(fast)) << what.str();
    engine::set_fast_paths_enabled(false);
    BOOL ok = draw(general);
    engine::set_fast_paths_enabled(true);
    ASSERT_TRUE(ok) << what.str();
    ASSERT_EQ(testsupport::surface_bytes(fast.surface()), testsupport::surface_bytes(general.surface())) << what.str();
  }
}

// ---- Smoothing stretches and blends onto 1-bit targets -------------------------------------------

// A flat grey picture.
host::Bitmap grey_picture(LONG w, LONG h, uint8_t grey) {
  host::Bitmap bm(w, h, BMF_24BPP);
  for (LONG y = 0; y < h; ++y) std::memset(bm.row(y), grey, size_t(w) * 3);
  return bm;
}

TEST(ScreenedStretch, HalftoneOntoOneBitShowsTheToneInThePhaseOfTheOrigin) {
  host::Xlate xlate = host::Xlate::rgb(host::TargetKind::Mono);
  for (uint8_t grey : {uint8_t(0), uint8_t(60), uint8_t(128), uint8_t(230), uint8_t(255)}) {
    host::Bitmap src = grey_picture(10, 6, grey), trg(40, 24, BMF_1BPP);
    RECTL dest{0, 0, 40, 24}, source{0, 0, 10, 6};
    POINTL origin{11, -2};
    ASSERT_TRUE(EngStretchBlt(trg.surface(), src.surface(), nullptr, nullptr, xlate.get(), nullptr, &origin, &dest,
                              &source, nullptr, HALFTONE));
    model::Image got = model::read_surface(trg.surface());
    for (LONG y = 0; y < 24; ++y)
      for (LONG x = 0; x < 40; ++x)
        ASSERT_EQ(got.at(x, y), model::screened_white(grey, origin, x, y) ? 1u : 0u) << int(grey) << " at " << x << ", " << y;
  }
  // Without smoothing the nearest level stays.
  host::Bitmap src = grey_picture(4, 4, 140), trg(8, 8, BMF_1BPP);
  RECTL dest{0, 0, 8, 8}, source{0, 0, 4, 4};
  ASSERT_TRUE(EngStretchBlt(trg.surface(), src.surface(), nullptr, nullptr, xlate.get(), nullptr, nullptr, &dest, &source,
                            nullptr, COLORONCOLOR));
  for (uint32_t v : model::read_surface(trg.surface()).px) EXPECT_EQ(v, 1u);
}

// A picture stretched (and blended) over a tall target and over bands of it, the target
// rectangle moved with each band: the stretch takes the page's top-left as its halftone origin,
// the blend, which carries none, anchors its screen on the target rectangle.
TEST(ScreenedStretch, StretchesAndBlendsGiveTheSamePageInBandsOfAnyHeight) {
  const LONG W = 60, H = 110;
  host::Bitmap photo(23, 17, BMF_32BPP);
  Rng rng(7);
  for (LONG y = 0; y < 17; ++y)
    for (LONG x = 0; x < 23; ++x) {
      uint8_t* p = photo.row(y) + 4 * x;
      p[3] = uint8_t(rng.range(0, 255));
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(rng.range(0, p[3]));  // premultiplied
    }
  host::Xlate xlate = host::Xlate::bgr(host::TargetKind::Mono);
  const RECTL dest{4, 9, 57, 101}, source{0, 0, 23, 17};
  auto draw = [&](const host::Bitmap& trg, LONG top) {
    RECTL d{dest.left, dest.top - top, dest.right, dest.bottom - top}, s = source;
    POINTL origin{0, -top};
    if (!EngStretchBlt(trg.surface(), photo.surface(), nullptr, nullptr, xlate.get(), nullptr, &origin, &d, &s, nullptr,
                       HALFTONE))
      return false;
    RECTL over{dest.left + 7, dest.top + 3 - top, dest.right - 7, dest.bottom - 5 - top};
    BLENDOBJ blend{{AC_SRC_OVER, 0, 160, AC_SRC_ALPHA}};
    return EngAlphaBlend(trg.surface(), photo.surface(), nullptr, xlate.get(), &over, &s, &blend) == TRUE;
  };
  host::Bitmap page(W, H, BMF_1BPP);
  std::memset(page.surface()->pvBits, 0xFF, page.surface()->cjBits);
  ASSERT_TRUE(draw(page, 0));
  model::Image whole = model::read_surface(page.surface());
  size_t white = 0;
  for (uint32_t v : whole.px) white += v;
  EXPECT_GT(white, whole.px.size() / 10);  // dots and paper, not a blot
  EXPECT_LT(white, whole.px.size() * 9 / 10);
  for (LONG band_height : {16L, 33L, 64L, 100L})
    for (LONG top = 0; top < H; top += band_height) {
      host::Bitmap band(W, band_height, BMF_1BPP);
      std::memset(band.surface()->pvBits, 0xFF, band.surface()->cjBits);
      ASSERT_TRUE(draw(band, top));
      std::string where;
      ASSERT_TRUE(same_rows(whole, top, model::read_surface(band.surface()), where)) << "bands of " << band_height << ": " << where;
    }
}

// A blend onto a 1-bit target screens the blended level from the target rectangle's corner; a
// level of 0 or 255 leaves pure black or white.
TEST(ScreenedBlend, OneBitBlendScreensFromTheTargetRectangle) {
  host::Xlate xlate = host::Xlate::rgb(host::TargetKind::Mono);
  host::Bitmap src = grey_picture(5, 5, 0);
  for (BYTE alpha : {BYTE(0), BYTE(51), BYTE(128), BYTE(255)}) {
    host::Bitmap trg(40, 40, BMF_1BPP);
    std::memset(trg.surface()->pvBits, 0xFF, trg.surface()->cjBits);
    RECTL dest{7, 3, 39, 35}, source{0, 0, 5, 5};
    BLENDOBJ blend{{AC_SRC_OVER, 0, alpha, 0}};
    ASSERT_TRUE(EngAlphaBlend(trg.surface(), src.surface(), nullptr, xlate.get(), &dest, &source, &blend));
    model::Image got = model::read_surface(trg.surface());
    const int level = (255 * (255 - alpha) + 127) / 255;  // black over white
    for (LONG y = 0; y < 40; ++y)
      for (LONG x = 0; x < 40; ++x) {
        bool inside = x >= dest.left && x < dest.right && y >= dest.top && y < dest.bottom;
        ASSERT_EQ(got.at(x, y), !inside || model::screened_white(level, POINTL{dest.left, dest.top}, x, y) ? 1u : 0u)
            << "alpha " << int(alpha) << " at " << x << ", " << y;
      }
  }
}

}  // namespace
