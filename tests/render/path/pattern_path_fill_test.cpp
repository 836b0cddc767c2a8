// The pattern path fill: the method chosen by memory, both methods against a per-pixel model
// with opaque and transparent mixes and tiles aligned to the brush origin, and failures.
#include <functional>

#include "core/engine_guards.h"
#include "path/pattern_path_fill.h"
#include "path_test_support.h"
#include "platform/testing/faults.h"

namespace {

using path_test::Pixels;
using platform::testing::FaultScope;

constexpr MIX Opaque = 0x0D0D;       // copy pen on both sides of the brush mask
constexpr MIX Transparent = 0x0B0D;  // copy pen where the brush mask is 1, no operation elsewhere

using Method = std::function<Drawn(RipContext*, const PatternFill&)>;

class PatternPathFill : public path_test::PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    ctx_.info.patternSplit = 1;
    ctx_.info.graphicsResolution = 600;  // 8 x 8 patterns become 32 x 32 tiles
  }

  // What the fill must leave on an 8-bit band: inside the path (as the engine fills it), the
  // pattern's grey where the brush mask allows, else the band's own pixel. Tiles are aligned so
  // that pattern pixel (0, 0) lies at `origin`.
  static std::vector<uint8_t> model(const host::Bitmap& before, const Pixels& inside,
                                    const path_test::PatternBrush& brush, POINTL origin,
                                    bool masked) {
    const SIZEL s = before.surface()->sizlBitmap;
    std::vector<uint8_t> out;
    for (LONG y = 0; y < s.cy; ++y)
      for (LONG x = 0; x < s.cx; ++x) {
        const LONG tx = path_test::mod(int64_t{x} - origin.x, 32) / 4;
        const LONG ty = path_test::mod(int64_t{y} - origin.y, 32) / 4;
        const bool drawn = inside[y][x] && (!masked || brush.mask_bit(tx, ty));
        out.push_back(drawn ? (brush.bit(tx, ty) ? 192 : 64) : before.row(y)[x]);
      }
    return out;
  }
  static std::vector<uint8_t> pixels(const host::Bitmap& b) {
    const SIZEL s = b.surface()->sizlBitmap;
    std::vector<uint8_t> out;
    for (LONG y = 0; y < s.cy; ++y) out.insert(out.end(), b.row(y), b.row(y) + s.cx);
    return out;
  }
};

const std::vector<uint8_t> Unchanged;

// Both methods, opaque and transparent, tiles aligned to the brush origin (3, 5): with 32 x 32
// tiles the first tile of a path at (0, 0) starts at (-29, -27). A path reaching above and left
// of the band is filled from the band's edge.
TEST_F(PatternPathFill, BothMethodsMatchTheModel) {
  host::Path from_zero, off_band;
  from_zero.move_to(host::Path::fix(0, 0)).line_to(host::Path::fix(70, 6))
      .line_to(host::Path::fix(50, 45)).line_to(host::Path::fix(8, 38)).close_figure();
  off_band.move_to(host::Path::fix(-6, -3)).line_to(host::Path::fix(77, 10))
      .bezier_to(host::Path::fix(60, 30), host::Path::fix(40, 60), host::Path::fix(20, 40)).close_figure();
  const struct { const char* name; Method method; } methods[] = {
      {"through the band mask", FillPatternThroughMask}, {"by copy", FillPatternByCopy}};
  const struct { const char* name; MIX mix; } mixes[] = {{"opaque", Opaque}, {"transparent", Transparent}};
  const struct { const char* name; host::Path* path; } paths[] = {
      {"from (0, 0)", &from_zero}, {"from above left of the band", &off_band}};
  std::mt19937 rng(11);
  for (const auto& m : methods)
    for (const auto& x : mixes) {
      for (const auto& p : paths) {
        SCOPED_TRACE(std::string(m.name) + ", " + x.name + ", " + p.name);
        host::Bitmap band(80, 48, BMF_8BPP), before(80, 48, BMF_8BPP);
        render_test::fill_random(band, rng);
        for (LONG y = 0; y < 48; ++y) std::memcpy(before.row(y), band.row(y), 80);
        path_test::PatternBrush brush(path_test::Checks, path_test::Chequer, 0x404040, 0xC0C0C0,
                                      band.surface());
        POINTL origin{3, 5};
        const PatternFill fill{band.surface(), p.path->get(), nullptr, brush.get(), &origin,
                               x.mix, FP_ALTERNATEMODE, brush.record.get()};
        ASSERT_EQ(m.method(&ctx_, fill), Drawn::Done);
        const Pixels inside = path_test::engine_fill(SIZEL{80, 48}, p.path->get());
        EXPECT_EQ(pixels(band), model(before, inside, brush, origin, x.mix == Transparent));
      }
    }
}

