// The module's widening of cosmetic lines: its shape at each resolution, its reach past the
// clip, the lines it leaves to the engine and its failures.
#include "path/path_drawing.h"
#include "path_test_support.h"
#include "platform/testing/faults.h"

namespace {

using path_test::Pixels;
using platform::testing::FaultScope;

class CosmeticStroke : public path_test::PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    ctx_.info.thinLineMode = 1;
  }
  // Strokes on an 8-bit band of white with a black solid brush; true where the band turned black.
  Pixels stroke(host::Bitmap& band, PATHOBJ* path, CLIPOBJ* clip, LINEATTRS* attrs,
                BOOL* result = nullptr) {
    transfer_test::fill_bytes(band, 0xFF);
    host::Brush black = host::Brush::solid(0, 0);
    POINTL origin{0, 0};
    const BOOL ok = KoRipStrokePath(&ctx_, band.surface(), path, clip, nullptr, black.get(),
                                    &origin, attrs, 0x0D0D);
    if (result) *result = ok;
    const SIZEL s = band.surface()->sizlBitmap;
    Pixels out = path_test::blank(s);
    for (LONG y = 0; y < s.cy; ++y)
      for (LONG x = 0; x < s.cx; ++x) {
        EXPECT_TRUE(band.row(y)[x] == 0 || band.row(y)[x] == 0xFF) << x << "," << y;
        out[y][x] = band.row(y)[x] == 0;
      }
    return out;
  }
};

// One stroked pixel at (10, 10) grows into the cross, the 3 x 3 square and the rounded 5 x 5.
TEST_F(CosmeticStroke, OnePixelGrowsIntoTheShapeOfTheResolution) {
  host::Path path;
  path.move_to(host::Path::fix(10, 10)).line_to(host::Path::fix(11, 10));
  LINEATTRS attrs = path_test::cosmetic_line();
  host::Bitmap band(24, 20, BMF_8BPP);
  const Pixels one = path_test::engine_stroke(band.surface()->sizlBitmap, path.get(), nullptr, &attrs);
  ASSERT_EQ(path_test::count(one), 1);
  ASSERT_TRUE(one[10][10]);
  const struct { SHORT resolution; int pixels; int width; } cases[] = {
      {300, 5, 3}, {600, 9, 3}, {1200, 21, 5}, {720, 9, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolution);
    ctx_.info.graphicsResolution = c.resolution;
    BOOL ok = FALSE;
    const Pixels got = stroke(band, path.get(), nullptr, &attrs, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(path_test::count(got), c.pixels);
    int row_width = 0;
    for (LONG x = 0; x < 24; ++x) row_width += got[10][x];
    EXPECT_EQ(row_width, c.width);
    for (auto [dx, dy] : path_test::widening_shape(c.resolution)) EXPECT_TRUE(got[10 + dy][10 + dx]);
  }
}

// A line crossing a clip rectangle: the widening may pass the clip by its radius and no more;
// the band outside the clip's bounds grown by the radius keeps its pixels.
TEST_F(CosmeticStroke, WideningReachesPastTheClipByItsRadiusOnly) {
  host::Path path;
  path.move_to(host::Path::fix(0, 2)).line_to(host::Path::fix(37, 25)).line_to(host::Path::fix(3, 29));
  LINEATTRS attrs = path_test::cosmetic_line();
  const RECTL clip_rect{6, 5, 30, 24};
  host::Clip clip = host::Clip::rect(clip_rect);
  host::Bitmap band(40, 32, BMF_8BPP);
  const Pixels stroked =
      path_test::engine_stroke(band.surface()->sizlBitmap, path.get(), clip.get(), &attrs);
  ASSERT_GT(path_test::count(stroked), 20);
  for (SHORT resolution : {300, 600, 1200}) {
    SCOPED_TRACE(resolution);
    ctx_.info.graphicsResolution = resolution;
    const LONG radius = resolution == 1200 ? 2 : 1;
    const RECTL r{clip_rect.left - radius, clip_rect.top - radius, clip_rect.right + radius,
                  clip_rect.bottom + radius};
    const Pixels want = path_test::dilate(stroked, resolution, r);
    const Pixels got = stroke(band, path.get(), clip.get(), &attrs);
    EXPECT_EQ(got, want);
    // The paint did reach beyond the clip itself.
    bool beyond = false;
    for (LONG y = 0; y < 32; ++y)
      for (LONG x = 0; x < 40; ++x)
        beyond |= got[y][x] && (x < clip_rect.left || x >= clip_rect.right || y < clip_rect.top ||
                                y >= clip_rect.bottom);
    EXPECT_TRUE(beyond);
  }
}

// Styled and geometric lines, and every line while thinLineMode is 0, are the engine's.
TEST_F(CosmeticStroke, StyledGeometricAndDisabledLinesAreTheEngines) {
  host::Path path;
  path.move_to(host::Path::fix(2, 3)).line_to(host::Path::fix(30, 17)).line_to(host::Path::fix(5, 20));
  FLOAT_LONG dashes[2];
  dashes[0].l = 3;
  dashes[1].l = 2;
  LINEATTRS styled = path_test::cosmetic_line();
  styled.fl = LA_STYLED;
  styled.cstyle = 2;
  styled.pstyle = dashes;
  LINEATTRS geometric{};
  geometric.fl = LA_GEOMETRIC;
  geometric.elWidth.e = 1.0f;
  geometric.iJoin = JOIN_MITER;
  geometric.iEndCap = ENDCAP_BUTT;
  geometric.eMiterLimit = 10.0f;
  LINEATTRS cosmetic = path_test::cosmetic_line();
  const struct { const char* name; LINEATTRS* attrs; BYTE thin_line_mode; } cases[] = {
      {"styled", &styled, 1}, {"geometric", &geometric, 1}, {"thinLineMode 0", &cosmetic, 0}};
  host::Bitmap band(36, 24, BMF_8BPP);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctx_.info.thinLineMode = c.thin_line_mode;
    ctx_.info.graphicsResolution = 1200;
    const Pixels want =
        path_test::engine_stroke(band.surface()->sizlBitmap, path.get(), nullptr, c.attrs);
    ASSERT_GT(path_test::count(want), 0);
    EXPECT_EQ(stroke(band, path.get(), nullptr, c.attrs), want);
  }
}

// Masks that cannot be made and a refused engine stroke: 0, and the band keeps its pixels.
TEST_F(CosmeticStroke, FailuresDrawNothing) {
  host::Path path;
  path.move_to(host::Path::fix(2, 3)).line_to(host::Path::fix(30, 17));
  LINEATTRS attrs = path_test::cosmetic_line();
  host::Bitmap band(36, 24, BMF_8BPP);
  const struct { const char* name; const char* function; int nth; } cases[] = {
      {"StampMask", "EngCreateBitmap", 1},
      {"StrokeMask", "EngCreateBitmap", 2},
      {"StampMask lock", "EngLockSurface", 1},
      {"StrokeMask lock", "EngLockSurface", 2},
      {"engine stroke", "EngStrokePath", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delete_band_masks(&ctx_);
    FaultScope fault(c.function, c.nth);
    BOOL ok = TRUE;
    const Pixels got = stroke(band, path.get(), nullptr, &attrs, &ok);
    EXPECT_EQ(fault.failed(), 1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(path_test::count(got), 0);
    EXPECT_NE(ctx_.status & StatusMarked, 0u);
  }
}

}  // namespace
