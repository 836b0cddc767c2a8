// ReduceSource, DitherToMono and Dither8To1: what is reduced, the screen's page phase, and
// every failure path ending in "transfer the source unreduced".
#include <string>

#include "core/colour_reduction.h"
#include "core/dither_library.h"
#include "core/engine_guards.h"
#include "core/grey_adjustment.h"
#include "grey_model.h"
#include "platform/testing/faults.h"
#include "render_test_support.h"
#include "transfer_test_support.h"

namespace {

using platform::testing::FaultScope;
using render_test::bit_of;

constexpr uint32_t Seed = 77031;

// A reduced bitmap handed back by ReduceSource, locked for reading and deleted at the end.
struct Reduced {
  explicit Reduced(HBITMAP h) : owner(h), lock(h) {}
  EngineBitmap owner;
  SurfaceLock lock;
  SURFOBJ* so() const { return lock.get(); }
};

// The context of the transfer tests: dither module bound, its 16 x 16 screen in table_.
class ColourReduction : public transfer_test::TransferTest {
 protected:
  // The screened 1-bit image the model expects for `source` converted to grey with `grey_of`,
  // its pixel (0, 0) landing on the page at `phase`.
  void expect_screened(const SURFOBJ* mono, const host::Bitmap& grey, POINTL phase) {
    const SURFOBJ* g = grey.surface();
    ASSERT_EQ(mono->sizlBitmap.cx, g->sizlBitmap.cx);
    ASSERT_EQ(mono->sizlBitmap.cy, g->sizlBitmap.cy);
    for (LONG y = 0; y < g->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < g->sizlBitmap.cx; ++x)
        ASSERT_EQ(bit_of(mono, x, y), grey_model::paper(table_, phase.x + x, phase.y + y, grey.row(y)[x]))
            << "pixel " << x << "," << y;
  }

};

host::Bitmap random_grey(LONG width, LONG height, std::mt19937& rng) {
  host::Bitmap b(width, height, BMF_8BPP);
  render_test::fill_random(b, rng);
  return b;
}

TEST_F(ColourReduction, EightBitBandGetsTheGreyImage) {
  std::mt19937 rng(Seed);
  host::Bitmap source = random_grey(21, 5, rng);  // an 8-bit grey source with the identity palette
  ctx_.info.contrast = 30;
  Reduced grey(ReduceSource(&ctx_, source.surface(), BMF_8BPP, nullptr, nullptr, nullptr));
  ASSERT_NE(grey.so(), nullptr);
  EXPECT_EQ(grey.so()->iBitmapFormat, ULONG(BMF_8BPP));
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 21; ++x)
      ASSERT_EQ(render_test::byte_of(grey.so(), x, y), AdjustGrey(source.row(y)[x], 30, 0));
}

