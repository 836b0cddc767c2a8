// Pattern brushes of kind 13: the tile at device resolution in the band's format, its phase on
// the page, both drawing methods, masks, and the engine taking over when the module fails.
#include <random>

#include "core/engine_guards.h"
#include "core/pattern_brush.h"
#include "platform/engine/surface.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"
#include "transfer_test_support.h"

namespace {

using platform::testing::CallLogScope;
using platform::testing::FaultScope;

// An 8 x 8 1-bit pattern, a brush of kind 13 realised from it for `band`, and the same pattern
// as a bitmap for the engine.
struct KindThirteen {
  KindThirteen(const std::vector<uint8_t>& rows, ULONG c0, ULONG c1, SURFOBJ* band,
               ULONG kind = RealisedBrushKindPattern)
      : pattern(8, 8, BMF_1BPP),
        record(transfer_test::PatternRecord::one_bit(8, 8, rows, c0, c1, kind)),
        xlate(host::Xlate::indexed({c0, c1}, host::target_kind_for(band->iBitmapFormat))),
        brush(host::Brush::pattern(pattern.surface(), xlate.get(), nullptr, band,
                                   transfer_test::realise_from_record, &record)) {
    for (LONG y = 0; y < 8; ++y) pattern.row(y)[0] = rows[y];
  }
  bool bit(LONG x, LONG y) const { return (pattern.row(y)[0] >> (7 - x)) & 1; }

  host::Bitmap pattern;
  transfer_test::PatternRecord record;
  host::Xlate xlate;
  host::Brush brush;
};

const std::vector<uint8_t> Checks = {0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78};

LONG mod(LONG v, LONG m) { return ((v % m) + m) % m; }

class PatternBrush : public transfer_test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    ctx_.info.patternSplit = 1;
  }
  BOOL fill(const host::Bitmap& band, KindThirteen& brush, RECTL rect, ROP4 rop4 = 0xF0F0,
            SURFOBJ* mask = nullptr, POINTL* mask_at = nullptr, CLIPOBJ* clip = nullptr) {
    return KoRipBitBlt(&ctx_, band.surface(), nullptr, mask, clip, nullptr, &rect, nullptr,
                       mask_at, brush.brush.get(), nullptr, rop4);
  }
};

TEST_F(PatternBrush, TileSizeFollowsTheGraphicsResolution) {
  host::Bitmap band(64, 64, BMF_8BPP);
  KindThirteen brush(Checks, 0, 0xFFFFFF, band.surface());
  const struct { SHORT resolution; LONG side; } cases[] = {{600, 32}, {300, 16}, {150, 8}, {100, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolution);
    ctx_.info.graphicsResolution = c.resolution;
    EngineBitmap tile(RealisePattern(&ctx_, BMF_8BPP, brush.brush.get(), brush.record.get()));
    ASSERT_TRUE(tile);
    SurfaceLock so(tile.get());
    EXPECT_EQ(so->sizlBitmap.cx, c.side);
    EXPECT_EQ(so->sizlBitmap.cy, c.side);
    const LONG k = c.side / 8;
    for (LONG y = 0; y < c.side; ++y)
      for (LONG x = 0; x < c.side; ++x)
        ASSERT_EQ(render_test::byte_of(so.get(), x, y), brush.bit(x / k, y / k) ? 255 : 0);
  }
  EXPECT_EQ(RealisePattern(&ctx_, BMF_4BPP, brush.brush.get(), brush.record.get()), nullptr);
}

