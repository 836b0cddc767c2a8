// The three path exports: validation and marking, which way each call is drawn, and the brush
// origin given to the engine.
#include <functional>

#include "path/path_drawing.h"
#include "path_test_support.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace {

using platform::testing::CallLogScope;
using platform::testing::FaultScope;

class DrawPathTest : public path_test::PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    triangle_.move_to(host::Path::fix(3, 2))
        .line_to(host::Path::fix(37, 9))
        .line_to(host::Path::fix(12, 22))
        .close_figure();
  }
  host::Path triangle_;
};

TEST_F(DrawPathTest, InvalidContextDrawsAndMarksNothing) {
  host::Bitmap band(40, 24, BMF_8BPP);
  transfer_test::fill_bytes(band, 0x77);
  host::Brush black = host::Brush::solid(0, 0);
  LINEATTRS attrs = path_test::cosmetic_line();
  ctx_.info.size = 48;
  EXPECT_FALSE(KoRipFillPath(&ctx_, band.surface(), triangle_.get(), nullptr, black.get(), nullptr,
                             0x0D0D, FP_ALTERNATEMODE));
  EXPECT_FALSE(KoRipStrokePath(&ctx_, band.surface(), triangle_.get(), nullptr, nullptr,
                               black.get(), nullptr, &attrs, 0x0D0D));
  EXPECT_FALSE(KoRipStrokeAndFillPath(&ctx_, band.surface(), triangle_.get(), nullptr, nullptr,
                                      black.get(), &attrs, black.get(), nullptr, 0x0D0D,
                                      FP_ALTERNATEMODE));
  EXPECT_FALSE(KoRipFillPath(nullptr, band.surface(), triangle_.get(), nullptr, black.get(),
                             nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(ctx_.status, 0u);
  for (LONG y = 0; y < 24; ++y)
    for (LONG x = 0; x < 40; ++x) ASSERT_EQ(band.row(y)[x], 0x77);
}

TEST_F(DrawPathTest, NoBrushIsSuccessWithNothingDrawn) {
  host::Bitmap band(40, 24, BMF_8BPP);
  transfer_test::fill_bytes(band, 0x77);
  LINEATTRS attrs = path_test::cosmetic_line();
  ctx_.info.thinLineMode = 1;
  EXPECT_TRUE(KoRipStrokeAndFillPath(&ctx_, band.surface(), triangle_.get(), nullptr, nullptr,
                                     nullptr, &attrs, nullptr, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(ctx_.status, StatusMarked);
  for (LONG y = 0; y < 24; ++y)
    for (LONG x = 0; x < 40; ++x) ASSERT_EQ(band.row(y)[x], 0x77);
}

// Calls the module leaves to the engine draw exactly what the engine draws with the caller's
// arguments.
TEST_F(DrawPathTest, EngineCallsMatchTheEngine) {
  host::Brush dark = host::Brush::solid(0x30, 0x303030);
  host::Brush light = host::Brush::solid(0xC0, 0xC0C0C0);
  LINEATTRS cosmetic = path_test::cosmetic_line();
  LINEATTRS wide{};
  wide.fl = LA_GEOMETRIC;
  wide.elWidth.e = 3.0f;
  wide.iJoin = JOIN_ROUND;
  wide.iEndCap = ENDCAP_ROUND;
  POINTL origin{1, 2};
  PATHOBJ* path = triangle_.get();
  using Draw = std::function<BOOL(SURFOBJ*)>;
  const struct { const char* name; Draw module, engine; } cases[] = {
      {"solid fill",
       [&](SURFOBJ* s) { return KoRipFillPath(&ctx_, s, path, nullptr, dark.get(), &origin, 0x0D0D, FP_WINDINGMODE); },
       [&](SURFOBJ* s) { return EngFillPath(s, path, nullptr, dark.get(), &origin, 0x0D0D, FP_WINDINGMODE); }},
      {"geometric stroke",
       [&](SURFOBJ* s) { return KoRipStrokePath(&ctx_, s, path, nullptr, nullptr, dark.get(), &origin, &wide, 0x0707); },
       [&](SURFOBJ* s) { return EngStrokePath(s, path, nullptr, nullptr, dark.get(), &origin, &wide, 0x0707); }},
      {"geometric stroke and fill",
       [&](SURFOBJ* s) { return KoRipStrokeAndFillPath(&ctx_, s, path, nullptr, nullptr, dark.get(), &wide, light.get(), &origin, 0x0D0D, FP_ALTERNATEMODE); },
       [&](SURFOBJ* s) { return EngStrokeAndFillPath(s, path, nullptr, nullptr, dark.get(), &wide, light.get(), &origin, 0x0D0D, FP_ALTERNATEMODE); }},
      {"stroke with no line attributes",
       [&](SURFOBJ* s) { return KoRipStrokePath(&ctx_, s, path, nullptr, nullptr, dark.get(), &origin, nullptr, 0x0D0D); },
       [&](SURFOBJ* s) { return EngStrokePath(s, path, nullptr, nullptr, dark.get(), &origin, nullptr, 0x0D0D); }},
      {"stroke brush missing: fill only",
       [&](SURFOBJ* s) { return KoRipStrokeAndFillPath(&ctx_, s, path, nullptr, nullptr, nullptr, &cosmetic, light.get(), &origin, 0x0D0D, FP_ALTERNATEMODE); },
       [&](SURFOBJ* s) { return EngFillPath(s, path, nullptr, light.get(), &origin, 0x0D0D, FP_ALTERNATEMODE); }},
      {"fill brush missing: stroke only",
       [&](SURFOBJ* s) { return KoRipStrokeAndFillPath(&ctx_, s, path, nullptr, nullptr, dark.get(), &wide, nullptr, &origin, 0x0D0D, FP_ALTERNATEMODE); },
       [&](SURFOBJ* s) { return EngStrokePath(s, path, nullptr, nullptr, dark.get(), &origin, &wide, 0x0D0D); }},
  };
  ctx_.info.thinLineMode = 1;
  std::mt19937 rng(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Bitmap band(40, 24, BMF_8BPP), want(40, 24, BMF_8BPP);
    render_test::fill_random(band, rng);
    for (LONG y = 0; y < 24; ++y) std::memcpy(want.row(y), band.row(y), 40);
    ctx_.status = 0;
    EXPECT_EQ(c.module(band.surface()), c.engine(want.surface()));
    EXPECT_EQ(ctx_.status, StatusMarked);
    EXPECT_TRUE(transfer_test::same_pixels(band, want, 40, 24));
  }
}

// A cosmetic stroke with a fill: the engine fills, then the module strokes and widens.
TEST_F(DrawPathTest, CosmeticStrokeAndFillIsFilledThenWidened) {
  ctx_.info.thinLineMode = 1;
  ctx_.info.graphicsResolution = 600;
  host::Brush black = host::Brush::solid(0, 0);
  host::Brush grey = host::Brush::solid(0x80, 0x808080);
  LINEATTRS attrs = path_test::cosmetic_line();
  host::Bitmap band(40, 24, BMF_8BPP);
  transfer_test::fill_bytes(band, 0xFF);
  ASSERT_TRUE(KoRipStrokeAndFillPath(&ctx_, band.surface(), triangle_.get(), nullptr, nullptr,
                                     black.get(), &attrs, grey.get(), nullptr, 0x0D0D,
                                     FP_ALTERNATEMODE));
  const SIZEL size{40, 24};
  const path_test::Pixels filled = path_test::engine_fill(size, triangle_.get());
  const path_test::Pixels line = path_test::dilate(
      path_test::engine_stroke(size, triangle_.get(), nullptr, &attrs), 600, RECTL{0, 0, 40, 24});
  for (LONG y = 0; y < 24; ++y)
    for (LONG x = 0; x < 40; ++x)
      ASSERT_EQ(band.row(y)[x], line[y][x] ? 0 : filled[y][x] ? 0x80 : 0xFF) << x << "," << y;
}

// A pattern brush gets the negated patternOffset as its origin on 24-bit bands, whatever the
// caller gave, and keeps the caller's origin on 1 and 8-bit bands.
TEST_F(DrawPathTest, PatternBrushOriginFollowsThePatternOffsetOn24BitBands) {
  ctx_.info.graphicsResolution = 150;
  ctx_.info.patternOffset = POINTL{5, 3};
  POINTL caller{2, 7};
  LINEATTRS wide{};
  wide.fl = LA_GEOMETRIC;
  wide.elWidth.e = 4.0f;
  const struct { const char* name; ULONG format; bool stroke; ULONG kind; POINTL want; } cases[] = {
      {"24-bit fill", BMF_24BPP, false, 7, {-5, -3}},
      {"24-bit stroke", BMF_24BPP, true, 7, {-5, -3}},
      {"24-bit fill, not realised", BMF_24BPP, false, 0, {2, 7}},
      {"8-bit fill", BMF_8BPP, false, 7, {2, 7}},
      {"1-bit stroke", BMF_1BPP, true, 7, {2, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Bitmap band(40, 24, c.format), want(40, 24, c.format);
    path_test::PatternBrush brush(path_test::Checks, {}, 0x0000FF, 0xFFFFFF, band.surface(), c.kind);
    if (c.kind == 0) brush.record.bytes.clear();  // the driver does not realise it
    path_test::PatternBrush reference(path_test::Checks, {}, 0x0000FF, 0xFFFFFF, want.surface(), c.kind);
    POINTL want_origin = c.want;
    if (c.stroke) {
      ASSERT_TRUE(KoRipStrokePath(&ctx_, band.surface(), triangle_.get(), nullptr, nullptr,
                                  brush.get(), &caller, &wide, 0x0D0D));
      ASSERT_TRUE(EngStrokePath(want.surface(), triangle_.get(), nullptr, nullptr, reference.get(),
                                &want_origin, &wide, 0x0D0D));
    } else {
      ASSERT_TRUE(KoRipFillPath(&ctx_, band.surface(), triangle_.get(), nullptr, brush.get(),
                                &caller, 0x0D0D, FP_ALTERNATEMODE));
      ASSERT_TRUE(EngFillPath(want.surface(), triangle_.get(), nullptr, reference.get(),
                              &want_origin, 0x0D0D, FP_ALTERNATEMODE));
    }
    const LONG bytes = c.format == BMF_24BPP ? 120 : c.format == BMF_8BPP ? 40 : 5;
    EXPECT_TRUE(transfer_test::same_pixels(band, want, bytes, 24));
  }
}

// A kind-13 fill with a cosmetic stroke: the module's pattern fill, then the widened stroke,
// painted with no brush origin.
TEST_F(DrawPathTest, PatternFillThenCosmeticStrokeWithoutBrushOrigin) {
  ctx_.info.patternSplit = 1;
  ctx_.info.thinLineMode = 1;
  ctx_.info.graphicsResolution = 300;
  host::Bitmap band(40, 24, BMF_8BPP);
  transfer_test::fill_bytes(band, 0x77);
  path_test::PatternBrush fill(path_test::Checks, {}, 0, 0xFFFFFF, band.surface());
  host::Brush black = host::Brush::solid(0, 0);
  LINEATTRS attrs = path_test::cosmetic_line();
  POINTL origin{0, 0};
  CallLogScope log;
  ASSERT_TRUE(KoRipStrokeAndFillPath(&ctx_, band.surface(), triangle_.get(), nullptr, nullptr,
                                     black.get(), &attrs, fill.get(), &origin, 0x0D0D,
                                     FP_ALTERNATEMODE));
  EXPECT_EQ(ctx_.info.patternSplit, 1);
  EXPECT_TRUE(log.calls_of("EngStrokeAndFillPath").empty());
  // The last transfer paints the widened line through its mask, with no brush origin.
  const auto blts = log.calls_of("EngBitBlt");
  ASSERT_FALSE(blts.empty());
  EXPECT_TRUE(blts.back().has_mask);
  EXPECT_EQ(blts.back().rop4, 0xAAF0u);
  EXPECT_FALSE(blts.back().brush_origin.has_value());

  // Inside the path: the 16 x 16 tiles of the pattern in black and white, or the black line.
  const SIZEL size{40, 24};
  const path_test::Pixels filled = path_test::engine_fill(size, triangle_.get());
  const path_test::Pixels line = path_test::dilate(
      path_test::engine_stroke(size, triangle_.get(), nullptr, &attrs), 300, RECTL{0, 0, 40, 24});
  for (LONG y = 0; y < 24; ++y)
    for (LONG x = 0; x < 40; ++x) {
      const uint8_t want = line[y][x] ? 0 : !filled[y][x] ? 0x77
                                          : fill.bit(path_test::mod(x, 16) / 2, path_test::mod(y, 16) / 2) ? 0xFF : 0;
      ASSERT_EQ(band.row(y)[x], want) << x << "," << y;
    }
}

// A pattern fill that fails goes to the engine, and so do the fills after it in the job.
TEST_F(DrawPathTest, FailingPatternFillFallsBackToTheEngineForTheRestOfTheJob) {
  ctx_.info.patternSplit = 1;
  ctx_.info.graphicsResolution = 600;
  POINTL origin{1, 1};
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    host::Bitmap band(40, 24, BMF_8BPP), want(40, 24, BMF_8BPP);
    transfer_test::fill_bytes(band, 0x77);
    transfer_test::fill_bytes(want, 0x77);
    path_test::PatternBrush brush(path_test::Checks, {}, 0, 0xFFFFFF, band.surface());
    path_test::PatternBrush reference(path_test::Checks, {}, 0, 0xFFFFFF, want.surface());
    FaultScope fault("EngCreateBitmap", call == 0 ? 1 : 1000000);
    ASSERT_TRUE(KoRipFillPath(&ctx_, band.surface(), triangle_.get(), nullptr, brush.get(),
                              &origin, 0x0D0D, FP_ALTERNATEMODE));
    EXPECT_EQ(fault.failed(), call == 0 ? 1 : 0);
    EXPECT_EQ(ctx_.info.patternSplit, 0);
    ASSERT_TRUE(EngFillPath(want.surface(), triangle_.get(), nullptr, reference.get(), &origin,
                            0x0D0D, FP_ALTERNATEMODE));
    EXPECT_TRUE(transfer_test::same_pixels(band, want, 40, 24));
  }
}

// An XOR pattern fill whose band-mask method fails on a tile transfer: before any tile reached
// the band the engine fills the path instead; after some did, the engine's fill would XOR those
// pixels a second time, so the call fails with the tiles laid so far on the band (from the
// failed tile on, the band as it was) and the module's pattern fill is given up.
TEST_F(DrawPathTest, PatternFillFailingPartWayIsNotFilledAgain) {
  constexpr MIX Xor = 0x0707;
  constexpr ROP4 XorTile = 0xAA66;  // the tile onto the band through the path mask, source form
  ctx_.info.graphicsResolution = 150;  // 8 x 8 tiles: many of them on the band
  POINTL origin{1, 1};
  const auto paper = [](host::Bitmap& b) {
    std::mt19937 rng(9);
    render_test::fill_random(b, rng);
  };
  struct Run {
    BOOL result = FALSE;
    host::Bitmap band{40, 24, BMF_8BPP};
    std::vector<int> tile_calls;  // which of the call's EngBitBlt calls laid a tile
    std::vector<RECTL> tiles;
  };
  const auto fill = [&](int failing, Run& run) {
    paper(run.band);
    path_test::PatternBrush brush(path_test::Checks, {}, 0x202020, 0xE0E0E0, run.band.surface());
    ctx_.info.patternSplit = 1;
    delete_band_masks(&ctx_);
    CallLogScope log;
    FaultScope fault("EngBitBlt", failing);
    run.result = KoRipFillPath(&ctx_, run.band.surface(), triangle_.get(), nullptr, brush.get(),
                               &origin, Xor, FP_ALTERNATEMODE);
    int n = 0;
    for (const auto& c : log.calls_of("EngBitBlt")) {
      ++n;
      if (c.has_source && c.has_mask && c.rop4 == XorTile) {
        run.tile_calls.push_back(n);
        run.tiles.push_back(*c.target);
      }
    }
  };
  Run finished;
  fill(1000000, finished);
  ASSERT_TRUE(finished.result);
  ASSERT_EQ(ctx_.info.patternSplit, 1);
  ASSERT_GT(finished.tiles.size(), 4u);
  host::Bitmap before(40, 24, BMF_8BPP);
  paper(before);

  {
    SCOPED_TRACE("the first tile fails: the engine fills the whole path once");
    Run run;
    fill(finished.tile_calls.front(), run);
    host::Bitmap want(40, 24, BMF_8BPP);
    paper(want);
    path_test::PatternBrush reference(path_test::Checks, {}, 0x202020, 0xE0E0E0, want.surface());
    ASSERT_TRUE(EngFillPath(want.surface(), triangle_.get(), nullptr, reference.get(), &origin, Xor,
                            FP_ALTERNATEMODE));
    EXPECT_TRUE(run.result);
    EXPECT_EQ(ctx_.info.patternSplit, 0);
    EXPECT_TRUE(transfer_test::same_pixels(run.band, want, 40, 24));
  }
  {
    SCOPED_TRACE("a late tile fails: reported, nothing drawn again");
    // The last tile whose area the finished fill changes.
    const auto changes = [&](const RECTL& r) {
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
          if (finished.band.row(y)[x] != before.row(y)[x]) return true;
      return false;
    };
    size_t failing = finished.tiles.size() - 1;
    while (failing > 0 && !changes(finished.tiles[failing])) --failing;
    ASSERT_GT(failing, 0u);
    Run run;
    fill(finished.tile_calls[failing], run);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(ctx_.info.patternSplit, 0);
    // Tiles before the failing one as the finished fill has them; from it on, the band's own.
    const auto laid = [&](LONG x, LONG y) {
      for (size_t i = 0; i < failing; ++i) {
        const RECTL& r = finished.tiles[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
      }
      return false;
    };
    for (LONG y = 0; y < 24; ++y)
      for (LONG x = 0; x < 40; ++x)
        ASSERT_EQ(run.band.row(y)[x], laid(x, y) ? finished.band.row(y)[x] : before.row(y)[x])
            << x << "," << y;
  }
}

}  // namespace

namespace {

// Paths far off the band, spanning far beyond it, or missing: the module's own ways return
// cleanly without writing outside the band, and a path that merely lies off the band does not
// cost the job its pattern fill.
TEST_F(DrawPathTest, PathsFarOffOrMissingAreHandledCleanly) {
  ctx_.info.patternSplit = 1;
  ctx_.info.thinLineMode = 1;
  ctx_.info.graphicsResolution = 1200;
  host::Path far_left, spanning;
  far_left.move_to(host::Path::fix(-1e6, 3)).line_to(host::Path::fix(-1e6 + 40, 9))
      .line_to(host::Path::fix(-1e6 + 10, 20)).close_figure();
  spanning.move_to(host::Path::fix(-1e6, -1e6)).line_to(host::Path::fix(1e6, -1e6 + 5))
      .line_to(host::Path::fix(1e5, 1e6)).close_figure();
  host::Brush black = host::Brush::solid(0, 0);
  LINEATTRS attrs = path_test::cosmetic_line();
  host::Bitmap band(40, 24, BMF_8BPP);
  path_test::PatternBrush fill(path_test::Checks, path_test::Chequer, 0, 0xFFFFFF, band.surface());

  transfer_test::fill_bytes(band, 0x77);
  EXPECT_TRUE(KoRipStrokeAndFillPath(&ctx_, band.surface(), far_left.get(), nullptr, nullptr,
                                     black.get(), &attrs, fill.get(), nullptr, 0x0B0D,
                                     FP_ALTERNATEMODE));
  EXPECT_EQ(ctx_.info.patternSplit, 1);
  for (LONG y = 0; y < 24; ++y)
    for (LONG x = 0; x < 40; ++x) ASSERT_EQ(band.row(y)[x], 0x77);

  EXPECT_TRUE(KoRipStrokeAndFillPath(&ctx_, band.surface(), spanning.get(), nullptr, nullptr,
                                     black.get(), &attrs, fill.get(), nullptr, 0x0D0D,
                                     FP_WINDINGMODE));
  EXPECT_EQ(ctx_.info.patternSplit, 1);

  KoRipStrokeAndFillPath(&ctx_, band.surface(), nullptr, nullptr, nullptr, black.get(), &attrs,
                         fill.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE);
  KoRipStrokePath(&ctx_, nullptr, far_left.get(), nullptr, nullptr, black.get(), nullptr, &attrs,
                  0x0D0D);
  EXPECT_EQ(ctx_.status, StatusMarked);
}

}  // namespace