// A 1-bit band of 40 x 20: a 20 x 20 bounding box (two copies, 800 bits, no more than the
// band's 800) takes the copy method, which drops StampMask; a 21 x 20 one takes the band mask.
// On a 24-bit band of 48 x 20 the copy method holds up to a box of 960 / 48 = 20 pixels.
// Either way the pixels are those of the named method.
TEST_F(PatternPathFill, ChoosesTheMethodThatNeedsLessMemory) {
  const struct { const char* name; ULONG format; LONG width, right, bottom; bool by_copy; } cases[] = {
      {"1-bit, 20 x 20", BMF_1BPP, 40, 19, 19, true},
      {"1-bit, 21 x 20", BMF_1BPP, 40, 20, 19, false},
      {"24-bit, 5 x 4", BMF_24BPP, 48, 4, 3, true},
      {"24-bit, 7 x 3", BMF_24BPP, 48, 6, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Path box;
    box.move_to(host::Path::fix(0, 0)).line_to(host::Path::fix(c.right, 0))
        .line_to(host::Path::fix(c.right, c.bottom)).line_to(host::Path::fix(0, c.bottom)).close_figure();
    const RECTL bounds = path_bounds(box.get(), SIZEL{c.width, 20});
    ASSERT_EQ(bounds.right, c.right + 1);
    ASSERT_EQ(bounds.bottom, c.bottom + 1);
    std::vector<std::vector<uint8_t>> results;
    for (const Method& method : {Method(FillPatternPath), Method(FillPatternByCopy), Method(FillPatternThroughMask)}) {
      host::Bitmap band(c.width, 20, c.format);
      std::mt19937 rng(7);
      render_test::fill_random(band, rng);
      path_test::PatternBrush brush(path_test::Checks, path_test::Chequer, 0x404040, 0xC0C0C0,
                                    band.surface());
      ASSERT_TRUE(band_mask(ctx_.StampMask, band.surface()));
      POINTL origin{3, 5};
      const PatternFill fill{band.surface(), box.get(), nullptr, brush.get(), &origin,
                             Transparent, FP_ALTERNATEMODE, brush.record.get()};
      ASSERT_EQ(method(&ctx_, fill), Drawn::Done);
      if (results.empty()) {
        EXPECT_EQ(ctx_.StampMask == nullptr, c.by_copy);
      }
      const LONG row_bytes = c.format == BMF_1BPP ? c.width / 8 : 3 * c.width;
      std::vector<uint8_t> bytes;
      for (LONG y = 0; y < 20; ++y) bytes.insert(bytes.end(), band.row(y), band.row(y) + row_bytes);
      results.push_back(bytes);
    }
    EXPECT_EQ(results[0], results[c.by_copy ? 1 : 2]);
    EXPECT_EQ(results[1], results[2]);
  }
}

// The band-mask method reports a mask, pattern or brush mask it could not make as a failure,
// before it touches the band, so that the engine can fill the path instead.
TEST_F(PatternPathFill, BandMaskMethodReportsWhatItCouldNotMake) {
  host::Path path;
  path.move_to(host::Path::fix(2, 1)).line_to(host::Path::fix(60, 12))
      .line_to(host::Path::fix(20, 40)).close_figure();
  const auto run = [&](const char* function, int nth, std::vector<uint8_t>* out) {
    host::Bitmap band(64, 44, BMF_8BPP);
    transfer_test::fill_bytes(band, 0x77);
    path_test::PatternBrush brush(path_test::Checks, path_test::Chequer, 0, 0xFFFFFF, band.surface());
    POINTL origin{0, 0};
    delete_band_masks(&ctx_);
    FaultScope fault(function, nth);
    const Drawn result = FillPatternThroughMask(
        &ctx_, PatternFill{band.surface(), path.get(), nullptr, brush.get(), &origin, Transparent,
                           FP_ALTERNATEMODE, brush.record.get()});
    *out = pixels(band);
    return std::make_pair(result, fault.calls());
  };
  std::vector<uint8_t> drawn, got;
  const auto [result, locks] = run("EngLockSurface", 1000000, &drawn);
  ASSERT_EQ(result, Drawn::Done);
  const std::vector<uint8_t> untouched(64 * 44, 0x77);
  ASSERT_NE(drawn, untouched);
  const struct { const char* name; const char* function; int nth; } cases[] = {
      {"StampMask", "EngCreateBitmap", 1},
      {"pattern", "EngCreateBitmap", 2},
      {"brush mask lock", "EngLockSurface", locks},
      {"path mask", "EngFillPath", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.function, c.nth, &got).first, Drawn::Nothing);
    EXPECT_EQ(got, untouched);
  }
}