// Records of 4 and 24 bits per pixel, rows bottom-up, read to grey on an 8-bit band; palette
// indices past the palette read as black.
TEST_F(PatternBrush, ReadsFourAndTwentyFourBitRecordsBottomUp) {
  ctx_.info.graphicsResolution = 150;
  const auto make = [](LONG format, std::vector<uint8_t> rows, std::vector<ULONG> palette) {
    transfer_test::PatternRecord r;
    RealisedBrush head{};
    head.width = 3;
    head.height = 2;
    head.format = format;
    head.flags = 0;  // bottom-up
    head.paletteCount = ULONG(palette.size());
    head.paletteOffset = ULONG(RealisedBrushBitsOffset + rows.size());
    head.kind = RealisedBrushKindPattern;
    r.bytes.resize(RealisedBrushBitsOffset + rows.size() + 4 * palette.size());
    std::memcpy(r.bytes.data(), &head, sizeof head);
    std::memcpy(r.bytes.data() + RealisedBrushBitsOffset, rows.data(), rows.size());
    if (!palette.empty())
      std::memcpy(r.bytes.data() + head.paletteOffset, palette.data(), 4 * palette.size());
    return r;
  };
  // Stored bottom row first: the picture's top row is the second stored row.
  const transfer_test::PatternRecord four = make(
      BMF_4BPP, {0x12, 0x00, 0, 0, /* top: */ 0x01, 0x90, 0, 0}, {0x000000, 0xFFFFFF, 0x0000FF});
  const transfer_test::PatternRecord rgb = make(
      BMF_24BPP, {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, /* top: */ 0xFF, 0xFF, 0xFF,
                  0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0},
      {});
  const struct { const char* name; const transfer_test::PatternRecord* record; uint8_t want[2][3]; } cases[] = {
      {"4-bit", &four, {{0, 255, 0}, {255, 76, 0}}},
      {"24-bit blue, green, red", &rgb, {{255, 0, 128}, {76, 150, 28}}},
  };
  host::Bitmap band(8, 8, BMF_8BPP);
  KindThirteen brush(Checks, 0, 0xFFFFFF, band.surface());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineBitmap tile(RealisePattern(&ctx_, BMF_8BPP, brush.brush.get(), c.record->get()));
    ASSERT_TRUE(tile);
    SurfaceLock so(tile.get());
    for (LONG y = 0; y < 2; ++y)
      for (LONG x = 0; x < 3; ++x) EXPECT_EQ(render_test::byte_of(so.get(), x, y), c.want[y][x]) << x << "," << y;
  }
}

