// Small cases of the scaled and composited transfers whose results are worked out by hand, the
// refusals of bad input, and a few seeded random cases of the pass-through operations against
// the models.
#include <climits>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"
#include "stretch_model.h"
#include "test_surfaces.h"

namespace {

// An 8-bit or 24-bit row picture from values, top-down.
host::Bitmap row_of(ULONG format, std::vector<uint32_t> values, LONG height = 1) {
  // Builds `height` identical rows. It also handles 1-bit formats, setting bits most significant
  // first; wider formats get little-endian bytes.
  host::Bitmap bm(LONG(values.size()), height, format);
  int bpp = testsupport::bpp_of(format);
  for (LONG y = 0; y < height; ++y)
    for (size_t x = 0; x < values.size(); ++x) {
      uint8_t* row = bm.row(y);
      // A zero value clears its bit instead of leaving whatever the row already held.
      if (bpp == 1) row[x / 8] = uint8_t(values[x] ? row[x / 8] | (0x80 >> (x % 8)) : row[x / 8] & ~(0x80 >> (x % 8)));
      else for (int k = 0; k < bpp / 8; ++k) row[x * (bpp / 8) + k] = uint8_t(values[x] >> (8 * k));
    }
  return bm;
}

// Uses the model's reader, so expected rows are stated in read_surface's unpacked values.
std::vector<uint32_t> pixels(const host::Bitmap& bm, LONG y = 0) {
  model::Image img = model::read_surface(bm.surface());
  std::vector<uint32_t> out;
  for (LONG x = 0; x < img.width; ++x) out.push_back(img.at(x, y));
  return out;
}

struct StretchRow {
  const char* name;
  ULONG format;
  std::vector<uint32_t> source;
  RECTL dest;
  ULONG mode;
  std::vector<uint32_t> want;  // the target's first row, which starts at 0x11 everywhere
};

class StretchByHand : public ::testing::TestWithParam<StretchRow> {};

// The target is as wide as the expected row and filled with 0x11 (0 for 1-bit), so untouched
// pixels stay visible. The source rectangle spans the whole source row.
TEST_P(StretchByHand, GivesTheWorkedOutRow) {
  const StretchRow& c = GetParam();
  host::Bitmap src = row_of(c.format, c.source);
  host::Bitmap trg = row_of(c.format, std::vector<uint32_t>(c.want.size(), c.format == BMF_1BPP ? 0 : 0x11));
  RECTL dest = c.dest, source{0, 0, LONG(c.source.size()), 1};
  ASSERT_TRUE(EngStretchBlt(trg.surface(), src.surface(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &source,
                            nullptr, c.mode));
  EXPECT_EQ(pixels(trg), c.want);
}

// For NearestHalves, S = 4 and D = 2: pixel 0 reads floor(4 / 4) = 1, giving 20, and pixel 1 reads
// floor(12 / 4) = 3, giving 40. Each case is named by its `name` field.
INSTANTIATE_TEST_SUITE_P(
    Rows, StretchByHand,
    ::testing::Values(
        // Centres: target pixel i reads source floor((2i + 1) S / 2D).
        StretchRow{"NearestDoubles", BMF_8BPP, {10, 20}, {0, 0, 4, 1}, COLORONCOLOR, {10, 10, 20, 20}},
        StretchRow{"NearestHalves", BMF_8BPP, {10, 20, 30, 40}, {0, 0, 2, 1}, COLORONCOLOR, {20, 40}},
        StretchRow{"NearestThirds", BMF_8BPP, {10, 20}, {0, 0, 3, 1}, COLORONCOLOR, {10, 20, 20}},
        StretchRow{"InvertedMirrors", BMF_8BPP, {10, 20, 30}, {3, 0, 0, 1}, COLORONCOLOR, {30, 20, 10}},
        // Unmirrored the three pixels read 0, 1, 1; mirrored 1, 1, 0, from column 1 on.
        StretchRow{"MirroredAndShifted", BMF_8BPP, {10, 20}, {4, 0, 1, 1}, COLORONCOLOR, {0x11, 20, 20, 10}},
        // Box average of pairs, rounded to nearest: (0 + 255) / 2 = 127.5 -> 128.
        StretchRow{"HalftoneAverages", BMF_8BPP, {0, 255, 100, 50}, {0, 0, 2, 1}, HALFTONE, {128, 75}},
        // Between centres: u = 0, 1/4, 3/4, clamped at the end: 0, 63.75, 191.25, 255.
        StretchRow{"HalftoneInterpolates", BMF_8BPP, {0, 255}, {0, 0, 4, 1}, HALFTONE, {0, 64, 191, 255}},
        StretchRow{"HalftoneOnColour", BMF_24BPP, {0x0000FF, 0xFF0000}, {0, 0, 1, 1}, HALFTONE, {0x800080}},
        StretchRow{"HalftoneOnMonoIsNearestLevel", BMF_1BPP, {1, 1, 1, 0}, {0, 0, 1, 1}, HALFTONE, {1}},
        // AND keeps black (0), OR keeps white, over the pixels each target pixel drops.
        StretchRow{"BlackOnWhite", BMF_1BPP, {1, 0, 1, 1}, {0, 0, 2, 1}, BLACKONWHITE, {0, 1}},
        StretchRow{"WhiteOnBlack", BMF_1BPP, {1, 0, 0, 0}, {0, 0, 2, 1}, WHITEONBLACK, {1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Target pixels 0 and 1 read source pixel 0, whose mask bit (mask pixel 2) is 1, so they take 10.
// Pixels 2 and 3 read source pixel 1, whose mask bit is 0, so they keep 3 and 4.
TEST(EngStretchBlt, MaskIsScaledWithTheSource) {
  host::Bitmap src = row_of(BMF_8BPP, {10, 20}), trg = row_of(BMF_8BPP, {1, 2, 3, 4}), mask = row_of(BMF_1BPP, {0, 0, 1, 0});
  RECTL dest{0, 0, 4, 1}, source{0, 0, 2, 1};
  POINTL at{2, 0};  // mask pixels 2 and 3 cover source pixels 0 and 1
  ASSERT_TRUE(EngStretchBlt(trg.surface(), src.surface(), mask.surface(), nullptr, nullptr, nullptr, nullptr, &dest,
                            &source, &at, COLORONCOLOR));
  EXPECT_EQ(pixels(trg), (std::vector<uint32_t>{10, 10, 3, 4}));
}

TEST(EngStretchBlt, HugeTargetRectangleIsClippedWithoutOverflow) {
  host::Bitmap src = row_of(BMF_8BPP, {10, 20}), trg = row_of(BMF_8BPP, {0, 0});
  // Target pixel 0 is position 2^31 of 2^32 - 1, a hair past the middle: the interpolation
  // weighs both source pixels 128 / 256, and so does pixel 1.
  RECTL dest{INT_MIN, 0, INT_MAX, 1}, source{0, 0, 2, 1};
  ASSERT_TRUE(EngStretchBlt(trg.surface(), src.surface(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &source,
                            nullptr, HALFTONE));
  // Each pixel is (10 * 128 + 20 * 128) / 256 = 15.
  EXPECT_EQ(pixels(trg), (std::vector<uint32_t>{15, 15}));
}

// Each case breaks one input. "mask too small" gives a 2-pixel mask for a 3-pixel source, and
// "no_rects" passes null for both rectangles.
TEST(EngStretchBlt, RefusesBadInputAndLeavesTheTarget) {
  host::Bitmap src = row_of(BMF_8BPP, {10, 20, 30}), trg = row_of(BMF_8BPP, {1, 2, 3}), mask = row_of(BMF_1BPP, {1, 1});
  host::Bitmap grey_mask = row_of(BMF_8BPP, {1, 1, 1});
  RECTL good_dest{0, 0, 3, 1}, good_src{0, 0, 3, 1};
  POINTL origin{0, 0};
  struct Bad {
    const char* name;
    SURFOBJ *trg, *src, *mask;
    RECTL dest, source;
    ULONG mode;
    bool no_rects;
  } cases[] = {
      {"null target", nullptr, src.surface(), nullptr, good_dest, good_src, COLORONCOLOR, false},
      {"null source", trg.surface(), nullptr, nullptr, good_dest, good_src, COLORONCOLOR, false},
      {"null rectangles", trg.surface(), src.surface(), nullptr, good_dest, good_src, COLORONCOLOR, true},
      {"inverted source", trg.surface(), src.surface(), nullptr, good_dest, {3, 0, 0, 1}, COLORONCOLOR, false},
      {"empty source", trg.surface(), src.surface(), nullptr, good_dest, {1, 0, 1, 1}, COLORONCOLOR, false},
      {"source outside", trg.surface(), src.surface(), nullptr, good_dest, {1, 0, 4, 1}, COLORONCOLOR, false},
      {"negative source", trg.surface(), src.surface(), nullptr, good_dest, {-1, 0, 2, 1}, COLORONCOLOR, false},
      {"empty target", trg.surface(), src.surface(), nullptr, {2, 0, 2, 1}, good_src, COLORONCOLOR, false},
      {"unknown mode", trg.surface(), src.surface(), nullptr, good_dest, good_src, 7, false},
      {"mask too small", trg.surface(), src.surface(), mask.surface(), good_dest, good_src, COLORONCOLOR, false},
      {"mask not 1-bit", trg.surface(), src.surface(), grey_mask.surface(), good_dest, good_src, COLORONCOLOR, false},
  };
  for (const Bad& c : cases) {
    RECTL dest = c.dest, source = c.source;
    EXPECT_FALSE(EngStretchBlt(c.trg, c.src, c.mask, nullptr, nullptr, nullptr, nullptr, c.no_rects ? nullptr : &dest,
                               c.no_rects ? nullptr : &source, &origin, c.mode))
        << c.name;
    // The target is checked after every case, so a stray write by any case shows up at that case's
    // name.
    EXPECT_EQ(pixels(trg), (std::vector<uint32_t>{1, 2, 3})) << c.name;
  }
}

// The fault is disarmed when the inner block closes, before the checks. The log must still hold
// exactly one call, with its HALFTONE mode and its false result.
TEST(EngStretchBlt, RecordsItsModeAndFailsWhenAFaultIsArmed) {
  host::Bitmap src = row_of(BMF_8BPP, {10, 20}), trg = row_of(BMF_8BPP, {1, 2, 3, 4});
  RECTL dest{0, 0, 4, 1}, source{0, 0, 2, 1};
  platform::testing::CallLogScope log;
  {
    platform::testing::FaultScope fault("EngStretchBlt", 1, 1);
    EXPECT_FALSE(EngStretchBlt(trg.surface(), src.surface(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest,
                               &source, nullptr, HALFTONE));
  }
  EXPECT_EQ(pixels(trg), (std::vector<uint32_t>{1, 2, 3, 4}));
  auto calls = log.calls_of("EngStretchBlt");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].stretch_mode, ULONG(HALFTONE));
  EXPECT_FALSE(calls[0].result);
}

TEST(EngStretchBltROP, CombinesTheStretchedSourceWithTheBrush) {
  host::Bitmap src = row_of(BMF_8BPP, {0x0F, 0xF0}), trg = row_of(BMF_8BPP, {1, 2, 3, 4});
  host::Brush brush = host::Brush::solid(0xFF);
  RECTL dest{0, 0, 4, 1}, source{0, 0, 2, 1};
  ASSERT_TRUE(EngStretchBltROP(trg.surface(), src.surface(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest,
                               &source, nullptr, COLORONCOLOR, brush.get(), 0x3C3C));  // pattern XOR source
  // The source stretches to 0x0F, 0x0F, 0xF0, 0xF0, and XOR with the solid 0xFF gives 0xF0, 0xF0,
  // 0x0F, 0x0F.
  EXPECT_EQ(pixels(trg), (std::vector<uint32_t>{0xF0, 0xF0, 0x0F, 0x0F}));
}

// ---- Alpha blend ----------------------------------------------------------------------------

TEST(EngAlphaBlend, ConstantAndPerPixelAlphaByHand) {
  host::Bitmap white = row_of(BMF_24BPP, {0xFFFFFF, 0xFFFFFF}), black = row_of(BMF_24BPP, {0, 0});
  RECTL dest{0, 0, 2, 1}, source{0, 0, 2, 1};
  BLENDOBJ half{{AC_SRC_OVER, 0, 128, 0}};
  ASSERT_TRUE(EngAlphaBlend(black.surface(), white.surface(), nullptr, nullptr, &dest, &source, &half));
  EXPECT_EQ(pixels(black), (std::vector<uint32_t>{0x808080, 0x808080}));  // (255 * 128 + 127) / 255

  // Premultiplied: a half-transparent half-red pixel and a fully transparent one over white.
  host::Bitmap argb = row_of(BMF_32BPP, {0x80000080, 0x00000000}), paper = row_of(BMF_24BPP, {0xFFFFFF, 0xFFFFFF});
  // Per-pixel alpha with a constant alpha of 255, so each pixel's own alpha alone decides the
  // blend.
  BLENDOBJ per_pixel{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
  ASSERT_TRUE(EngAlphaBlend(paper.surface(), argb.surface(), nullptr, nullptr, &dest, &source, &per_pixel));
  EXPECT_EQ(pixels(paper), (std::vector<uint32_t>{0x7F7FFF, 0xFFFFFF}));  // 128 + 127 = 255 red, 127 elsewhere

  // Grey through a translation onto a 1-bit target is screened from the target rectangle's
  // corner: cover 201 against entry 0, cover 100 against entry 128.
  std::vector<ULONG> ramp(256);
  // Each entry k is the grey with all three channels equal to k.
  for (ULONG k = 0; k < 256; ++k) ramp[k] = k * 0x010101;
  host::Xlate to_mono = host::Xlate::indexed(ramp, host::TargetKind::Mono);
  host::Bitmap grey = row_of(BMF_8BPP, {200, 100}), mono = row_of(BMF_1BPP, {0, 1});
  BLENDOBJ opaque{{AC_SRC_OVER, 0, 255, 0}};
  ASSERT_TRUE(EngAlphaBlend(mono.surface(), grey.surface(), nullptr, to_mono.get(), &dest, &source, &opaque));
  // Grey 200 becomes 1 and grey 100 becomes 0, whatever the target held before.
  EXPECT_EQ(pixels(mono), (std::vector<uint32_t>{1, 0}));
}

TEST(EngAlphaBlend, RefusesWhatItCannotBlend) {
  // The 4-bit target, the 24-bit source without alpha under AC_SRC_ALPHA, a BlendOp of 1, an
  // inverted target rectangle and a null BLENDOBJ are each refused.
  host::Bitmap src = row_of(BMF_24BPP, {1, 2}), trg = row_of(BMF_24BPP, {3, 4}), nibbles(2, 1, BMF_4BPP);
  RECTL dest{0, 0, 2, 1}, inverted{2, 0, 0, 1}, source{0, 0, 2, 1};
  BLENDOBJ per_pixel{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}}, bad_op{{1, 0, 255, 0}}, plain{{AC_SRC_OVER, 0, 255, 0}};
  EXPECT_FALSE(EngAlphaBlend(trg.surface(), src.surface(), nullptr, nullptr, &dest, &source, &per_pixel));  // no alpha
  EXPECT_FALSE(EngAlphaBlend(trg.surface(), src.surface(), nullptr, nullptr, &dest, &source, &bad_op));
  EXPECT_FALSE(EngAlphaBlend(trg.surface(), src.surface(), nullptr, nullptr, &inverted, &source, &plain));
  EXPECT_FALSE(EngAlphaBlend(trg.surface(), src.surface(), nullptr, nullptr, &dest, &source, nullptr));
  EXPECT_FALSE(EngAlphaBlend(nibbles.surface(), src.surface(), nullptr, nullptr, &dest, &source, &plain));
  // None of the refused calls touched the target.
  EXPECT_EQ(pixels(trg), (std::vector<uint32_t>{3, 4}));
}

// ---- Transparent copy -----------------------------------------------------------------------

TEST(EngTransparentBlt, SkipsTheTransparentSourceValue) {
  host::Bitmap src = row_of(BMF_8BPP, {7, 50}), trg = row_of(BMF_8BPP, {1, 2, 3, 4});
  RECTL dest{0, 0, 4, 1}, source{0, 0, 2, 1};
  ASSERT_TRUE(EngTransparentBlt(trg.surface(), src.surface(), nullptr, nullptr, &dest, &source, 7, 0));
  // Source pixel 0 is the key and stretches onto target pixels 0 and 1, which keep 1 and 2.
  EXPECT_EQ(pixels(trg), (std::vector<uint32_t>{1, 2, 50, 50}));
  RECTL inverted{4, 0, 0, 1};
  EXPECT_FALSE(EngTransparentBlt(trg.surface(), src.surface(), nullptr, nullptr, &inverted, &source, 7, 0));
}

// Random transparent copies and opaque blends are nearest-rule stretches of the visible pixels.
TEST(PassThroughRandom, TransparentAndOpaqueBlendMatchTheStretchModel) {
  // Each iteration reseeds with base + i, so the seed in a failure message reproduces that case
  // alone.
  uint32_t base = testsupport::base_seed(20270302u);
  for (uint32_t i = 0; i < 200; ++i) {
    testsupport::Rng rng(base + i);
    // Source and target share one format.
    ULONG tf = rng.pick<ULONG>({BMF_8BPP, BMF_24BPP});
    LONG tw = rng.range(1, 20), th = rng.range(1, 6), sw = rng.range(1, 12), sh = rng.range(1, 6);
    host::Bitmap trg = testsupport::random_bitmap(rng, tw, th, tf), src = testsupport::random_bitmap(rng, sw, sh, tf);
    model::Image before = model::read_surface(trg.surface()), source_image = model::read_surface(src.surface());
    std::vector<uint8_t> raw = testsupport::surface_bytes(trg.surface());
    model::StretchOperation op;
    op.source = &source_image;
    op.target = testsupport::model_target(tf);
    // The source rectangle runs from a random corner to the far edge, so it is never empty.
    op.source_rect = {rng.range(0, sw - 1), rng.range(0, sh - 1), sw, sh};
    LONG l = rng.range(-3, tw), t = rng.range(-2, th);
    // The target rectangle may start above or left of the target and reach up to twice its size
    // past that start.
    op.dest = {l, t, l + rng.range(1, 2 * tw), t + rng.range(1, 2 * th)};
    std::optional<host::Clip> clip;
    if (rng.chance(50)) {
      // Corners are drawn independently, so the clip can be empty or inverted, or reach two pixels
      // past the target.
      RECTL c{rng.range(0, tw), rng.range(0, th), rng.range(0, tw + 2), rng.range(0, th + 2)};
      clip.emplace(host::Clip::rect(c));
      op.clip = std::vector<RECTL>{c};
    }
    bool transparent = rng.chance(50);
    // Taking the key from the source rectangle's first pixel guarantees at least one transparent
    // pixel.
    uint32_t key = source_image.at(op.source_rect.left, op.source_rect.top);
    // The model's mask: source pixels other than the key.
    model::Image keep{sw, sh, 1, std::vector<uint32_t>(size_t(sw) * sh, 1)};
    if (transparent) {
      // Built over the whole source image with the same row-major indexing, so mask_at at the
      // rectangle's corner lines each mask pixel up with its source pixel.
      for (size_t k = 0; k < keep.px.size(); ++k) keep.px[k] = source_image.px[k] != key;
      op.mask = &keep;
      op.mask_at = {op.source_rect.left, op.source_rect.top};
    }
    RECTL dest = op.dest, source = op.source_rect;
    BLENDOBJ opaque{{AC_SRC_OVER, 0, 255, 0}};
    // The blend has constant alpha 255 and no per-pixel alpha, so it must equal a plain
    // nearest-rule stretch.
    BOOL got = transparent ? EngTransparentBlt(trg.surface(), src.surface(), clip ? clip->get() : nullptr, nullptr,
                                               &dest, &source, key, 0)
                           : EngAlphaBlend(trg.surface(), src.surface(), clip ? clip->get() : nullptr, nullptr, &dest,
                                           &source, &opaque);
    model::Image expected = before;
    ASSERT_TRUE(got) << "seed " << base + i;
    ASSERT_TRUE(model::stretch_blt(expected, op));
    // Gets the bytes taken before the call as well as the expected image. An empty string means
    // they match.
    std::string diff = testsupport::compare_surface(trg.surface(), raw, expected);
    ASSERT_TRUE(diff.empty()) << "seed " << base + i << (transparent ? " transparent: " : " blend: ") << diff;
  }
}

// ---- Gradients ------------------------------------------------------------------------------

TEST(EngGradientFill, RectanglesRampByColumnsOrRows) {
  host::Bitmap trg(4, 2, BMF_24BPP);
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 2, 0xFF00, 0, 0x8000, 0}};
  GRADIENT_RECT r{0, 1};
  ASSERT_TRUE(EngGradientFill(trg.surface(), nullptr, nullptr, v, 2, &r, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  // Red: 0xFF00 * x / 4 >> 8 = 0, 0x3F, 0x7F, 0xBF; blue: 0x8000 * x / 4 >> 8 = 0, 0x20, 0x40, 0x60.
  EXPECT_EQ(pixels(trg, 1), (std::vector<uint32_t>{0x000000, 0x20003F, 0x40007F, 0x6000BF}));
  // Vertically, row 0 is 0, and row 1 has red 0xFF00 / 2 >> 8 = 0x7F and blue 0x8000 / 2 >> 8 =
  // 0x40.
  ASSERT_TRUE(EngGradientFill(trg.surface(), nullptr, nullptr, v, 2, &r, 1, nullptr, nullptr, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(pixels(trg, 0), (std::vector<uint32_t>(4, 0)));
  EXPECT_EQ(pixels(trg, 1), (std::vector<uint32_t>(4, 0x40007F)));
}

TEST(EngGradientFill, TriangleTakesThePixelsWhoseCentresAreInside) {
  host::Bitmap trg = row_of(BMF_8BPP, {9, 9, 9, 9}, 4);
  // A right triangle over the top-left half of a 4 x 4 square, one grey everywhere: centres
  // (x + 1/2, y + 1/2) with x + y < 3 are inside, those on the diagonal (x + y = 3) lie on a
  // right edge and are left out.
  TRIVERTEX v[3] = {{0, 0, 0x8000, 0x8000, 0x8000, 0}, {4, 0, 0x8000, 0x8000, 0x8000, 0}, {0, 4, 0x8000, 0x8000, 0x8000, 0}};
  GRADIENT_TRIANGLE t{0, 1, 2};
  ASSERT_TRUE(EngGradientFill(trg.surface(), nullptr, nullptr, v, 3, &t, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 4; ++x) EXPECT_EQ(pixels(trg, y)[size_t(x)], x + y < 3 ? 128u : 9u) << x << "," << y;

  // Two triangles sharing the diagonal cover every pixel of the square exactly once.
  host::Bitmap count = row_of(BMF_8BPP, {0, 0, 0, 0}, 4);
  // Channel 0x100 >> 8 = 1, so each triangle adds 1 to every pixel it covers, and `count` counts
  // coverage.
  TRIVERTEX w[4] = {{0, 0, 0x100, 0x100, 0x100, 0}, {4, 0, 0x100, 0x100, 0x100, 0}, {0, 4, 0x100, 0x100, 0x100, 0},
                    {4, 4, 0x100, 0x100, 0x100, 0}};
  GRADIENT_TRIANGLE halves[2] = {{0, 1, 2}, {1, 3, 2}};
  host::Bitmap one = row_of(BMF_8BPP, {0, 0, 0, 0}, 4);
  for (const GRADIENT_TRIANGLE& h : halves) {
    host::Bitmap layer = row_of(BMF_8BPP, {0, 0, 0, 0}, 4);
    GRADIENT_TRIANGLE tri = h;
    ASSERT_TRUE(EngGradientFill(layer.surface(), nullptr, nullptr, w, 4, &tri, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 4; ++x) count.row(y)[x] = uint8_t(count.row(y)[x] + layer.row(y)[x]);
  }
  // A count of 1 everywhere means no gap and no double coverage along the shared diagonal.
  for (LONG y = 0; y < 4; ++y) EXPECT_EQ(pixels(count, y), (std::vector<uint32_t>(4, 1))) << "row " << y;
}

TEST(EngGradientFill, GreyAndMonoTargetsAndRefusals) {
  host::Bitmap mono = row_of(BMF_1BPP, {0, 0, 0, 0});
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 1, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_RECT r{0, 1};
  ASSERT_TRUE(EngGradientFill(mono.surface(), nullptr, nullptr, v, 2, &r, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  // Grey 0, 63, 127, 191 screened: covers 0, 63, 128, 192 against the first matrix row's
  // entries 0, 128, 32, 160.
  EXPECT_EQ(pixels(mono), (std::vector<uint32_t>{0, 0, 1, 1}));
  // Refers to vertex 2, while only two vertices are passed.
  GRADIENT_RECT out_of_range{0, 2};
  TRIVERTEX far[3] = {{0, 0, 0, 0, 0, 0}, {1 << 28, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
  GRADIENT_TRIANGLE t{0, 1, 2};
  host::Bitmap trg = row_of(BMF_8BPP, {5, 5, 5, 5});
  EXPECT_FALSE(EngGradientFill(trg.surface(), nullptr, nullptr, v, 2, &out_of_range, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  // These cases cover null vertices, an unknown mode of 7, a far vertex and a null target, and
  // none may change `trg`.
  EXPECT_FALSE(EngGradientFill(trg.surface(), nullptr, nullptr, nullptr, 2, &r, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_FALSE(EngGradientFill(trg.surface(), nullptr, nullptr, v, 2, &r, 1, nullptr, nullptr, 7));
  EXPECT_FALSE(EngGradientFill(trg.surface(), nullptr, nullptr, far, 3, &t, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
  EXPECT_FALSE(EngGradientFill(nullptr, nullptr, nullptr, v, 2, &r, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(pixels(trg), (std::vector<uint32_t>{5, 5, 5, 5}));
}

// ---- Parallelograms -------------------------------------------------------------------------

TEST(EngPlgBlt, QuarterTurnByHand) {
  // Source 2 x 1 (a b) onto the parallelogram P0 = (1, 0), P1 = (1, 2), P2 = (0, 0): the top
  // edge runs down the right side, so the picture turns a quarter and reads a over b.
  host::Bitmap src = row_of(BMF_8BPP, {10, 20}), trg = row_of(BMF_8BPP, {0, 0}, 2);
  // POINTFIX is 28.4, so 16 is one pixel.
  POINTFIX p[3] = {{16, 0}, {16, 32}, {0, 0}};
  RECTL source{0, 0, 2, 1};
  ASSERT_TRUE(EngPlgBlt(trg.surface(), src.surface(), nullptr, nullptr, nullptr, nullptr, nullptr, p, &source, nullptr,
                        COLORONCOLOR));
  EXPECT_EQ(pixels(trg, 0), (std::vector<uint32_t>{10, 0}));
  EXPECT_EQ(pixels(trg, 1), (std::vector<uint32_t>{20, 0}));
  // Three columns from a two-pixel source are refused, as are null points.
  RECTL outside{0, 0, 3, 1};
  EXPECT_FALSE(EngPlgBlt(trg.surface(), src.surface(), nullptr, nullptr, nullptr, nullptr, nullptr, p, &outside, nullptr,
                         COLORONCOLOR));
  EXPECT_FALSE(EngPlgBlt(trg.surface(), src.surface(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &source,
                         nullptr, COLORONCOLOR));
}

// Random parallelograms, sheared and turned, with masks and clips, against the model's solution
// of the mapping; axis-aligned ones must also equal the stretch model.
TEST(PassThroughRandom, PlgBltMatchesTheModel) {
  uint32_t base = testsupport::base_seed(20270303u);
  // Each iteration reseeds with base + i, so a failing seed reproduces alone.
  for (uint32_t i = 0; i < 300; ++i) {
    testsupport::Rng rng(base + i);
    ULONG tf = rng.pick<ULONG>({BMF_1BPP, BMF_8BPP, BMF_24BPP});
    LONG tw = rng.range(1, 24), th = rng.range(1, 12), sw = rng.range(1, 10), sh = rng.range(1, 8);
    host::Bitmap trg = testsupport::random_bitmap(rng, tw, th, tf), src = testsupport::random_bitmap(rng, sw, sh, tf);
    host::Bitmap mask = testsupport::random_bitmap(rng, sw, sh, BMF_1BPP);
    model::Image before = model::read_surface(trg.surface()), s = model::read_surface(src.surface());
    model::Image m = model::read_surface(mask.surface());
    std::vector<uint8_t> raw = testsupport::surface_bytes(trg.surface());
    bool aligned = rng.chance(40), use_mask = rng.chance(40);
    POINTFIX p[3];
    RECTL d{rng.range(-3, tw), rng.range(-3, th), 0, 0};
    // About 30% of cases invert each axis, to exercise mirroring.
    d.right = d.left + (rng.chance(30) ? -1 : 1) * rng.range(1, tw);
    d.bottom = d.top + (rng.chance(30) ? -1 : 1) * rng.range(1, th);
    if (aligned) {
      // P0 top-left, P1 top-right and P2 bottom-left, in 28.4, describe the same mapping as a
      // stretch onto d.
      p[0] = {16 * d.left, 16 * d.top}, p[1] = {16 * d.right, 16 * d.top}, p[2] = {16 * d.left, 16 * d.bottom};
    } else {
      // Free points may lie up to one pixel outside the target on every side.
      for (auto& q : p) q = {rng.range(-16, 16 * tw + 16), rng.range(-16, 16 * th + 16)};
    }
    RECTL source{0, 0, sw, sh};
    POINTL at{0, 0};
    std::optional<host::Clip> clip;
    // Two overlapping rectangles: the left half plus one column, and the bottom-right quarter.
    if (rng.chance(50)) clip.emplace(host::Clip::complex({{0, 0, tw / 2 + 1, th}, {tw / 2, th / 2, tw, th}}));
    ASSERT_TRUE(EngPlgBlt(trg.surface(), src.surface(), use_mask ? mask.surface() : nullptr, clip ? clip->get() : nullptr,
                          nullptr, nullptr, nullptr, p, &source, &at, COLORONCOLOR));
    model::Image expected = before;
    for (LONG y = 0; y < th; ++y)
      for (LONG x = 0; x < tw; ++x) {
        int64_t sx, sy;
        // Repeats that clip by hand. The loop already keeps x < tw and y < th, so only the lower
        // bounds of the second rectangle need testing.
        bool in_clip = !clip || (x < tw / 2 + 1) || (x >= tw / 2 && y >= th / 2);
        // plg_source reports whether the target pixel maps into the source and where. A mask bit
        // of 1 lets the source pixel through.
        if (in_clip && model::plg_source(p, sw, sh, x, y, sx, sy) && (!use_mask || m.at(LONG(sx), LONG(sy))))
          expected.at(x, y) = s.at(LONG(sx), LONG(sy));
      }
    std::string diff = testsupport::compare_surface(trg.surface(), raw, expected);
    ASSERT_TRUE(diff.empty()) << "seed " << base + i << ": " << diff;
    // For aligned cases the engine result must also equal the stretch model under the same mask
    // and clip.
    if (aligned) {
      model::StretchOperation op;
      op.source = &s;
      op.source_rect = source;
      op.mask = use_mask ? &m : nullptr;
      op.target = testsupport::model_target(tf);
      op.dest = d;
      if (clip) op.clip = std::vector<RECTL>{{0, 0, tw / 2 + 1, th}, {tw / 2, th / 2, tw, th}};
      model::Image stretched = before;
      ASSERT_TRUE(model::stretch_blt(stretched, op));
      ASSERT_TRUE(testsupport::compare_surface(trg.surface(), raw, stretched).empty()) << "seed " << base + i;
    }
  }
}

}  // namespace
