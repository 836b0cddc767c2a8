// Strokes: cosmetic lines against the per-pixel rule on seeded random polylines and on
// hand-checked cases, styles, wide lines with their caps, joins and miter limit, transforms,
// stroke and fill together.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "reference_model.h"
#include "test_surfaces.h"

namespace {

using testsupport::Rng;

// A cleared 8-bit picture; strokes paint 0xFF with copy pen.
struct Canvas {
  host::Bitmap bm;
  host::Brush brush = host::Brush::solid(0xFF);
  Canvas(LONG w, LONG h) : bm(w, h, BMF_8BPP) { std::memset(bm.surface()->pvBits, 0, bm.surface()->cjBits); }
  BOOL stroke(const host::Path& p, LINEATTRS la, XFORMOBJ* xo = nullptr, CLIPOBJ* clip = nullptr) {
    return EngStrokePath(bm.surface(), p.get(), clip, xo, brush.get(), nullptr, &la, 0x0D0D);
  }
  bool lit(LONG x, LONG y) const { return bm.row(y)[x] != 0; }
  // The picture as rows of '#' and '.', for readable expectations.
  std::string rows(LONG x0, LONG y0, LONG x1, LONG y1) const {
    std::string s;
    for (LONG y = y0; y < y1; ++y) {
      for (LONG x = x0; x < x1; ++x) s += lit(x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }
};

host::Path polyline(std::initializer_list<std::pair<double, double>> pts, bool closed = false) {
  host::Path p;
  bool first = true;
  for (auto [x, y] : pts) {
    if (first) p.move_to(host::Path::fix(x, y));
    else p.line_to(host::Path::fix(x, y));
    first = false;
  }
  if (closed) p.close_figure();
  return p;
}

LINEATTRS cosmetic() { return LINEATTRS{0, JOIN_ROUND, ENDCAP_ROUND, {}, 0, 0, nullptr, {}}; }
LINEATTRS geometric(float width, ULONG join, ULONG cap, float miter = 10) {
  LINEATTRS la{LA_GEOMETRIC, join, cap, {}, miter, 0, nullptr, {}};
  la.elWidth.e = width;
  return la;
}

TEST(CosmeticLines, HandCheckedPixels) {
  struct Case {
    const char* name;
    host::Path path;
    const char* want;  // rows 0 to 4, columns 0 to 7
  };
  std::vector<Case> cases;
  cases.push_back({"horizontal, last pixel left out", polyline({{0, 0}, {5, 0}}),
                   "#####...\n........\n........\n........\n........\n"});
  cases.push_back({"diagonal", polyline({{0, 0}, {4, 4}}),
                   "#.......\n.#......\n..#.....\n...#....\n........\n"});
  // y = x / 4: 0, 0.25, 0.5 (a tie, to the smaller), 0.75.
  cases.push_back({"shallow with a tie", polyline({{0, 0}, {4, 1}}),
                   "###.....\n...#....\n........\n........\n........\n"});
  // Drawn right to left the same rule holds: from x = 4 down to 1, y = 1, 0.75, 0.5, 0.25.
  cases.push_back({"shallow, the other way", polyline({{4, 1}, {0, 0}}),
                   ".##.....\n...##...\n........\n........\n........\n"});
  cases.push_back({"fractional ends round to the nearest pixel", polyline({{0.6, 2.4}, {6.5, 2.4}}),
                   "........\n........\n.#####..\n........\n........\n"});
  cases.push_back({"steep", polyline({{1, 0}, {2, 4}}),
                   ".#......\n.#......\n.#......\n..#.....\n........\n"});
  // The closing side from (6, 4) back to (0, 0): x = 6 down to 1, y = 2x/3 rounded.
  cases.push_back({"closed triangle draws its closing side", polyline({{0, 0}, {6, 0}, {6, 4}}, true),
                   "#######.\n.##...#.\n...#..#.\n....###.\n......#.\n"});
  cases.push_back({"shorter than half a pixel: nothing", polyline({{2, 2}, {2.4, 2.2}}),
                   "........\n........\n........\n........\n........\n"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(8, 5);
    ASSERT_TRUE(canvas.stroke(c.path, cosmetic()));
    EXPECT_EQ(canvas.rows(0, 0, 8, 5), c.want);
  }
}

// Random polylines, far beyond the surface too, through the engine onto a 1-bit mask with mix 0
// (every stroked pixel becomes 1), against the rule computed pixel by pixel.
TEST(CosmeticLines, MatchTheRuleOnRandomPolylines) {
  uint32_t seed = testsupport::base_seed(0xC05);
  for (int iteration = 0; iteration < 300; ++iteration) {
    Rng rng(seed + iteration);
    SCOPED_TRACE("seed " + std::to_string(seed + iteration));
    LONG w = rng.range(1, 60), h = rng.range(1, 40);
    host::Bitmap target = testsupport::random_bitmap(rng, w, h, BMF_1BPP);
    std::vector<model::Fix> pts(size_t(rng.range(2, 8)));
    int reach = rng.chance(20) ? 100000 : 20;
    int grain = rng.pick({16, 8, 1});
    for (auto& p : pts) {
      p.x = int64_t(rng.range(-reach, w + reach)) * 16 / grain * grain + (grain == 1 ? rng.range(0, 15) : 0);
      p.y = int64_t(rng.range(-reach, h + reach)) * 16 / grain * grain + (grain == 1 ? rng.range(0, 15) : 0);
    }
    bool closed = rng.chance(30);
    host::Path path;
    path.move_to(POINTFIX{FIX(pts[0].x), FIX(pts[0].y)});
    for (size_t i = 1; i < pts.size(); ++i) path.line_to(POINTFIX{FIX(pts[i].x), FIX(pts[i].y)});
    if (closed) path.close_figure();

    std::vector<uint8_t> before = testsupport::surface_bytes(target.surface());
    model::Image expected = model::read_surface(target.surface());
    model::Image cover{w, h, 1, std::vector<uint32_t>(size_t(w) * h, 0)};
    for (size_t i = 1; i < pts.size(); ++i) model::cosmetic_segment(cover, pts[i - 1], pts[i]);
    if (closed && pts.size() > 2) model::cosmetic_segment(cover, pts.back(), pts.front());
    for (size_t i = 0; i < expected.px.size(); ++i) expected.px[i] |= cover.px[i];

    host::Brush brush = host::Brush::solid(0);
    LINEATTRS la = cosmetic();
    ASSERT_TRUE(EngStrokePath(target.surface(), path.get(), nullptr, nullptr, brush.get(), nullptr, &la, 0));
    std::string diff = testsupport::compare_surface(target.surface(), before, expected);
    ASSERT_TRUE(diff.empty()) << diff;
  }
}

TEST(CosmeticLines, Styles) {
  FLOAT_LONG two_one[2];
  two_one[0].l = 2, two_one[1].l = 1;
  FLOAT_LONG three[1];
  three[0].l = 3;
  struct Case {
    const char* name;
    FLONG fl;
    ULONG count;
    FLOAT_LONG* style;
    LONG state;
    const char* want;
  } cases[] = {
      {"dash 2, gap 1", LA_STYLED, 2, two_one, 0, "##.##.##.#"},
      {"starting with the gap", LA_STYLED | LA_STARTGAP, 2, two_one, 0, "..#..#..#."},
      {"from style state 1", LA_STYLED, 2, two_one, 1, "#.##.##.##"},
      {"odd array: dash 3, gap 3", LA_STYLED, 1, three, 0, "###...###."},
      {"alternate", LA_ALTERNATE, 0, nullptr, 0, "#.#.#.#.#."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(10, 1);
    LINEATTRS la = cosmetic();
    la.fl = c.fl, la.cstyle = c.count, la.pstyle = c.style, la.elStyleState.l = c.state;
    // The style runs on through both segments and is not written back.
    ASSERT_TRUE(canvas.stroke(polyline({{0, 0}, {4, 0}, {11, 0}}), la));
    EXPECT_EQ(canvas.rows(0, 0, 10, 1), std::string(c.want) + "\n");
    EXPECT_EQ(la.elStyleState.l, c.state);
  }
}

TEST(WideLines, CapsJoinsAndMiterLimit) {
  struct Case {
    const char* name;
    host::Path path;
    LINEATTRS la;
    const char* want;  // rows 0 to 9, columns 0 to 11
  };
  std::vector<Case> cases;
  // Width 3 about y = 4: rows whose centres lie within 1.5 of it.
  cases.push_back({"butt caps", polyline({{2.5, 4}, {8.5, 4}}), geometric(3, JOIN_ROUND, ENDCAP_BUTT),
                   "............\n............\n............\n"
                   "...######...\n...######...\n...######...\n"
                   "............\n............\n............\n............\n"});
  cases.push_back({"square caps", polyline({{2.5, 4}, {8.5, 4}}), geometric(3, JOIN_ROUND, ENDCAP_SQUARE),
                   "............\n............\n............\n"
                   ".#########..\n.#########..\n.#########..\n"
                   "............\n............\n............\n............\n"});
  cases.push_back({"round caps", polyline({{2.5, 4}, {8.5, 4}}), geometric(3, JOIN_ROUND, ENDCAP_ROUND),
                   "............\n............\n............\n"
                   "..########..\n.#########..\n..########..\n"
                   "............\n............\n............\n............\n"});
  // A right-angle corner at (8, 4), width 3: the miter fills the outer corner up to (9.5, 2.5).
  cases.push_back({"miter join", polyline({{1.5, 4}, {8, 4}, {8, 9.5}}), geometric(3, JOIN_MITER, ENDCAP_BUTT),
                   "............\n............\n............\n"
                   "..########..\n..########..\n..########..\n"
                   ".......###..\n.......###..\n.......###..\n.......###..\n"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(12, 10);
    ASSERT_TRUE(canvas.stroke(c.path, c.la));
    EXPECT_EQ(canvas.rows(0, 0, 12, 10), c.want);
  }
}

// The outer corner pixel (9, 3) of the same corner: inside the miter (the corner's miter ratio is
// 1.41) and the round join (1.41 pixels from the vertex), cut off by the bevel from (8, 2.5) to
// (9.5, 4) and by a miter limit below 1.41.
TEST(WideLines, CornerByJoin) {
  struct Case {
    const char* name;
    LINEATTRS la;
    bool corner;
  } cases[] = {
      {"miter", geometric(3, JOIN_MITER, ENDCAP_BUTT, 10), true},
      {"miter beyond its limit", geometric(3, JOIN_MITER, ENDCAP_BUTT, 1.2f), false},
      {"bevel", geometric(3, JOIN_BEVEL, ENDCAP_BUTT), false},
      {"round", geometric(3, JOIN_ROUND, ENDCAP_BUTT), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(12, 10);
    ASSERT_TRUE(canvas.stroke(polyline({{1.5, 4}, {8, 4}, {8, 9.5}}), c.la));
    EXPECT_EQ(canvas.lit(9, 3), c.corner);
    EXPECT_TRUE(canvas.lit(8, 3));
    EXPECT_FALSE(canvas.lit(10, 3));
  }
}

// Width and dashes in world units through the transform: x doubled, so a vertical line is twice
// as wide as a horizontal one and dashes along x are twice as long.
TEST(WideLines, WidthAndDashesThroughTheTransform) {
  host::Xform stretch = host::Xform::matrix({2, 0, 0, 1, 0, 0});
  Canvas canvas(30, 12);
  ASSERT_TRUE(canvas.stroke(polyline({{20.5, 0.5}, {20.5, 11.5}}), geometric(3, JOIN_ROUND, ENDCAP_BUTT), stretch.get()));
  EXPECT_EQ(canvas.rows(15, 5, 27, 6), "...######...\n");  // centres 17.5 < x < 23.5
  FLOAT_LONG dash[2];
  dash[0].e = 2, dash[1].e = 1;  // world units: 4 and 2 pixels along x
  LINEATTRS la = geometric(1, JOIN_ROUND, ENDCAP_BUTT);
  la.fl |= LA_STYLED, la.cstyle = 2, la.pstyle = dash;
  ASSERT_TRUE(canvas.stroke(polyline({{0.5, 10}, {16.5, 10}}), la, stretch.get()));
  EXPECT_EQ(canvas.rows(0, 10, 18, 11), ".####..####..####.\n");
  EXPECT_EQ(canvas.rows(0, 9, 18, 10), "..................\n");
}

TEST(WideLines, StrokeAndFillTogether) {
  Canvas canvas(20, 20);
  host::Brush fill = host::Brush::solid(0x40);
  host::Path square = polyline({{4, 4}, {15, 4}, {15, 15}, {4, 15}}, true);
  LINEATTRS la = geometric(3, JOIN_MITER, ENDCAP_BUTT);
  ASSERT_TRUE(EngStrokeAndFillPath(canvas.bm.surface(), square.get(), nullptr, nullptr, canvas.brush.get(), &la,
                                   fill.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(canvas.bm.row(10)[10], 0x40);  // inside
  EXPECT_EQ(canvas.bm.row(10)[4], 0xFF);   // on the line
  EXPECT_EQ(canvas.bm.row(3)[3], 0xFF);    // the mitred corner
  EXPECT_EQ(canvas.bm.row(10)[2], 0x00);   // outside
  EXPECT_FALSE(EngStrokeAndFillPath(canvas.bm.surface(), square.get(), nullptr, nullptr, canvas.brush.get(), nullptr,
                                    fill.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
}

}  // namespace