// Band pixel (X, Y) shows tile pixel ((X + offset.x) mod 8, (Y + offset.y) mod 8), for a small
// target drawn from a tiled copy and a large one drawn tile by tile, and for a target that
// starts left of the band.
TEST_F(PatternBrush, PatternFollowsThePatternOffsetWithBothMethods) {
  ctx_.info.graphicsResolution = 150;
  const struct { const char* name; RECTL rect; POINTL offset; } cases[] = {
      {"small area", {3, 2, 13, 9}, {5, 0}},
      {"whole band", {0, 0, 64, 24}, {5, 3}},
      {"negative left, small", {-7, 1, 6, 4}, {-3, 11}},
      {"negative left, large", {-9, -4, 60, 30}, {13, -6}},
      {"far left of the band", {INT32_MIN, 1, 6, 4}, {3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Bitmap band(64, 24, BMF_8BPP);
    transfer_test::fill_bytes(band, 0x77);
    KindThirteen brush(Checks, 0, 0xFFFFFF, band.surface());
    ctx_.info.patternOffset = c.offset;
    ASSERT_TRUE(fill(band, brush, c.rect));
    EXPECT_EQ(ctx_.info.patternSplit, 1);
    for (LONG y = 0; y < 24; ++y)
      for (LONG x = 0; x < 64; ++x) {
        const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
        const uint8_t want =
            !inside ? 0x77 : brush.bit(mod(x + c.offset.x, 8), mod(y + c.offset.y, 8)) ? 255 : 0;
        ASSERT_EQ(band.row(y)[x], want) << x << "," << y;
      }
  }
}

TEST_F(PatternBrush, OneBitBandsGetTheScreenedTile) {
  ctx_.info.graphicsResolution = 300;
  ctx_.info.patternOffset = POINTL{3, 9};
  host::Bitmap band(48, 40, BMF_1BPP);
  KindThirteen brush(Checks, 0x404040, 0xC0C0C0, band.surface());
  ASSERT_TRUE(fill(band, brush, RECTL{0, 0, 48, 40}));
  for (LONG y = 0; y < 40; ++y)
    for (LONG x = 0; x < 48; ++x) {
      const LONG tx = mod(x + 3, 16), ty = mod(y + 9, 16);
      const uint8_t grey = brush.bit(tx / 2, ty / 2) ? 0xC0 : 0x40;
      ASSERT_EQ(render_test::bit_at(band, x, y), grey_model::paper(table_, tx, ty, grey)) << x << "," << y;
    }
}

TEST_F(PatternBrush, TwoBlackPaletteEntriesMeanBlackAndWhite) {
  ctx_.info.graphicsResolution = 150;
  host::Bitmap band(8, 8, BMF_8BPP);
  KindThirteen brush(Checks, 0, 0, band.surface());
  ASSERT_TRUE(fill(band, brush, RECTL{0, 0, 8, 8}));
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) ASSERT_EQ(band.row(y)[x], brush.bit(x, y) ? 255 : 0);
}

TEST_F(PatternBrush, TwentyFourBitBandsTakeTheEnginesRendering) {
  ctx_.info.graphicsResolution = 150;
  ctx_.info.patternOffset = POINTL{6, 1};
  host::Bitmap band(40, 16, BMF_24BPP);
  host::Bitmap reference(40, 16, BMF_24BPP);
  KindThirteen brush(Checks, 0x0000FF, 0x00FF00, band.surface());
  RECTL rect{0, 0, 40, 16};
  POINTL origin{-6, -1};
  ASSERT_TRUE(EngBitBlt(reference.surface(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr,
                        nullptr, brush.brush.get(), &origin, 0xF0F0));
  ASSERT_TRUE(fill(band, brush, rect));
  EXPECT_TRUE(transfer_test::same_pixels(band, reference, 120, 16));
}

// A mask whose S-form bytes differ: the pattern lands only where the mask says, for both
// methods, and the band keeps its pixels elsewhere.
TEST_F(PatternBrush, MaskSelectsWhereThePatternLands) {
  ctx_.info.graphicsResolution = 150;
  for (RECTL rect : {RECTL{2, 1, 10, 5}, RECTL{0, 0, 40, 16}}) {
    host::Bitmap band(40, 16, BMF_8BPP);
    transfer_test::fill_bytes(band, 0x77);
    host::Bitmap mask(40, 16, BMF_1BPP);
    std::mt19937 rng(5);
    render_test::fill_random(mask, rng);
    KindThirteen brush(Checks, 0, 0xFFFFFF, band.surface());
    POINTL mask_at{rect.left, rect.top};
    ASSERT_TRUE(fill(band, brush, rect, 0xAAF0, mask.surface(), &mask_at));
    for (LONG y = 0; y < 16; ++y)
      for (LONG x = 0; x < 40; ++x) {
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        const bool painted = inside && render_test::bit_at(mask, x, y);
        ASSERT_EQ(band.row(y)[x], painted ? (brush.bit(x % 8, y % 8) ? 255 : 0) : 0x77) << x << "," << y;
      }
  }
}

TEST_F(PatternBrush, UnsplittableOperationGoesToTheEngineAlignedToThePatternOffset) {
  ctx_.info.patternOffset = POINTL{7, 4};
  std::mt19937 rng(9);
  host::Bitmap source(16, 16, BMF_8BPP);
  render_test::fill_random(source, rng);
  host::Bitmap band(16, 16, BMF_8BPP);
  KindThirteen brush(Checks, 0, 0xFFFFFF, band.surface());
  ctx_.info.engineHalftone = 1;
  RECTL rect{0, 0, 16, 16};
  POINTL from{0, 0};
  CallLogScope log;
  ASSERT_TRUE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, nullptr, nullptr, &rect,
                          &from, nullptr, brush.brush.get(), nullptr, 0xB8B8));
  const auto calls = log.calls_of("EngBitBlt");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rop4, 0xB8B8u);
  ASSERT_TRUE(calls[0].brush_origin.has_value());
  EXPECT_EQ(calls[0].brush_origin->x, -7);
  EXPECT_EQ(calls[0].brush_origin->y, -4);
}

// Source AND pattern with a kind-13 brush: the source pass copies the source, the pattern pass
// keeps it where the pattern is white and clears it where it is black.
TEST_F(PatternBrush, SourceAndPatternIsDrawnInTwoPasses) {
  ctx_.info.graphicsResolution = 150;
  ctx_.info.patternOffset = POINTL{2, 5};
  std::mt19937 rng(11);
  host::Bitmap source(24, 16, BMF_8BPP);
  render_test::fill_random(source, rng);
  host::Bitmap band(24, 16, BMF_8BPP);
  KindThirteen brush(Checks, 0, 0xFFFFFF, band.surface());
  ctx_.info.engineHalftone = 1;  // the grey source goes to the band as it is
  RECTL rect{0, 0, 24, 16};
  POINTL from{0, 0};
  ASSERT_TRUE(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, nullptr, nullptr, &rect,
                          &from, nullptr, brush.brush.get(), nullptr, 0xC0C0));
  EXPECT_EQ(ctx_.info.patternSplit, 1);
  for (LONG y = 0; y < 16; ++y)
    for (LONG x = 0; x < 24; ++x)
      ASSERT_EQ(band.row(y)[x], brush.bit(mod(x + 2, 8), mod(y + 5, 8)) ? source.row(y)[x] : 0)
          << x << "," << y;
}

