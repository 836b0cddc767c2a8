// KoRipBitBlt and KoRipCopyBits: reduction and screening on 1-bit bands, lifting of image
// black on 24-bit bands, the pattern stage, and the fallback of every own path to the engine.
#include <random>

#include "core/black_lift.h"
#include "core/colour_reduction.h"
#include "core/engine_guards.h"
#include "platform/engine/surface.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"
#include "transfer_test_support.h"

namespace {

using platform::testing::CallLogScope;
using platform::testing::FaultScope;
using render_test::bit_at;

// Printed through SCOPED_TRACE in tests that use it, so a failing random image can be rebuilt.
constexpr uint32_t Seed = 40511;

// Random 24-bit image, which may contain black pixels or zero bytes anywhere.
host::Bitmap photograph(LONG w, LONG h, std::mt19937& rng) {
  host::Bitmap b(w, h, BMF_24BPP);
  render_test::fill_random(b, rng);
  return b;
}

// A 24-bit image with black pixels at every third position, the rest random and never black.
host::Bitmap image_with_black(LONG w, LONG h, std::mt19937& rng) {
  host::Bitmap b(w, h, BMF_24BPP);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      uint8_t* p = b.row(y) + 3 * x;
      // For example, row 0 is black at x = 0, 3, 6 and row 1 at x = 1, 4, 7.
      const bool black = (x + 2 * y) % 3 == 0;
      // Non-black pixels get every channel in 1..255, so a zero byte appears only in black pixels.
      for (int c = 0; c < 3; ++c) p[c] = black ? 0 : uint8_t(1 + rng() % 255);
    }
  return b;
}

using transfer_test::is_black;
// A lifted pixel has all three bytes equal to 1. That is what black source pixels become on a
// 24-bit band when lifting is on.
bool is_lifted(const host::Bitmap& b, LONG x, LONG y) {
  const uint8_t* p = b.row(y) + 3 * x;
  return p[0] == 1 && p[1] == 1 && p[2] == 1;
}

// live() leaves out the context's cached StampMask, so before-and-after counts show bitmaps leaked
// by one call even when that call created the cache.
class BitBlt : public transfer_test::TransferTest {
 protected:
  // Engine bitmaps alive, the context's cached mask aside.
  size_t live() const { return engine::live_surface_count() - (ctx_.StampMask ? 1 : 0); }
};

// The module reduces and screens the photograph itself, so the final EngBitBlt gets no
// translation. With engineHalftone set, it instead hands one translated EngBitBlt to the engine.
TEST_F(BitBlt, PhotographOnOneBitBandIsTheScreenedCopyWithoutTranslation) {
  std::mt19937 rng(Seed);
  SCOPED_TRACE("seed " + std::to_string(Seed));
  host::Bitmap source = photograph(40, 20, rng);
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(BMF_1BPP));
  // The band origin shifts page positions. For example, source pixel (x,y) lands at band (x+5,
  // y+3), which is page (x+105, y+40), and the model screens it there.
  ctx_.info.bandOrigin = POINTL{100, 37};
  host::Bitmap band(64, 32, BMF_1BPP);
  RECTL rect{5, 3, 45, 23};
  POINTL from{0, 0};
  {
    CallLogScope log;
    ASSERT_TRUE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, nullptr, xlate.get(),
                            &rect, &from, nullptr, nullptr, nullptr, 0xCCCC));
    const auto calls = log.calls_of("EngBitBlt");
    ASSERT_FALSE(calls.empty());
    EXPECT_FALSE(calls.back().translation);
  }
  // Both status bits are set by the own 1-bit path.
  EXPECT_EQ(ctx_.status, StatusMarked | StatusMultiLevel);
  // The model: grey of every source pixel screened at its page position.
  for (LONG y = 0; y < 20; ++y)
    for (LONG x = 0; x < 40; ++x) {
      const uint8_t* p = source.row(y) + 3 * x;
      const uint8_t grey = grey_model::luminance(p[2], p[1], p[0]);
      ASSERT_EQ(bit_at(band, x + 5, y + 3), grey_model::paper(table_, x + 105, y + 40, grey))
          << "pixel " << x << "," << y;
    }

  // With engine halftoning requested, the module does no reduction of its own, so exactly one
  // EngBitBlt carries the translation.
  ctx_.info.engineHalftone = 1;
  CallLogScope log;
  ASSERT_TRUE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, nullptr, xlate.get(),
                          &rect, &from, nullptr, nullptr, nullptr, 0xCCCC));
  ASSERT_EQ(log.calls_of("EngBitBlt").size(), 1u);
  EXPECT_TRUE(log.calls_of("EngBitBlt")[0].translation);
}

