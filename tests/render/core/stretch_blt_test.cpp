// KoRipStretchBlt: grey stretching and screening at device resolution on 1-bit bands,
// mirroring, the stretch mode per band format, lifting of image black on 24-bit bands, and the
// engine taking over when the module's path fails.
#include <algorithm>
#include <random>

#include "core/black_lift.h"
#include "core/engine_guards.h"
#include "platform/engine/surface.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"
#include "transfer_test_support.h"

namespace {

using platform::testing::CallLogScope;
using platform::testing::FaultScope;

constexpr uint32_t Seed = 92117;

host::Bitmap photograph(LONG w, LONG h, uint32_t seed) {
  std::mt19937 rng(seed);
  host::Bitmap b(w, h, BMF_24BPP);
  render_test::fill_random(b, rng);
  return b;
}

// The source as grey (blue, green, red bytes), as the model sees it.
host::Bitmap grey_of(const host::Bitmap& source) {
  const SIZEL size = source.surface()->sizlBitmap;
  host::Bitmap grey(size.cx, size.cy, BMF_8BPP);
  for (LONG y = 0; y < size.cy; ++y)
    for (LONG x = 0; x < size.cx; ++x) {
      const uint8_t* p = source.row(y) + 3 * x;
      grey.row(y)[x] = grey_model::luminance(p[2], p[1], p[0]);
    }
  return grey;
}

ULONG last_stretch_mode(const CallLogScope& log) {
  const auto calls = log.calls_of("EngStretchBlt");
  return calls.empty() ? 0 : calls.back().stretch_mode;
}

class StretchBlt : public transfer_test::TransferTest {
 protected:
  BOOL stretch(const host::Bitmap& band, const host::Bitmap& source, RECTL dest, XLATEOBJ* xlate,
               CLIPOBJ* clip = nullptr, SURFOBJ* mask = nullptr, ULONG mode = HALFTONE) {
    RECTL src{0, 0, source.surface()->sizlBitmap.cx, source.surface()->sizlBitmap.cy};
    POINTL mask_at{0, 0};
    return KoRipStretchBlt(&ctx_, band.surface(), source.surface(), mask, clip, xlate, nullptr,
                           nullptr, &dest, &src, mask ? &mask_at : nullptr, mode);
  }
  size_t live() const { return engine::live_surface_count() - (ctx_.StampMask ? 1 : 0); }
};

// On a 1-bit band the grey image is stretched (nearest pixel) and then screened once at the
// destination's page position; a mirrored destination gives the mirrored image in the
// normalised rectangle. Only the part of the destination inside the band and the clip is
// drawn, pixel for pixel as the whole destination stretched at once would show it.
TEST_F(StretchBlt, OneBitBandScreensTheGreyStretchAtDeviceResolution) {
  host::Bitmap source = photograph(13, 9, Seed);
  host::Bitmap grey = grey_of(source);
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(BMF_1BPP));
  ctx_.info.bandOrigin = POINTL{7, 300};
  const std::vector<RECTL> no_clip;
  const std::vector<RECTL> bars = {RECTL{0, 0, 9, 24}, RECTL{14, 5, 33, 12}, RECTL{14, 15, 40, 17}};
  const struct { const char* name; RECTL dest; const std::vector<RECTL>& clip; } cases[] = {
      {"upright", {3, 2, 29, 20}, no_clip},
      {"mirrored left to right", {29, 2, 3, 20}, no_clip},
      {"mirrored top to bottom", {3, 20, 29, 2}, no_clip},
      {"mirrored both ways, cut by every edge of the band", {47, 30, -9, -7}, no_clip},
      {"cut by the band's top, through a clip", {-4, -11, 35, 19}, bars},
      {"mirrored left to right, cut by the band, through a clip", {45, -3, 1, 22}, bars},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Bitmap band(40, 24, BMF_1BPP);
    host::Clip clip = c.clip.empty() ? host::Clip::trivial() : host::Clip::complex(c.clip);
    CallLogScope log;
    const size_t before = live();
    ASSERT_TRUE(stretch(band, source, c.dest, xlate.get(), clip.get()));
    EXPECT_EQ(live(), before);
    EXPECT_EQ(last_stretch_mode(log), ULONG(COLORONCOLOR));
    EXPECT_EQ(ctx_.status, StatusMarked | StatusMultiLevel);
    // The reference: the model's grey image stretched over the whole destination at once.
    const RECTL n{std::min(c.dest.left, c.dest.right), std::min(c.dest.top, c.dest.bottom),
                  std::max(c.dest.left, c.dest.right), std::max(c.dest.top, c.dest.bottom)};
    const LONG w = n.right - n.left, h = n.bottom - n.top;
    const bool flip_x = c.dest.right < c.dest.left, flip_y = c.dest.bottom < c.dest.top;
    host::Bitmap stretched(w, h, BMF_8BPP);
    RECTL to{0, 0, w, h}, from{0, 0, 13, 9};
    ASSERT_TRUE(EngStretchBlt(stretched.surface(), grey.surface(), nullptr, nullptr, nullptr, nullptr,
                              nullptr, &to, &from, nullptr, COLORONCOLOR));
    int drawn = 0;
    for (LONG y = 0; y < 24; ++y)
      for (LONG x = 0; x < 40; ++x) {
        bool inside = x >= n.left && x < n.right && y >= n.top && y < n.bottom;
        if (!c.clip.empty()) {
          bool in_clip = false;
          for (const RECTL& r : c.clip) in_clip |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
          inside &= in_clip;
        }
        if (!inside) {
          ASSERT_FALSE(render_test::bit_at(band, x, y)) << x << "," << y;  // untouched (0)
          continue;
        }
        const LONG i = x - n.left, j = y - n.top;
        const uint8_t g = stretched.row(flip_y ? h - 1 - j : j)[flip_x ? w - 1 - i : i];
        ASSERT_EQ(render_test::bit_at(band, x, y), grey_model::paper(table_, x + 7, y + 300, g)) << x << "," << y;
        ++drawn;
      }
    EXPECT_GT(drawn, 0);
  }
}

