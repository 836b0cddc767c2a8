// The scanline filler against the per-pixel model: seeded random polygons (self-intersecting
// ones among them) filled by both rules onto every band format, with solid and pattern brushes,
// mixes and clips; curves within their tolerance; shared edges; many crossings per row.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "circle_path.h"
#include "platform/host/host.h"
#include "reference_model.h"
#include "test_surfaces.h"

namespace {

using testsupport::Rng;

host::Path path_of(const model::Figures& figures) {
  host::Path p;
  for (const auto& f : figures) {
    p.move_to(POINTFIX{FIX(f[0].x), FIX(f[0].y)});
    for (size_t i = 1; i < f.size(); ++i) p.line_to(POINTFIX{FIX(f[i].x), FIX(f[i].y)});
    p.close_figure();
  }
  return p;
}

// Vertices at whole pixels, half pixels and anywhere in 28.4, some outside the surface, so that
// crossings fall exactly on pixel centres as often as between them.
model::Figures random_figures(Rng& rng, LONG w, LONG h) {
  model::Figures out(size_t(rng.range(1, 3)));
  int grain = rng.pick({16, 8, 1});
  for (auto& f : out) {
    f.resize(size_t(rng.range(3, 24)));
    for (auto& p : f) {
      p.x = int64_t(rng.range(-8, w + 8)) * 16 / grain * grain + (grain == 1 ? rng.range(0, 15) : 0);
      p.y = int64_t(rng.range(-8, h + 8)) * 16 / grain * grain + (grain == 1 ? rng.range(0, 15) : 0);
    }
  }
  return out;
}

TEST(EngFillPath, MatchesThePixelCentreModelOnRandomPolygons) {
  uint32_t seed = testsupport::base_seed(0x5EED13);
  for (int iteration = 0; iteration < 400; ++iteration) {
    Rng rng(seed + iteration);
    SCOPED_TRACE("seed " + std::to_string(seed + iteration));
    ULONG format = rng.pick<ULONG>({BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_24BPP, BMF_32BPP});
    LONG w = rng.range(1, 70), h = rng.range(1, 40);
    host::Bitmap target = testsupport::random_bitmap(rng, w, h, format);
    ASSERT_TRUE(target);
    int bpp = testsupport::bpp_of(format);
    model::Figures figures = random_figures(rng, w, h);
    bool winding = rng.chance(50);
    MIX mix = ULONG(rng.range(0, 15)) | ULONG(rng.range(0, 15)) << 8;

    model::Paint paint;
    paint.target = testsupport::model_target(format);
    paint.mix = mix;
    paint.solid_value = rng.bits() & (bpp == 32 ? 0xFFFFFFFFu : (1u << bpp) - 1);
    host::Brush brush = host::Brush::solid(paint.solid_value);
    // Pattern brushes, half of them with an implicit mask that splits foreground from background.
    host::Bitmap pattern = testsupport::random_bitmap(rng, rng.range(1, 9), rng.range(1, 9), format);
    host::Bitmap pattern_mask = testsupport::random_bitmap(rng, pattern.surface()->sizlBitmap.cx,
                                                           pattern.surface()->sizlBitmap.cy, BMF_1BPP);
    model::Image pattern_image = model::read_surface(pattern.surface());
    model::Image mask_image = model::read_surface(pattern_mask.surface());
    if (rng.chance(40)) {
      bool masked = rng.chance(50);
      brush = host::Brush::pattern(pattern.surface(), nullptr, masked ? pattern_mask.surface() : nullptr);
      paint.solid = false;
      paint.pattern = &pattern_image;
      paint.implicit_mask = masked ? &mask_image : nullptr;
    }
    POINTL origin{rng.range(-9, 9), rng.range(-9, 9)};
    paint.brush_origin = origin;
    host::Clip clip = host::Clip::trivial();
    if (rng.chance(40)) {
      std::vector<RECTL> rects;
      for (int k = rng.range(1, 3); k > 0; --k) {
        LONG l = rng.range(-3, w), t = rng.range(-3, h);
        rects.push_back({l, t, l + rng.range(1, w), t + rng.range(1, h)});
      }
      clip = rects.size() == 1 ? host::Clip::rect(rects[0]) : host::Clip::complex(rects);
      paint.clip = rects;
    }

    host::Path path = path_of(figures);
    std::vector<uint8_t> before = testsupport::surface_bytes(target.surface());
    model::Image expected = model::read_surface(target.surface());
    model::Image coverage = model::fill_coverage(figures, w, h, winding ? model::Rule::Winding : model::Rule::Alternate);
    model::paint(expected, coverage, paint);

    ASSERT_TRUE(EngFillPath(target.surface(), path.get(), clip.get(), brush.get(), &origin, mix,
                            winding ? FP_WINDINGMODE : FP_ALTERNATEMODE));
    std::string diff = testsupport::compare_surface(target.surface(), before, expected);
    ASSERT_TRUE(diff.empty()) << diff << " (format " << format << ", " << (winding ? "winding" : "alternate")
                              << ", mix " << std::hex << mix << ")";
  }
}

// Two polygons that share a jagged boundary, XORed onto an empty picture, light every pixel of
// their union exactly once.
TEST(EngFillPath, ShapesSharingAnEdgeNeitherOverlapNorLeaveAGap) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    Rng rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const LONG w = 48, h = 40;
    std::vector<model::Fix> cut;  // from top to bottom through the middle
    for (int k = 0; k <= 8; ++k) cut.push_back({16 * 20 + rng.range(-160, 160), int64_t(k) * 16 * 5 - 8 + rng.range(0, 8)});
    model::Figures left{{{16 * 2, cut.front().y}}}, right{{{16 * 45, cut.front().y}}};
    for (const auto& p : cut) left[0].push_back(p), right[0].push_back(p);
    left[0].push_back({16 * 2, cut.back().y});
    right[0].push_back({16 * 45, cut.back().y});
    host::Bitmap target(w, h, BMF_8BPP);
    std::memset(target.surface()->pvBits, 0, target.surface()->cjBits);
    host::Brush brush = host::Brush::solid(0x01);
    for (const auto* f : {&left, &right}) {
      host::Path p = path_of(*f);
      ASSERT_TRUE(EngFillPath(target.surface(), p.get(), nullptr, brush.get(), nullptr, 0x0707, FP_ALTERNATEMODE));
    }
    model::Figures whole{{{16 * 2, cut.front().y}, {16 * 45, cut.front().y}, {16 * 45, cut.back().y}, {16 * 2, cut.back().y}}};
    model::Image union_cover = model::fill_coverage(whole, w, h, model::Rule::Alternate);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) ASSERT_EQ(target.row(y)[x], union_cover.at(x, y)) << x << "," << y;
  }
}