TEST_F(BitBlt, InvalidContextChangesNothing) {
  host::Bitmap band(8, 8, BMF_24BPP);
  // A context size the module rejects: both entry points return false and leave status at 0.
  ctx_.info.size = 48;
  EXPECT_FALSE(KoRipBitBlt(&ctx_, band.surface(), nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, 0x0000));
  EXPECT_FALSE(KoRipCopyBits(&ctx_, band.surface(), band.surface(), nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ctx_.status, 0u);
}

// Copies onto a 24-bit band: black source pixels are lifted, black band pixels outside the
// copied area stay black, whichever method the area's size chooses.
TEST_F(BitBlt, CopyLiftsImageBlackOnlyInsideTheCopiedArea) {
  // Each case fixes the area's size, which chooses staged or direct copying, and the entry point.
  struct Case {
    const char* name;
    LONG w, h;
    size_t transfers;  // staged copies go through the staging bitmap: two transfers
    bool copy_bits;
  };
  // The threshold counts 24 bits per pixel: 4x4x24 = 384 ≤ 400 is staged, while 5x4x24 = 480 and
  // 8x6x24 = 1152 are direct.
  const Case cases[] = {
      {"4x4 staged (384 <= 400)", 4, 4, 2, true},
      {"5x4 direct (480 > 400)", 5, 4, 1, true},
      {"4x4 staged through BitBlt", 4, 4, 2, false},
      {"8x6 direct through BitBlt", 8, 6, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reseeding in every case gives each one the same source image.
    std::mt19937 rng(Seed + 1);
    host::Bitmap source = image_with_black(12, 8, rng);
    host::Bitmap band(40, 10, BMF_24BPP);  // all black
    ctx_.info.liftImageBlack = 1;
    // Band (x,y) reads source (x-28, y-2), because the area starts at (30,3) and the source point
    // is (2,1).
    RECTL rect{30, 3, 30 + c.w, 3 + c.h};
    POINTL from{2, 1};
    CallLogScope log;
    if (c.copy_bits)
      ASSERT_TRUE(KoRipCopyBits(&ctx_, band.surface(), source.surface(), nullptr, nullptr, &rect, &from));
    else
      ASSERT_TRUE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, nullptr, nullptr,
                              &rect, &from, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_EQ(log.calls_of("EngBitBlt").size() + log.calls_of("EngCopyBits").size(), c.transfers);
    // A successful lift keeps the flag on; only failures switch it off.
    EXPECT_EQ(ctx_.info.liftImageBlack, 1);
    for (LONG y = 0; y < 10; ++y)
      for (LONG x = 0; x < 40; ++x) {
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        if (!inside) {
          ASSERT_TRUE(is_black(band, x, y)) << x << "," << y;
        } else if (is_black(source, x - 28, y - 2)) {
          ASSERT_TRUE(is_lifted(band, x, y)) << x << "," << y;
        } else {
          ASSERT_EQ(std::memcmp(band.row(y) + 3 * x, source.row(y - 2) + 3 * (x - 28), 3), 0);
        }
      }
  }
}

// Only pixels inside one of the clip's two rectangles may be lifted. Band pixels between or below
// them stay black.
TEST_F(BitBlt, LiftThroughAComplexClipStaysInsideTheClip) {
  std::mt19937 rng(Seed + 2);
  host::Bitmap source = image_with_black(30, 10, rng);
  host::Bitmap band(30, 10, BMF_24BPP);
  host::Clip clip = host::Clip::complex({RECTL{0, 0, 10, 10}, RECTL{20, 0, 30, 5}});
  ctx_.info.liftImageBlack = 1;
  RECTL rect{0, 0, 30, 10};
  POINTL from{0, 0};
  ASSERT_TRUE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, clip.get(), nullptr,
                          &rect, &from, nullptr, nullptr, nullptr, 0xCCCC));
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 30; ++x) {
      const bool inside = x < 10 || (x >= 20 && y < 5);
      if (!inside || !is_black(source, x, y)) continue;
      ASSERT_TRUE(is_lifted(band, x, y)) << x << "," << y;
    }
  EXPECT_TRUE(is_black(band, 15, 2));  // between the clip's rectangles
  // Below the second rectangle, which ends at row 5.
  EXPECT_TRUE(is_black(band, 25, 8));
}