// A destination far larger than any bitmap the engine will make: the band shows its own part
// of it, screened by the module, instead of the engine's halftoning of the whole.
TEST_F(StretchBlt, OneBitBandDrawsItsPartOfAHugeDestination) {
  host::Bitmap source = photograph(13, 9, Seed + 4);
  host::Bitmap grey = grey_of(source);
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(BMF_1BPP));
  ctx_.info.bandOrigin = POINTL{0, 5000};
  constexpr int64_t Half = int64_t{1} << 17;  // a 2^18 x 2^18 destination: 64 GB at 8 bits
  const RECTL dest{LONG(Half), LONG(-Half), LONG(-Half), LONG(Half)};  // mirrored left to right
  host::Bitmap band(48, 16, BMF_1BPP);
  CallLogScope log;
  const size_t before = live();
  ASSERT_TRUE(stretch(band, source, dest, xlate.get()));
  EXPECT_EQ(live(), before);
  EXPECT_EQ(last_stretch_mode(log), ULONG(COLORONCOLOR));
  // Nearest rule: target position i of D shows source position floor((2i + 1) S / 2D).
  for (LONG y = 0; y < 16; ++y)
    for (LONG x = 0; x < 48; ++x) {
      const int64_t i = 2 * Half - 1 - (x + Half), j = y + Half;
      const int64_t sx = (2 * i + 1) * 13 / (4 * Half), sy = (2 * j + 1) * 9 / (4 * Half);
      const uint8_t g = grey.row(LONG(sy))[sx];
      ASSERT_EQ(render_test::bit_at(band, x, y), grey_model::paper(table_, x, y + 5000, g)) << x << "," << y;
    }
}

TEST_F(StretchBlt, StretchModeFollowsTheBandFormat) {
  host::Bitmap source = photograph(100, 100, Seed + 1);
  ctx_.info.stretchMode = HALFTONE;
  const struct { const char* name; ULONG format; LONG side; bool engine_halftone; ULONG mode; bool xlate_passed; } cases[] = {
      {"24-bit shrinking uses stretchMode", BMF_24BPP, 50, false, HALFTONE, true},
      {"24-bit enlarging", BMF_24BPP, 200, false, COLORONCOLOR, true},
      {"8-bit, grey without translation", BMF_8BPP, 50, false, COLORONCOLOR, false},
      {"1-bit, engine halftoning", BMF_1BPP, 200, true, HALFTONE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Bitmap band(200, 200, c.format);
    host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(c.format));
    ctx_.info.engineHalftone = c.engine_halftone;
    CallLogScope log;
    ASSERT_TRUE(stretch(band, source, RECTL{0, 0, c.side, c.side}, xlate.get(), nullptr, nullptr, BLACKONWHITE));
    const auto calls = log.calls_of("EngStretchBlt");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].stretch_mode, c.mode);
    EXPECT_EQ(calls[0].translation, c.xlate_passed);
  }
  ctx_.info.engineHalftone = 0;
}