// A circle of four cubic arcs: every pixel whose centre is more than a tenth of a pixel inside
// the exact curve is lit and every one more than a tenth outside is not.
TEST(EngFillPath, CurvesStayWithinATenthOfAPixel) {
  const LONG size = 120;
  const double cx = 60.3, cy = 59.7, r = 50.45;
  host::Path p = testsupport::circle_path(cx, cy, r);
  host::Bitmap target(size, size, BMF_8BPP);
  std::memset(target.surface()->pvBits, 0, target.surface()->cjBits);
  host::Brush brush = host::Brush::solid(0xFF);
  ASSERT_TRUE(EngFillPath(target.surface(), p.get(), nullptr, brush.get(), nullptr, 0x0D0D, FP_WINDINGMODE));

  // The same arcs sampled very finely, from the same 28.4 control points.
  std::vector<std::pair<double, double>> fine;
  PATHDATA pd;
  PATHOBJ_vEnumStart(p.get());
  std::vector<POINTFIX> pts;
  for (bool more = true; more;) {
    more = PATHOBJ_bEnum(p.get(), &pd);
    pts.insert(pts.end(), pd.pptfx, pd.pptfx + pd.count);
  }
  ASSERT_EQ(pts.size(), 13u);
  for (size_t s = 0; s + 3 < pts.size(); s += 3)
    for (int i = 0; i < 2000; ++i) {
      double t = i / 2000.0, u = 1 - t;
      double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      fine.push_back({(a * pts[s].x + b * pts[s + 1].x + c * pts[s + 2].x + d * pts[s + 3].x) / 16,
                      (a * pts[s].y + b * pts[s + 1].y + c * pts[s + 2].y + d * pts[s + 3].y) / 16});
    }
  int checked = 0;
  for (LONG y = 0; y < size; ++y)
    for (LONG x = 0; x < size; ++x) {
      double best = std::fabs(std::hypot(x - cx, y - cy) - r);
      if (best < 1)
          for (const auto& q : fine) best = std::min(best, std::hypot(q.first - x, q.second - y));
      if (best <= 0.1) continue;
      bool inside = std::hypot(x - cx, y - cy) < r;  // far enough from the curve for this to decide
      ASSERT_EQ(target.row(y)[x] != 0, inside) << x << "," << y << " at " << best << " pixels from the curve";
      ++checked;
    }
  EXPECT_GT(checked, size * size * 9 / 10);
}

// A comb of 1500 teeth: 3000 crossings on every row it covers, by both rules.
TEST(EngFillPath, ThousandsOfCrossingsPerRow) {
  const LONG w = 3100, h = 4;
  model::Figures comb(1);
  for (int t = 0; t < 1500; ++t) {
    int64_t x = 16 * (2 * int64_t(t) + 3) + 5;
    comb[0].push_back({x, -16});
    comb[0].push_back({x + 13, 16 * 3 + 3});
  }
  comb[0].push_back({16 * 3050, -16});
  for (bool winding : {false, true}) {
    SCOPED_TRACE(winding ? "winding" : "alternate");
    host::Bitmap target(w, h, BMF_1BPP);
    std::memset(target.surface()->pvBits, 0, target.surface()->cjBits);
    std::vector<uint8_t> before = testsupport::surface_bytes(target.surface());
    model::Image expected = model::read_surface(target.surface());
    model::Rule rule = winding ? model::Rule::Winding : model::Rule::Alternate;
    model::Paint paint;
    paint.solid_value = 1;
    paint.target = model::Target::Mono;
    model::paint(expected, model::fill_coverage(comb, w, h, rule), paint);
    host::Brush brush = host::Brush::solid(1);
    host::Path p = path_of(comb);
    ASSERT_TRUE(EngFillPath(target.surface(), p.get(), nullptr, brush.get(), nullptr, 0x0D0D,
                            winding ? FP_WINDINGMODE : FP_ALTERNATEMODE));
    std::string diff = testsupport::compare_surface(target.surface(), before, expected);
    EXPECT_TRUE(diff.empty()) << diff;
    int lit = 0;
    for (LONG x = 0; x < w; ++x) lit += (target.row(2)[x / 8] >> (7 - x % 8)) & 1;
    EXPECT_GT(lit, 1000);
  }
}

}  // namespace