// With the band all 0xFF, this source-and-destination operation gives each pixel its source value.
// Black source pixels therefore stay black and are not lifted.
TEST_F(BitBlt, SourceAndDestinationLiftsNothing) {
  std::mt19937 rng(Seed + 3);
  host::Bitmap source = image_with_black(20, 20, rng);
  host::Bitmap band(20, 20, BMF_24BPP);
  transfer_test::fill_bytes(band, 0xFF);
  ctx_.info.liftImageBlack = 1;
  RECTL rect{0, 0, 20, 20};
  POINTL from{0, 0};
  ASSERT_TRUE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, nullptr, nullptr,
                          &rect, &from, nullptr, nullptr, nullptr, 0x8888));
  EXPECT_TRUE(is_black(band, 0, 0));
  // 60 bytes is one row of 20 pixels at 3 bytes each.
  EXPECT_TRUE(std::memcmp(band.row(7), source.row(7), 60) == 0);
}

// On an 8-bit band the module leaves the image to the engine, and black stays 0. LiftBlackPixels
// itself refuses the band format.
TEST_F(BitBlt, LiftingIsNeverAppliedToOtherBandFormats) {
  std::mt19937 rng(Seed + 4);
  host::Bitmap source = image_with_black(16, 4, rng);
  host::Bitmap band(16, 4, BMF_8BPP);
  ctx_.info.liftImageBlack = 1;
  ctx_.info.engineHalftone = 1;  // the engine maps the image; the module must not write 3 bytes
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(BMF_8BPP));
  RECTL rect{0, 0, 16, 4};
  POINTL from{0, 0};
  ASSERT_TRUE(KoRipCopyBits(&ctx_, band.surface(), source.surface(), nullptr, xlate.get(), &rect, &from));
  EXPECT_EQ(band.row(0)[0], 0);  // black stays black on an 8-bit band
  EXPECT_EQ(ctx_.info.liftImageBlack, 1);
  RECTL all{0, 0, 16, 4};
  EXPECT_FALSE(LiftBlackPixels(band.surface(), nullptr, all));
}

// LiftBlackPixels against a per-pixel model over widths, start columns and random masks, with
// black pixels and stray zero bytes scattered; pixels outside the rectangle never change.
TEST(LiftBlackPixels, MatchesThePerPixelRule) {
  std::mt19937 rng(Seed + 10);
  SCOPED_TRACE("seed " + std::to_string(Seed + 10));
  for (int round = 0; round < 200; ++round) {
    // Widths 1..90 and start columns 0..19. The band is 5 columns wider than the rectangle, so
    // pixels on both sides are checked.
    const LONG w = 1 + LONG(rng() % 90), left = LONG(rng() % 20);
    host::Bitmap band(left + w + 5, 3, BMF_24BPP);
    host::Bitmap mask(left + w + 5, 3, BMF_1BPP);
    render_test::fill_random(mask, rng);
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < left + w + 5; ++x)
        for (int c = 0; c < 3; ++c) band.row(y)[3 * x + c] = rng() % 3 == 0 ? 0 : uint8_t(rng());
    host::Bitmap before(left + w + 5, 3, BMF_24BPP);
    for (LONG y = 0; y < 3; ++y) std::memcpy(before.row(y), band.row(y), size_t(3 * (left + w + 5)));
    // Odd rounds pass a random mask, even rounds none.
    const bool masked = round % 2 == 1;
    // The rectangle covers rows 1 and 2, so row 0 must come out unchanged.
    ASSERT_TRUE(LiftBlackPixels(band.surface(), masked ? mask.surface() : nullptr, RECTL{left, 1, left + w, 3}));
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < left + w + 5; ++x) {
        // A pixel is chosen when it lies inside the rectangle and, with a mask, its mask bit is
        // set.
        const bool chosen = y >= 1 && x >= left && x < left + w && (!masked || render_test::bit_at(mask, x, y));
        const bool lifted = chosen && is_black(before, x, y);
        const uint8_t* p = band.row(y) + 3 * x;
        if (lifted)
          ASSERT_TRUE(p[0] == 1 && p[1] == 1 && p[2] == 1) << round << ": " << x << "," << y;
        else
          ASSERT_EQ(std::memcmp(p, before.row(y) + 3 * x, 3), 0) << round << ": " << x << "," << y;
      }
  }
}