TEST_F(ColourReduction, PhaseIsThePagePositionOfTheSourceOrigin) {
  std::mt19937 rng(Seed + 1);
  SCOPED_TRACE("seed " + std::to_string(Seed + 1));
  host::Bitmap grey = random_grey(37, 19, rng);
  ctx_.info.bandOrigin = {100, 40};
  const POINTL worked{3, 0}, past{13, 31};
  const struct {
    const char* name;
    RECTL rect;
    const POINTL* source_point;
    POINTL phase;
  } cases[] = {
      // (105 rem 16) - 3 = 6; (42 rem 16) - 0 = 10
      {"the worked example", {5, 2, 42, 21}, &worked, {6, 10}},
      {"no source point", {5, 2, 42, 21}, nullptr, {9, 10}},
      {"source point past the phase", {0, 0, 37, 19}, &past, {7, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP mono = DitherToMono(&ctx_, grey.surface(), &c.rect, c.source_point);
    Reduced reduced(mono);
    ASSERT_NE(reduced.so(), nullptr);
    expect_screened(reduced.so(), grey, c.phase);
  }
}

// A band origin below the page's top leaves the remainder negative: the phase then runs
// backwards into the screen, as the page position does.
TEST_F(ColourReduction, NegativePagePositionsKeepTheirSign) {
  std::mt19937 rng(Seed + 2);
  host::Bitmap grey = random_grey(20, 20, rng);
  ctx_.info.bandOrigin = {-21, -7};
  const RECTL rect{0, 0, 20, 20};
  Reduced reduced(DitherToMono(&ctx_, grey.surface(), &rect, nullptr));
  ASSERT_NE(reduced.so(), nullptr);
  expect_screened(reduced.so(), grey, POINTL{-5, -7});
}

// The same image reduced onto one tall band and onto two bands that split it at row 11 gives
// the same page: the screen runs on across the band boundary. (A split at a multiple of 16
// would hide a phase that ignores the source point.)
TEST_F(ColourReduction, BandsJoinWithoutASeam) {
  std::mt19937 rng(Seed + 3);
  host::Bitmap source(40, 32, BMF_24BPP);
  render_test::fill_random(source, rng);
  const RECTL whole_rect{3, 0, 43, 32};
  const POINTL whole_from{0, 0};
  ctx_.info.bandOrigin = {0, 100};
  Reduced whole(ReduceSource(&ctx_, source.surface(), BMF_1BPP, nullptr, &whole_rect, &whole_from));
  ASSERT_NE(whole.so(), nullptr);
  const struct {
    LONG first_row, rows;
  } bands[] = {{0, 11}, {11, 21}};
  for (const auto& band : bands) {
    // The band starts on the page at the image's row first_row; the transfer reads from there.
    ctx_.info.bandOrigin = {0, 100 + band.first_row};
    const RECTL rect{3, 0, 43, band.rows};
    const POINTL from{0, band.first_row};
    Reduced part(ReduceSource(&ctx_, source.surface(), BMF_1BPP, nullptr, &rect, &from));
    ASSERT_NE(part.so(), nullptr);
    for (LONG y = band.first_row; y < band.first_row + band.rows; ++y)
      for (LONG x = 0; x < 40; ++x)
        ASSERT_EQ(bit_of(part.so(), x, y), bit_of(whole.so(), x, y)) << "pixel " << x << "," << y;
  }
}

TEST_F(ColourReduction, OnlyBandFormatsAndSourceFormatsItKnowsAreReduced) {
  host::Bitmap source(8, 2, BMF_24BPP);
  const RECTL rect{0, 0, 8, 2};
  EXPECT_EQ(ReduceSource(&ctx_, source.surface(), BMF_24BPP, nullptr, &rect, nullptr), nullptr);
  EXPECT_EQ(ReduceSource(&ctx_, source.surface(), BMF_4BPP, nullptr, &rect, nullptr), nullptr);
  // A 1-bit band needs the target rectangle to place the screen.
  EXPECT_EQ(ReduceSource(&ctx_, source.surface(), BMF_1BPP, nullptr, nullptr, nullptr), nullptr);
  const uint8_t rle[] = {8, 200, 0, 0, 8, 30, 0, 1};
  for (ULONG format : {BMF_8RLE, BMF_4RLE}) {
    HBITMAP handle = EngCreateBitmap(SIZEL{8, 2}, sizeof rle, format, 0, const_cast<uint8_t*>(rle));
    Reduced rle_source(handle);
    ASSERT_NE(rle_source.so(), nullptr);
    EXPECT_EQ(ReduceSource(&ctx_, rle_source.so(), BMF_1BPP, nullptr, &rect, nullptr), nullptr);
    EXPECT_EQ(ReduceSource(&ctx_, rle_source.so(), BMF_8BPP, nullptr, &rect, nullptr), nullptr);
  }
}

TEST_F(ColourReduction, BlackAndWhiteSourcesAreLeftToTheEngine) {
  host::Bitmap source(16, 2, BMF_1BPP);
  source.row(0)[0] = 0xF0;
  const RECTL rect{0, 0, 16, 2};
  const struct {
    const char* name;
    std::vector<ULONG> palette;
    SHORT brightness;
    bool reduced;
  } cases[] = {
      {"black and white", {0, 0xFFFFFF}, 0, false},
      {"white and black", {0xFFFFFF, 0}, 0, false},
      {"both black", {0, 0}, 0, false},
      {"a grey entry", {0x808080, 0xFFFFFF}, 0, true},
      {"a red entry", {0x0000FF, 0xFFFFFF}, 0, true},
      {"black and white with brightness", {0, 0xFFFFFF}, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctx_.info.brightness = c.brightness;
    host::Xlate xlate = host::Xlate::indexed(c.palette, host::TargetKind::Mono);
    Reduced reduced(ReduceSource(&ctx_, source.surface(), BMF_1BPP, xlate.get(), &rect, nullptr));
    EXPECT_EQ(reduced.so() != nullptr, c.reduced);
  }
  // Without a palette the translation vector decides: 0 black, anything else white.
  ctx_.info.brightness = 0;
  ULONG vector[2] = {0, 5};
  XLATEOBJ raw{};
  raw.cEntries = 2;
  raw.pulXlate = vector;
  EXPECT_EQ(ReduceSource(&ctx_, source.surface(), BMF_1BPP, &raw, &rect, nullptr), nullptr);
  // Without a translation the shortcut does not apply.
  Reduced reduced(ReduceSource(&ctx_, source.surface(), BMF_1BPP, nullptr, &rect, nullptr));
  EXPECT_NE(reduced.so(), nullptr);
}

TEST_F(ColourReduction, WithoutADitherModuleTheReducedImageIsBlank) {
  unbind_dither_library();
  std::mt19937 rng(Seed + 4);
  host::Bitmap source(13, 4, BMF_8BPP);
  render_test::fill_random(source, rng);
  const RECTL rect{0, 0, 13, 4};
  Reduced reduced(ReduceSource(&ctx_, source.surface(), BMF_1BPP, nullptr, &rect, nullptr));
  ASSERT_NE(reduced.so(), nullptr);
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 13; ++x) ASSERT_TRUE(bit_of(reduced.so(), x, y)) << x << "," << y;
}

// Every failure ends in null, so the caller transfers the source unreduced; afterwards the
// same call succeeds, so nothing was left locked or half-made.
TEST_F(ColourReduction, EveryFailureEndsInNoReduction) {
  std::mt19937 rng(Seed + 5);
  host::Bitmap source(24, 6, BMF_24BPP);
  render_test::fill_random(source, rng);
  const RECTL rect{0, 0, 24, 6};
  const struct {
    const char* name;
    const char* function;
    int nth;
    ULONG band;
  } cases[] = {
      {"grey bitmap not created", "EngCreateBitmap", 1, BMF_8BPP},
      {"grey bitmap not locked", "EngLockSurface", 1, BMF_8BPP},
      {"grey bitmap not created, 1-bit band", "EngCreateBitmap", 1, BMF_1BPP},
      {"grey bitmap not locked, 1-bit band", "EngLockSurface", 1, BMF_1BPP},
      {"mono bitmap not created", "EngCreateBitmap", 2, BMF_1BPP},
      {"mono bitmap not locked", "EngLockSurface", 2, BMF_1BPP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      FaultScope fault(c.function, c.nth);
      EXPECT_EQ(ReduceSource(&ctx_, source.surface(), c.band, nullptr, &rect, nullptr), nullptr);
      EXPECT_EQ(fault.failed(), 1);
    }
    Reduced again(ReduceSource(&ctx_, source.surface(), c.band, nullptr, &rect, nullptr));
    EXPECT_NE(again.so(), nullptr);
  }
  // The dither module refusing the work: a parameter block of a version it does not know.
  DITH_PARAMS unknown = block_;
  unknown.version = 99;
  ctx_.info.ditherParams = &unknown;
  EXPECT_EQ(ReduceSource(&ctx_, source.surface(), BMF_1BPP, nullptr, &rect, nullptr), nullptr);
}

}  // namespace