// Without memory for a strip of tiles the large method draws tile by tile: same pixels, and
// the module keeps its path.
TEST_F(PatternBrush, RefusedStripDrawsTileByTile) {
  ctx_.info.graphicsResolution = 300;
  ctx_.info.patternOffset = POINTL{3, 1};
  host::Bitmap band(64, 24, BMF_8BPP), reference(64, 24, BMF_8BPP);
  KindThirteen brush(Checks, 0x202020, 0xE0E0E0, band.surface());
  ASSERT_TRUE(fill(reference, brush, RECTL{0, 0, 64, 24}));
  {
    FaultScope strip("EngCreateBitmap", 3);  // the work mask is kept from the first fill
    ASSERT_TRUE(fill(band, brush, RECTL{0, 0, 64, 24}));
    EXPECT_EQ(strip.failed(), 1);
  }
  EXPECT_EQ(ctx_.info.patternSplit, 1);
  EXPECT_TRUE(transfer_test::same_pixels(band, reference, 64, 24));
}

TEST_F(PatternBrush, OtherKindsAreLeftToTheEngine) {
  host::Bitmap band(16, 16, BMF_8BPP);
  KindThirteen brush(Checks, 0, 0xFFFFFF, band.surface(), 12);
  CallLogScope log;
  ASSERT_TRUE(fill(band, brush, RECTL{0, 0, 16, 16}));
  ASSERT_EQ(log.calls_of("EngBitBlt").size(), 1u);
  EXPECT_TRUE(log.calls_of("EngBitBlt")[0].has_brush);
}