// Every creation, lock or transfer that fails in either method leaves either the finished fill
// (a brush mask that could not be built is no failure: the foreground operation then covers
// the whole path) or, reported as a failure, the band as it was. The one exception is a tile
// transfer of the band-mask method failing after others reached the band: that is reported as
// a partial fill, each pixel either the band's own or the finished fill's.
TEST_F(PatternPathFill, FailuresLeaveTheBandAsItWasOrFinished) {
  host::Path path;
  path.move_to(host::Path::fix(2, 1)).line_to(host::Path::fix(60, 12))
      .line_to(host::Path::fix(20, 40)).close_figure();
  const struct { const char* name; Method method; std::vector<const char*> functions; } methods[] = {
      {"through the band mask", FillPatternThroughMask,
       {"EngCreateBitmap", "EngLockSurface", "EngStretchBlt", "EngBitBlt"}},
      {"by copy", FillPatternByCopy, {"EngCreateBitmap", "EngLockSurface", "EngStretchBlt", "EngBitBlt"}},
  };
  const Pixels inside = path_test::engine_fill(SIZEL{64, 44}, path.get());
  for (const auto& m : methods)
    for (const char* function : m.functions) {
      int failures = 0, partial = 0;
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(m.name) + ", " + function + " " + std::to_string(nth));
        host::Bitmap band(64, 44, BMF_8BPP), before(64, 44, BMF_8BPP);
        std::mt19937 rng(nth);
        render_test::fill_random(band, rng);
        for (LONG y = 0; y < 44; ++y) std::memcpy(before.row(y), band.row(y), 64);
        path_test::PatternBrush brush(path_test::Checks, path_test::Chequer, 0x404040, 0xC0C0C0,
                                      band.surface());
        POINTL origin{3, 5};
        delete_band_masks(&ctx_);
        FaultScope fault(function, nth);
        const Drawn drawn = m.method(&ctx_, PatternFill{band.surface(), path.get(), nullptr, brush.get(),
                                                        &origin, Transparent, FP_ALTERNATEMODE,
                                                        brush.record.get()});
        const std::vector<uint8_t> got = pixels(band), finished = model(before, inside, brush, origin, true);
        if (fault.failed() == 0) {
          EXPECT_EQ(drawn, Drawn::Done);
          EXPECT_EQ(got, finished);
          break;
        }
        if (drawn == Drawn::Nothing) {
          ++failures;
          EXPECT_EQ(got, pixels(before));
        } else if (drawn == Drawn::Partly) {
          ++partial;
          EXPECT_EQ(std::string(function), "EngBitBlt");
          for (size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(got[i] == pixels(before)[i] || got[i] == finished[i]) << i;
        } else {
          EXPECT_TRUE(got == finished || got == model(before, inside, brush, origin, false));
        }
      }
      EXPECT_GT(failures, 0);
      // A single failure never leaves the copy method's box changed: it is restored. The band
      // mask's tiles go onto the band one by one.
      const bool tiles_fail = std::string(m.name) != "by copy" && std::string(function) == "EngBitBlt";
      EXPECT_EQ(partial > 0, tiles_fail);
    }
}

// The copy method's box is put back from its copy when the last transfer fails; when putting it
// back fails too, the band is left changed and the failure says so.
TEST_F(PatternPathFill, CopyMethodReportsABoxItCouldNotRestore) {
  host::Path path;
  path.move_to(host::Path::fix(2, 1)).line_to(host::Path::fix(30, 6))
      .line_to(host::Path::fix(10, 20)).close_figure();
  const auto run = [&](int nth, int count, std::vector<uint8_t>* before, std::vector<uint8_t>* after) {
    host::Bitmap band(64, 44, BMF_8BPP);
    std::mt19937 rng(5);
    render_test::fill_random(band, rng);
    *before = pixels(band);
    path_test::PatternBrush brush(path_test::Checks, path_test::Chequer, 0x404040, 0xC0C0C0,
                                  band.surface());
    POINTL origin{0, 0};
    FaultScope fault("EngBitBlt", nth, count);
    const Drawn drawn = FillPatternByCopy(&ctx_, PatternFill{band.surface(), path.get(), nullptr, brush.get(),
                                                             &origin, Transparent, FP_ALTERNATEMODE,
                                                             brush.record.get()});
    *after = pixels(band);
    return std::make_pair(drawn, fault.calls());
  };
  std::vector<uint8_t> before, after;
  const auto [done, calls] = run(1000000, 1, &before, &after);
  ASSERT_EQ(done, Drawn::Done);
  // The last transfer puts the patterned image into the path; the restore would follow it.
  EXPECT_EQ(run(calls, 1, &before, &after).first, Drawn::Nothing);
  EXPECT_EQ(after, before);
  EXPECT_EQ(run(calls, 2, &before, &after).first, Drawn::Partly);
  EXPECT_NE(after, before);
}

// Bounds in band pixels from the path's 28.4 bounds, clamped to the band; a path that lies off
// the band is filled by drawing nothing.
TEST_F(PatternPathFill, PathOffTheBandIsDoneWithoutDrawing) {
  host::Path below;
  below.move_to(host::Path::fix(3, 30)).line_to(host::Path::fix(20, 30))
      .line_to(host::Path::fix(10, 40)).close_figure();
  host::Bitmap band(40, 20, BMF_8BPP);
  transfer_test::fill_bytes(band, 0x77);
  path_test::PatternBrush brush(path_test::Checks, {}, 0, 0xFFFFFF, band.surface());
  EXPECT_EQ(FillPatternPath(&ctx_, PatternFill{band.surface(), below.get(), nullptr, brush.get(),
                                               nullptr, Opaque, FP_ALTERNATEMODE, brush.record.get()}),
            Drawn::Done);
  EXPECT_EQ(pixels(band), std::vector<uint8_t>(40 * 20, 0x77));
}

}  // namespace