// Every failure of an own path ends with the engine's picture and the path switched off.
TEST_F(BitBlt, FailedLiftingFallsBackToTheEnginesCopy) {
  struct Case {
    const char* name;
    const char* function;
    int nth;
    LONG w;
    bool complex_clip;
  };
  // Width 4 stays staged (4x4x24 = 384) and width 10 goes direct (10x4x24 = 960), so each failure
  // hits the path it names.
  const Case cases[] = {
      {"staging bitmap refused", "EngCreateBitmap", 1, 4, false},
      {"staging bitmap not locked", "EngLockSurface", 1, 4, false},
      {"staging transfer fails", "EngBitBlt", 1, 4, false},
      {"direct transfer fails", "EngBitBlt", 1, 10, false},
      {"cover mask refused", "EngCreateBitmap", 1, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(Seed + 5);
    host::Bitmap source = image_with_black(10, 10, rng);
    host::Bitmap band(40, 10, BMF_24BPP);
    host::Bitmap expected(40, 10, BMF_24BPP);
    host::Clip clip = c.complex_clip ? host::Clip::complex({RECTL{0, 0, 3, 10}, RECTL{5, 0, 40, 10}})
                                     : host::Clip::trivial();
    RECTL rect{0, 0, c.w, 4};
    POINTL from{0, 0};
    // The reference is the engine's own copy with the same clip.
    ASSERT_TRUE(EngBitBlt(expected.surface(), source.surface(), nullptr, clip.get(), nullptr,
                          &rect, &from, nullptr, nullptr, nullptr, 0xCCCC));
    ctx_.info.liftImageBlack = 1;
    const size_t before = live();
    {
      FaultScope fault(c.function, c.nth);
      EXPECT_TRUE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, clip.get(), nullptr,
                              &rect, &from, nullptr, nullptr, nullptr, 0xCCCC));
      EXPECT_EQ(fault.failed(), 1);
    }
    // No staging or mask bitmap outlives the failed attempt.
    EXPECT_EQ(live(), before);
    // The failure switches lifting off for later calls.
    EXPECT_EQ(ctx_.info.liftImageBlack, 0);
    // 120 bytes is one row of 40 pixels at 3 bytes each.
    EXPECT_TRUE(transfer_test::same_pixels(band, expected, 120, 10));
  }
}

TEST_F(BitBlt, FailedCopyLiftingFallsBackToEngCopyBits) {
  std::mt19937 rng(Seed + 6);
  host::Bitmap source = image_with_black(4, 4, rng);
  host::Bitmap band(40, 10, BMF_24BPP);
  ctx_.info.liftImageBlack = 1;
  RECTL rect{0, 0, 4, 4};
  POINTL from{0, 0};
  CallLogScope log;
  FaultScope fault("EngCreateBitmap", 1);
  // When the staging bitmap is refused, the copy falls back to a single EngCopyBits. Source black
  // then arrives unlifted, as (0,0) shows.
  EXPECT_TRUE(KoRipCopyBits(&ctx_, band.surface(), source.surface(), nullptr, nullptr, &rect, &from));
  EXPECT_EQ(log.calls_of("EngCopyBits").size(), 1u);
  EXPECT_EQ(ctx_.info.liftImageBlack, 0);
  EXPECT_TRUE(is_black(band, 0, 0));
}

