// Bad input to the path calls: a clean result, never a write outside the surface. Every case
// runs on a surface whose rows carry padding, and the padding must be left as it was.
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"

namespace {

// FIX coordinates carry four fraction bits, so 16 is one pixel and 160 is ten. These extremes test
// overflow in the rasteriser.
constexpr FIX kMax = std::numeric_limits<FIX>::max(), kMin = std::numeric_limits<FIX>::min();

struct Fixture {
  // Twenty-one 8-bit pixels in 32-byte rows leave bytes 21 to 31 of each row as padding.
  host::Bitmap target{21, 9, BMF_8BPP, true, 32};  // 11 bytes of padding per row
  host::Brush brush = host::Brush::solid(0x77);
  std::vector<uint8_t> before;
  // Fills every byte, padding included, with 0x11 (distinct from the brush's 0x77), then snapshots
  // the result for later comparison.
  Fixture() {
    std::memset(target.surface()->pvBits, 0x11, target.surface()->cjBits);
    before = bytes();
  }
  std::vector<uint8_t> bytes() const {
    auto* p = static_cast<const uint8_t*>(target.surface()->pvBits);
    return {p, p + target.surface()->cjBits};
  }
  // Checks only the padding columns of each 32-byte row. `unchanged` compares the whole buffer.
  bool padding_kept() const {
    std::vector<uint8_t> now = bytes();
    for (LONG y = 0; y < 9; ++y)
      for (LONG x = 21; x < 32; ++x)
        if (now[size_t(y) * 32 + x] != before[size_t(y) * 32 + x]) return false;
    return true;
  }
  bool unchanged() const { return bytes() == before; }
  // Counts visible pixels painted with the brush value; 189 (21 * 9) means the whole surface.
  int lit() const {
    int n = 0;
    for (LONG y = 0; y < 9; ++y)
      for (LONG x = 0; x < 21; ++x) n += target.row(y)[x] == 0x77;
    return n;
  }
  BOOL fill(const host::Path& p, FLONG mode = FP_WINDINGMODE) {
    return EngFillPath(target.surface(), p.get(), nullptr, brush.get(), nullptr, 0x0D0D, mode);
  }
};

// The first point starts the figure and the rest join it with lines; each figure is closed, so
// fills see a polygon.
host::Path polygon(std::initializer_list<POINTFIX> pts) {
  host::Path p;
  bool first = true;
  for (POINTFIX q : pts) {
    if (first) p.move_to(q);
    else p.line_to(q);
    first = false;
  }
  p.close_figure();
  return p;
}

// Each case gets a fresh Fixture, so one case's writes cannot hide another's. The stack-built
// PATHOBJ and the SURFOBJ copy with format 77 are objects the engine did not make.
TEST(PathBadInput, RefusedCallsLeaveTheSurfaceAlone) {
  struct Case {
    const char* name;
    std::function<BOOL(Fixture&)> call;
  };
  host::Path square = polygon({{0, 0}, {160, 0}, {160, 160}, {0, 160}});
  const std::vector<Case> cases = {
      {"null surface", [&](Fixture& f) { return EngFillPath(nullptr, square.get(), nullptr, f.brush.get(), nullptr, 0x0D0D, FP_WINDINGMODE); }},
      {"null path", [&](Fixture& f) { return EngFillPath(f.target.surface(), nullptr, nullptr, f.brush.get(), nullptr, 0x0D0D, FP_WINDINGMODE); }},
      {"foreign path", [&](Fixture& f) { PATHOBJ po{0, 4}; return EngFillPath(f.target.surface(), &po, nullptr, f.brush.get(), nullptr, 0x0D0D, FP_WINDINGMODE); }},
      {"brush needed, none given", [&](Fixture& f) { return EngFillPath(f.target.surface(), square.get(), nullptr, nullptr, nullptr, 0x0D0D, FP_WINDINGMODE); }},
      {"surface with a bad format", [&](Fixture& f) { SURFOBJ so = *f.target.surface(); so.iBitmapFormat = 77; return EngFillPath(&so, square.get(), nullptr, f.brush.get(), nullptr, 0x0D0D, FP_WINDINGMODE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    EXPECT_FALSE(c.call(f));
    EXPECT_TRUE(f.unchanged());
  }
}

// Every case must succeed in both fill modes and keep the padding. Paths that enclose the whole
// surface light all 189 pixels, and zero-area shapes light none.
TEST(PathBadInput, EmptyDegenerateAndHugePathsGiveACleanResult) {
  struct Case {
    const char* name;
    host::Path path;
    int lit;  // pixels expected lit, or -1 for "some"
  };
  host::Path empty;
  host::Path lone_points;
  lone_points.move_to({16, 16}).move_to({32, 32});
  host::Path huge_curve;
  // The control points reach every extreme of FIX, so the curve's hull covers the surface and the
  // fill is expected to cover it entirely.
  huge_curve.move_to({kMin, kMin}).bezier_to({kMax, kMin}, {kMax, kMax}, {kMin, kMax}).close_figure();
  std::vector<Case> cases;
  cases.push_back({"empty path", std::move(empty), 0});
  cases.push_back({"lone points", std::move(lone_points), 0});
  cases.push_back({"collinear points", polygon({{0, 0}, {80, 80}, {160, 160}, {48, 48}}), 0});
  cases.push_back({"zero width", polygon({{32, 0}, {32, 160}, {32, 0}}), 0});
  cases.push_back({"far outside", polygon({{kMax - 100, kMax - 100}, {kMax, kMax - 100}, {kMax, kMax}}), 0});
  cases.push_back({"far beyond every side", polygon({{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}}), 21 * 9});
  cases.push_back({"sliver from far away", polygon({{kMin, 0}, {kMax, 16 * 4}, {kMax, 16 * 12}}), -1});
  cases.push_back({"huge curve", std::move(huge_curve), 21 * 9});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (FLONG mode : {FP_ALTERNATEMODE, FP_WINDINGMODE}) {
      Fixture f;
      EXPECT_TRUE(f.fill(c.path, mode));
      EXPECT_TRUE(f.padding_kept());
      if (c.lit >= 0) EXPECT_EQ(f.lit(), c.lit);
      else EXPECT_GT(f.lit(), 0);
    }
  }
}

// Geometric line with miter joins, square caps and a miter limit of 10; only the width varies.
LINEATTRS wide(float width) {
  LINEATTRS la{LA_GEOMETRIC, JOIN_MITER, ENDCAP_SQUARE, {}, 10, 0, nullptr, {}};
  la.elWidth.e = width;
  return la;
}

// Here an absurd width is expected to be refused (FALSE), yet even then nothing may be drawn and
// the padding must stay.
TEST(PathBadInput, StrokesOfHugeAndDegeneratePaths) {
  struct Case {
    const char* name;
    host::Path path;
    LINEATTRS la;
    bool result;
    int lit;  // -1: some
  };
  LINEATTRS cosmetic{};
  auto line = [](POINTFIX a, POINTFIX b) {
    host::Path p;
    p.move_to(a).line_to(b);
    return p;
  };
  std::vector<Case> cases;
  cases.push_back({"cosmetic across from far away", line({kMin, kMin}, {kMax, kMax}), cosmetic, true, -1});
  cases.push_back({"cosmetic far outside", line({kMax - 1000, 0}, {kMax, 160}), cosmetic, true, 0});
  // Width 3 centred on row 4 covers rows 3 to 5 across all 21 columns, giving 63 pixels.
  cases.push_back({"wide across from far away", line({kMin, 16 * 4}, {kMax, 16 * 4}), wide(3), true, 3 * 21});
  // A zero-length segment lights nothing even with square caps.
  cases.push_back({"wide with a point", line({32, 32}, {32, 32}), wide(5), true, 0});
  cases.push_back({"wide beyond any page", line({0, 0}, {160, 160}), wide(1e30f), false, 0});
  // Width 0 is drawn as a cosmetic line: from x 0 to 5 at row 1 it lights 5 pixels.
  cases.push_back({"wide of no width is cosmetic", line({0, 16}, {16 * 5, 16}), wide(0), true, 5});
  LINEATTRS nan_miter = wide(2);
  nan_miter.eMiterLimit = __builtin_nanf("");
  cases.push_back({"wide with a miter limit that is no number", line({0, 16}, {16 * 5, 16 * 3}), nan_miter, true, -1});
  LINEATTRS tiny_dashes = wide(2);
  FLOAT_LONG dash[2];
  dash[0].e = 1e-30f, dash[1].e = 1e-30f;
  tiny_dashes.fl |= LA_STYLED, tiny_dashes.cstyle = 2, tiny_dashes.pstyle = dash;
  cases.push_back({"dashes finer than a pixel over a huge line", line({kMin, 16 * 4}, {kMax, 16 * 4}), tiny_dashes, true, -1});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    EXPECT_EQ(EngStrokePath(f.target.surface(), c.path.get(), nullptr, nullptr, f.brush.get(), nullptr, &c.la, 0x0D0D),
              c.result);
    EXPECT_TRUE(f.padding_kept());
    if (c.lit >= 0) EXPECT_EQ(f.lit(), c.lit);
    else EXPECT_GT(f.lit(), 0);
  }
  // A missing LINEATTRS is refused outright and leaves every byte as it was.
  Fixture f;
  host::Path p = line({0, 0}, {160, 160});
  EXPECT_FALSE(EngStrokePath(f.target.surface(), p.get(), nullptr, nullptr, f.brush.get(), nullptr, nullptr, 0x0D0D));
  EXPECT_TRUE(f.unchanged());
}

// A stroke of thousands of segments (more points than one FreeType outline holds) and a fill of
// thousands of figures.
TEST(PathBadInput, ManySegments) {
  host::Path zigzag;
  zigzag.move_to({0, 0});
  // x steps through columns 0 to 20 and y alternates between rows 0 and 8, giving 19,999 segments
  // across the surface.
  for (int i = 1; i < 20000; ++i) zigzag.line_to({FIX((i % 21) * 16), FIX((i % 2) * 16 * 8)});
  Fixture f;
  LINEATTRS la = wide(1.5);
  EXPECT_TRUE(EngStrokePath(f.target.surface(), zigzag.get(), nullptr, nullptr, f.brush.get(), nullptr, &la, 0x0D0D));
  EXPECT_TRUE(f.padding_kept());
  // The crossing zigzags should cover more than half of the 189 pixels.
  EXPECT_GT(f.lit(), 21 * 9 / 2);
}

}  // namespace