// Any failure of the module's tiling: the flag goes, and the engine draws the pattern pass.
TEST_F(PatternBrush, FailedTilingLeavesThePatternToTheEngine) {
  // The large method creates the work mask, the pattern, the scaled tile and a strip of tiles
  // in that order; a refused strip is no failure (the single tile serves), so the marking
  // transfer is reached as the first transfer only when the strip is refused as well.
  const struct { const char* name; const char* function; int nth; RECTL rect; int strip; } cases[] = {
      {"tile refused, small", "EngCreateBitmap", 1, {0, 0, 8, 8}, 0},
      {"tiled copy refused", "EngCreateBitmap", 3, {0, 0, 8, 8}, 0},
      {"tile stretch fails", "EngStretchBlt", 1, {0, 0, 8, 8}, 0},
      {"work mask refused, large", "EngCreateBitmap", 1, {0, 0, 64, 16}, 0},
      {"tile not locked, large", "EngLockSurface", 3, {0, 0, 64, 16}, 0},
      {"marking fails, large", "EngBitBlt", 1, {0, 0, 64, 16}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctx_.info.patternSplit = 1;
    ctx_.info.patternOffset = POINTL{1, 2};
    host::Bitmap band(64, 16, BMF_8BPP);
    host::Bitmap reference(64, 16, BMF_8BPP);
    KindThirteen brush(Checks, 0, 0xFFFFFF, band.surface());
    RECTL rect = c.rect;
    POINTL origin{-1, -2};
    ASSERT_TRUE(EngBitBlt(reference.surface(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr,
                          nullptr, brush.brush.get(), &origin, 0xF0F0));
    const size_t before = engine::live_surface_count();
    {
      FaultScope strip("EngCreateBitmap", c.strip > 0 ? c.strip : 1000);
      FaultScope fault(c.function, c.nth);
      EXPECT_TRUE(fill(band, brush, c.rect));
      EXPECT_EQ(fault.failed(), 1);
    }
    EXPECT_EQ(engine::live_surface_count() - (ctx_.StampMask ? 1 : 0), before);
    EXPECT_EQ(ctx_.info.patternSplit, 0);
    EXPECT_TRUE(transfer_test::same_pixels(band, reference, 64, 16));
    if (ctx_.StampMask) EngDeleteSurface(as_surface(ctx_.StampMask));
    ctx_.StampMask = nullptr;
  }
}

}  // namespace

// The source pass of a split transfer fails. When nothing reached the band the engine gets the
// whole operation once: a source narrower than the rectangle is refused there too, so the call
// fails and the band keeps its pixels, as without splitting; a pass refused once is drawn whole.
TEST_F(PatternBrush, FailedSourcePassIsNeverASuccess) {
  ctx_.info.graphicsResolution = 150;
  ctx_.info.patternOffset = POINTL{3, 1};
  ctx_.info.engineHalftone = 1;  // the grey source goes to the band as it is
  const struct { const char* name; LONG source_width; BYTE split; int refused; BOOL result; } cases[] = {
      {"source narrower than the rectangle", 8, 1, 0, FALSE},
      {"the same without splitting", 8, 0, 0, FALSE},
      {"source pass refused once", 16, 1, 1, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(17);
    host::Bitmap source(c.source_width, 8, BMF_8BPP);
    render_test::fill_random(source, rng);
    host::Bitmap band(16, 8, BMF_8BPP), expected(16, 8, BMF_8BPP);
    transfer_test::fill_bytes(band, 0x77);
    transfer_test::fill_bytes(expected, 0x77);
    KindThirteen brush(Checks, 0, 0xFFFFFF, band.surface());
    RECTL rect{0, 0, 16, 8};
    POINTL from{0, 0}, origin{-3, -1};
    if (c.result) {
      ASSERT_TRUE(EngBitBlt(expected.surface(), source.surface(), nullptr, nullptr, nullptr, &rect,
                            &from, nullptr, brush.brush.get(), &origin, 0xC0C0));
    }
    ctx_.info.patternSplit = c.split;
    FaultScope fault("EngBitBlt", c.refused > 0 ? c.refused : 1000);
    EXPECT_EQ(KoRipBitBlt(&ctx_, band.surface(), source.surface(), nullptr, nullptr, nullptr, &rect,
                          &from, nullptr, brush.brush.get(), nullptr, 0xC0C0),
              c.result);
    EXPECT_EQ(fault.failed(), c.refused);
    EXPECT_TRUE(transfer_test::same_pixels(band, expected, 16, 8));
  }
}

// A pattern pass fails after part of it reached the band: the call fails, the flag goes, and
// nothing is drawn again, so an XOR already applied is not undone. Both the failure of a later
// row of tiles and the failure of the second of two masked passes.
TEST_F(PatternBrush, PatternPassFailingPartWayIsReportedWithoutRedrawing) {
  ctx_.info.graphicsResolution = 150;
  ctx_.info.patternOffset = POINTL{1, 2};
  const struct { const char* name; ROP4 rop4; bool masked; } cases[] = {
      {"last row of tiles refused", 0x5A5A, false},
      {"second masked pass refused", 0x5AF0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(23);
    host::Bitmap band(64, 24, BMF_8BPP), before(64, 24, BMF_8BPP), dry(64, 24, BMF_8BPP);
    host::Bitmap mask(64, 24, BMF_1BPP);
    render_test::fill_random(band, rng);
    render_test::fill_random(mask, rng);
    for (LONG y = 0; y < 24; ++y) {
      std::memcpy(before.row(y), band.row(y), 64);
      std::memcpy(dry.row(y), band.row(y), 64);
    }
    KindThirteen brush(Checks, 0, 0xFFFFFF, band.surface());
    const RECTL rect{0, 0, 64, 24};
    POINTL mask_at{0, 0};
    SURFOBJ* mask_so = c.masked ? mask.surface() : nullptr;
    POINTL* mask_point = c.masked ? &mask_at : nullptr;

    // A run that succeeds names the transfer to refuse: the last one, or the marking of the
    // second masked pass.
    size_t nth = 0;
    ctx_.info.patternSplit = 1;
    {
      CallLogScope log;
      ASSERT_TRUE(fill(dry, brush, rect, c.rop4, mask_so, mask_point));
      const auto calls = log.calls_of("EngBitBlt");
      for (size_t i = 0; i < calls.size() && nth == 0; ++i)
        if (!c.masked ? i + 1 == calls.size() : calls[i].rop4 == 0x00FF) nth = i + 1;
    }
    ASSERT_GT(nth, 0u);
    CallLogScope log;
    {
      FaultScope fault("EngBitBlt", int(nth));
      EXPECT_FALSE(fill(band, brush, rect, c.rop4, mask_so, mask_point));
      EXPECT_EQ(fault.failed(), 1);
    }
    EXPECT_EQ(log.calls_of("EngBitBlt").size(), nth);  // nothing drawn after the failure
    EXPECT_EQ(ctx_.info.patternSplit, 0);
    // The failed transfer drew the last two rows (tile rows start at -2, 6, 14 and 22).
    int wrong = 0;
    for (LONG y = 0; y < 24; ++y)
      for (LONG x = 0; x < 64; ++x) {
        const bool xored = c.masked ? !render_test::bit_at(mask, x, y) : y < 22;
        const uint8_t ink = brush.bit(mod(x + 1, 8), mod(y + 2, 8)) ? 0xFF : 0x00;
        wrong += band.row(y)[x] != (xored ? uint8_t(before.row(y)[x] ^ ink) : before.row(y)[x]);
      }
    EXPECT_EQ(wrong, 0);
  }
}