// When the reduction bitmap is refused on a 1-bit band, the source goes to one EngBitBlt with the
// caller's translation.
TEST_F(BitBlt, FailedReductionTransfersTheSourceWithItsTranslation) {
  std::mt19937 rng(Seed + 7);
  host::Bitmap source = photograph(8, 8, rng);
  host::Bitmap band(16, 16, BMF_1BPP);
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(BMF_1BPP));
  RECTL rect{0, 0, 8, 8};
  POINTL from{0, 0};
  CallLogScope log;
  FaultScope fault("EngCreateBitmap", 1);
  EXPECT_TRUE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, nullptr, xlate.get(),
                          &rect, &from, nullptr, nullptr, nullptr, 0xCCCC));
  ASSERT_EQ(log.calls_of("EngBitBlt").size(), 1u);
  EXPECT_TRUE(log.calls_of("EngBitBlt")[0].translation);
}

// The source pass fails on the engine too: the whole operation is drawn by the engine once.
TEST_F(BitBlt, SourcePassFailingEverywhereDrawsTheFullOperationOnce) {
  std::mt19937 rng(Seed + 8);
  host::Bitmap source = image_with_black(10, 4, rng);
  host::Bitmap band(10, 4, BMF_24BPP);
  host::Bitmap reference(10, 4, BMF_24BPP);
  transfer_test::fill_bytes(band, 0x5A);
  transfer_test::fill_bytes(reference, 0x5A);
  host::Brush brush = host::Brush::solid(0x00FF00);
  RECTL rect{0, 0, 10, 4};
  POINTL from{0, 0};
  ASSERT_TRUE(EngBitBlt(reference.surface(), source.surface(), nullptr, nullptr, nullptr, &rect,
                        &from, nullptr, brush.get(), nullptr, 0xC0C0));  // source and pattern
  ctx_.info.liftImageBlack = 1;
  {
    // The first two EngBitBlt calls fail, as the comment names them; failed() confirms both were
    // hit.
    FaultScope fault("EngBitBlt", 1, 2);  // the lifted pass and the engine's source pass
    EXPECT_TRUE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, nullptr, nullptr,
                            &rect, &from, nullptr, brush.get(), nullptr, 0xC0C0));
    EXPECT_EQ(fault.failed(), 2);
  }
  EXPECT_EQ(ctx_.info.liftImageBlack, 0);
  // 30 bytes is one row of 10 pixels.
  EXPECT_TRUE(transfer_test::same_pixels(band, reference, 30, 4));
}

// The pattern pass fails after the source pass reached the band: drawing the whole operation
// again would apply the source twice, so the failure is reported and lifting switched off.
TEST_F(BitBlt, FailedPatternPassIsReportedWithoutRedrawing) {
  std::mt19937 rng(Seed + 9);
  host::Bitmap source = image_with_black(10, 4, rng);
  host::Bitmap band(10, 4, BMF_24BPP);
  host::Brush brush = host::Brush::solid(0x00FF00);
  RECTL rect{0, 0, 10, 4};
  POINTL from{0, 0};
  ctx_.info.liftImageBlack = 1;
  CallLogScope log;
  {
    // The second EngBitBlt is made to fail, after the direct source pass has already written the
    // band.
    FaultScope fault("EngBitBlt", 2);  // the pattern pass, after the direct source pass
    // The call reports failure instead of redrawing.
    EXPECT_FALSE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, nullptr, nullptr,
                             &rect, &from, nullptr, brush.get(), nullptr, 0xC0C0));
  }
  // Exactly two calls: no third full redraw followed.
  EXPECT_EQ(log.calls_of("EngBitBlt").size(), 2u);
  EXPECT_EQ(ctx_.info.liftImageBlack, 0);
  // Pixel (0,0) is black in the source and was lifted by the first pass.
  EXPECT_TRUE(is_lifted(band, 0, 0));  // the source pass stays as drawn
}

}  // namespace