TEST_F(StretchBlt, FailedScreeningLeavesTheStretchToTheEnginesHalftone) {
  host::Bitmap source = photograph(10, 10, Seed + 2);
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(BMF_1BPP));
  // The grey copy, the work bitmap and the screened bitmap are created in that order.
  for (int nth : {1, 2, 3}) {
    SCOPED_TRACE(nth);
    host::Bitmap band(30, 30, BMF_1BPP);
    CallLogScope log;
    const size_t before = live();
    {
      FaultScope fault("EngCreateBitmap", nth);
      ASSERT_TRUE(stretch(band, source, RECTL{0, 0, 20, 20}, xlate.get()));
    }
    EXPECT_EQ(live(), before);
    EXPECT_EQ(last_stretch_mode(log), ULONG(HALFTONE));
    EXPECT_TRUE(log.calls_of("EngStretchBlt").back().translation);
  }
}

// A mask on a 1-bit band: the band keeps its pixels where the mask is 0.
TEST_F(StretchBlt, MaskedStretchOnOneBitBandKeepsTheBandOutsideTheMask) {
  host::Bitmap source = photograph(16, 16, Seed + 3);
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(BMF_1BPP));
  host::Bitmap mask(16, 16, BMF_1BPP);
  for (LONG y = 0; y < 16; ++y) mask.row(y)[0] = 0xFF;  // left half only
  host::Bitmap band(16, 16, BMF_1BPP);
  transfer_test::fill_bytes(band, 0x00);
  ASSERT_TRUE(stretch(band, source, RECTL{0, 0, 16, 16}, xlate.get(), nullptr, mask.surface()));
  for (LONG y = 0; y < 16; ++y) EXPECT_EQ(band.row(y)[1], 0) << y;
}

using transfer_test::is_black;

// Lifting on a 24-bit band over every method the sizes choose: a black source lifted inside
// the destination (and clip), the black band untouched outside.
TEST_F(StretchBlt, LiftsImageBlackOnTwentyFourBitBands) {
  const struct { const char* name; LONG band_w, band_h; RECTL dest; bool clip; } cases[] = {
      {"staged at destination size", 200, 100, {10, 10, 16, 16}, false},
      {"staged at source size", 200, 100, {10, 10, 40, 40}, false},
      {"lifted on the band", 20, 20, {2, 3, 18, 19}, false},
      {"lifted through the clip", 20, 20, {2, 3, 18, 19}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Bitmap source(8, 8, BMF_24BPP);  // black
    host::Bitmap band(c.band_w, c.band_h, BMF_24BPP);
    host::Clip clip = c.clip ? host::Clip::complex({RECTL{0, 0, 10, 20}, RECTL{12, 0, 20, 20}})
                             : host::Clip::trivial();
    ctx_.info.liftImageBlack = 1;
    const size_t before = live();
    ASSERT_TRUE(stretch(band, source, c.dest, nullptr, clip.get(), nullptr, COLORONCOLOR));
    EXPECT_EQ(live(), before);
    EXPECT_EQ(ctx_.info.liftImageBlack, 1);
    for (LONG y = 0; y < c.band_h; ++y)
      for (LONG x = 0; x < c.band_w; ++x) {
        const bool inside = x >= c.dest.left && x < c.dest.right && y >= c.dest.top &&
                            y < c.dest.bottom && (!c.clip || x < 10 || x >= 12);
        const uint8_t* p = band.row(y) + 3 * x;
        if (inside)
          ASSERT_TRUE(p[0] == 1 && p[1] == 1 && p[2] == 1) << x << "," << y;
        else
          ASSERT_TRUE(is_black(band, x, y)) << x << "," << y;
      }
  }
}

// A masked stretch on a 24-bit band lifts only where the mask let the source through; the mask
// point names the mask pixel of the source rectangle's top-left corner, as the engine reads it.
TEST_F(StretchBlt, MaskedStretchLiftsOnlyWhereTheMaskDrew) {
  host::Bitmap source(16, 8, BMF_24BPP);  // black
  host::Bitmap mask(8, 8, BMF_1BPP);
  for (LONG y = 0; y < 8; ++y) mask.row(y)[0] = 0xF0;  // the left half of the source rectangle
  host::Bitmap band(20, 20, BMF_24BPP);
  ctx_.info.liftImageBlack = 1;
  RECTL dest{2, 2, 18, 18}, src{8, 0, 16, 8};
  POINTL mask_at{0, 0};
  ASSERT_TRUE(KoRipStretchBlt(&ctx_, band.surface(), source.surface(), mask.surface(), nullptr,
                              nullptr, nullptr, nullptr, &dest, &src, &mask_at, COLORONCOLOR));
  EXPECT_EQ(ctx_.info.liftImageBlack, 1);
  for (LONG y = 0; y < 20; ++y)
    for (LONG x = 0; x < 20; ++x) {
      const bool drawn = x >= 2 && x < 10 && y >= 2 && y < 18;
      const uint8_t* p = band.row(y) + 3 * x;
      ASSERT_EQ(p[0], drawn ? 1 : 0) << x << "," << y;
    }
}

// Staged at destination size on a 24-bit band, the staging copy covers the visible part of the
// destination only, and the band shows what the engine's stretch of the whole destination shows,
// lifted.
TEST_F(StretchBlt, StagedStretchCoversTheVisiblePartOnly) {
  std::mt19937 rng(Seed + 5);
  host::Bitmap source(40, 40, BMF_24BPP);
  for (LONG y = 0; y < 40; ++y)
    for (LONG x = 0; x < 40; ++x)
      for (int k = 0; k < 3; ++k) source.row(y)[3 * x + k] = (x + y) % 3 == 0 ? 0 : uint8_t(1 + rng() % 255);
  const std::vector<RECTL> none;
  const std::vector<RECTL> bars = {RECTL{0, 0, 193, 100}, RECTL{196, 12, 200, 20}};
  const struct { const char* name; RECTL dest; const std::vector<RECTL>& clip; RECTL visible; } cases[] = {
      {"mirrored left to right, cut by the band's right edge", {205, 10, 190, 26}, none, {190, 10, 200, 26}},
      {"mirrored top to bottom, cut by the band's top, through a clip", {185, 20, 201, -5}, bars, {185, 0, 200, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Bitmap band(200, 100, BMF_24BPP), reference(200, 100, BMF_24BPP);
    transfer_test::fill_bytes(band, 0x5A);
    transfer_test::fill_bytes(reference, 0x5A);
    host::Clip clip = c.clip.empty() ? host::Clip::trivial() : host::Clip::complex(c.clip);
    RECTL dest = c.dest, src{0, 0, 40, 40};
    ASSERT_TRUE(EngStretchBlt(reference.surface(), source.surface(), nullptr, clip.get(), nullptr, nullptr,
                              nullptr, &dest, &src, nullptr, COLORONCOLOR));
    ASSERT_TRUE(LiftBlackPixels(reference.surface(), nullptr, c.visible));
    ctx_.info.liftImageBlack = 1;
    CallLogScope log;
    const size_t before = live();
    ASSERT_TRUE(stretch(band, source, c.dest, nullptr, clip.get(), nullptr, COLORONCOLOR));
    EXPECT_EQ(live(), before);
    EXPECT_EQ(ctx_.info.liftImageBlack, 1);
    const auto copies = log.calls_of("EngBitBlt");
    ASSERT_EQ(copies.size(), 1u);  // the staging copy onto the band
    ASSERT_TRUE(copies[0].target.has_value());
    EXPECT_EQ(copies[0].target->left, c.visible.left);
    EXPECT_EQ(copies[0].target->top, c.visible.top);
    EXPECT_EQ(copies[0].target->right, c.visible.right);
    EXPECT_EQ(copies[0].target->bottom, c.visible.bottom);
    EXPECT_TRUE(transfer_test::same_pixels(band, reference, 600, 100));
  }
}

// Destinations whose size does not fit 32 bits never reach the module's work bitmaps.
TEST_F(StretchBlt, HugeDestinationsStayWithTheEngine) {
  host::Bitmap source(8, 8, BMF_24BPP);
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(BMF_1BPP));
  for (ULONG format : {ULONG(BMF_1BPP), ULONG(BMF_24BPP)}) {
    host::Bitmap band(16, 16, format);
    ctx_.info.liftImageBlack = 1;
    const size_t before = live();
    stretch(band, source, RECTL{INT32_MIN, 0, INT32_MAX, 8}, format == BMF_1BPP ? xlate.get() : nullptr);
    EXPECT_EQ(live(), before);
  }
}

TEST_F(StretchBlt, FailedLiftingLeavesTheEnginesStretch) {
  for (const char* function : {"EngCreateBitmap", "EngLockSurface"}) {
    SCOPED_TRACE(function);
    host::Bitmap source(8, 8, BMF_24BPP);
    host::Bitmap band(200, 100, BMF_24BPP);
    ctx_.info.liftImageBlack = 1;
    const size_t before = live();
    {
      FaultScope fault(function, 1);
      ASSERT_TRUE(stretch(band, source, RECTL{10, 10, 16, 16}, nullptr, nullptr, nullptr, COLORONCOLOR));
    }
    EXPECT_EQ(live(), before);
    EXPECT_EQ(ctx_.info.liftImageBlack, 0);
    EXPECT_TRUE(is_black(band, 12, 12));  // drawn by the engine, not lifted
  }
}

}  // namespace
