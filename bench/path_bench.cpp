// Path fills and cosmetic line art on a band, beside memset of the band and pixman doing the
// same job where it has one: the same trapezoids rasterised by pixman_composite_trapezoids with
// a 1-bit mask (aliased, as ours), and the same lines as one-pixel-wide quadrilaterals of two
// triangles each through pixman_composite_triangles with a 1-bit mask. A self-intersecting star
// filled by the alternate rule has no pixman peer. Every row counts the band's pixels, so the
// ratios compare the time for the same drawing.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <pixman.h>

#include "bench_table.h"
#include "platform/host/host.h"

namespace {

constexpr LONG W = kBandWidth, H = kBandHeight;
constexpr int kTraps = 1000, kLines = 2000, kStarPoints = 2001;

size_t band_bytes(int bpp) { return size_t((int64_t(W) * bpp + 31) / 32 * 4) * H; }

struct Trap {
  double top, bottom, l0, r0, l1, r1;  // left and right x at top and at bottom
};
// Seed 11 fixes the trapezoids, so the engine and pixman rows draw the same set on every run. Tops
// and bottoms reach 10 rows past the band to exercise clipping. Widths at top and bottom are each
// 4 to 200. The bottom edge starts up to 96 left or 100 right of the top's left edge.
std::vector<Trap> random_traps() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(0, W), y(-10, H + 10), w(4, 200);
  std::vector<Trap> traps;
  for (int i = 0; i < kTraps; ++i) {
    double a = y(rng), b = y(rng), l0 = x(rng), l1 = l0 + w(rng) - 100;
    traps.push_back({std::min(a, b), std::max(a, b), l0, l0 + w(rng), l1, l1 + w(rng)});
  }
  return traps;
}

struct Line {
  double x0, y0, x1, y1;
};
// Seed 12 fixes the lines for both renderers. y runs 20 rows past each band edge, and x1 lies
// within 300 of x0, so lines can leave the band sideways too.
std::vector<Line> random_lines() {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> x(0, W), y(-20, H + 20), d(-300, 300);
  std::vector<Line> lines;
  for (int i = 0; i < kLines; ++i) {
    double x0 = x(rng), y0 = y(rng);
    lines.push_back({x0, y0, x0 + d(rng), y(rng)});
  }
  return lines;
}

// The path is built once before the timed loop, so only EngFillPath is measured.
void run_engine_fill(benchmark::State& state, ULONG format, bool star) {
  host::Bitmap band(W, H, format);
  host::Brush brush = host::Brush::solid(0x336699);
  host::Path path;
  if (star) {
    // Each point joins the one about half way round: thousands of crossings on every row.
    for (int i = 0; i < kStarPoints; ++i) {
      // With 1000 steps of 2π/2001 per point, consecutive points lie about half a turn apart. 1000
      // and 2001 share no factor, so all 2001 points are distinct before the figure closes.
      double a = 2 * M_PI * double(i) * (kStarPoints / 2) / kStarPoints;
      // The vertical radius is 0.6·H against a band of H, so the star's top and bottom are clipped
      // by the band.
      POINTFIX p = host::Path::fix(W / 2.0 + W / 2.0 * std::cos(a), H / 2.0 + H * 0.6 * std::sin(a));
      if (i == 0) path.move_to(p);
      else path.line_to(p);
    }
    path.close_figure();
  } else {
    // Each trapezoid is its own closed four-sided figure. The winding rule below fills overlaps as
    // a union, matching pixman's trapezoids.
    for (const Trap& t : random_traps()) {
      path.move_to(host::Path::fix(t.l0, t.top)).line_to(host::Path::fix(t.r0, t.top));
      path.line_to(host::Path::fix(t.r1, t.bottom)).line_to(host::Path::fix(t.l1, t.bottom)).close_figure();
    }
  }
  for (auto _ : state) {
    if (!EngFillPath(band.surface(), path.get(), nullptr, brush.get(), nullptr, 0x0D0D,
                     star ? FP_ALTERNATEMODE : FP_WINDINGMODE))
      state.SkipWithError("EngFillPath failed");
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(W) * H);
}

void run_engine_lines(benchmark::State& state, ULONG format) {
  host::Bitmap band(W, H, format);
  host::Brush brush = host::Brush::solid(format == BMF_1BPP ? 0 : 0x336699);
  host::Path path;
  // Each line is a separate open subpath of one segment.
  for (const Line& l : random_lines()) path.move_to(host::Path::fix(l.x0, l.y0)).line_to(host::Path::fix(l.x1, l.y1));
  // The line attributes are all zero-filled.
  LINEATTRS la{};
  for (auto _ : state) {
    if (!EngStrokePath(band.surface(), path.get(), nullptr, nullptr, brush.get(), nullptr, &la, 0x0D0D))
      state.SkipWithError("EngStrokePath failed");
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(W) * H);
}

// pixman_fixed_t is 16.16 fixed point, so 1.5 becomes 0x18000.
pixman_fixed_t fx(double v) { return pixman_double_to_fixed(v); }

// The declaration order matters: bits must exist before dst is created over it, and colour before
// src. The 16-bit channels 0x3333, 0x6666, 0x9999 are the engine's 0x336699 widened.
struct PixmanBand {
  std::vector<uint32_t> bits = std::vector<uint32_t>(size_t(W) * H);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, bits.data(), W * 4);
  pixman_color_t colour{0x3333, 0x6666, 0x9999, 0xFFFF};
  pixman_image_t* src = pixman_image_create_solid_fill(&colour);
  // The images are released in the destructor body, before the member vector they point into is
  // destroyed.
  ~PixmanBand() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
  }
};

// Each Trap becomes a pixman trapezoid bounded by top and bottom, with its left and right edges
// given as lines from the top corner to the bottom corner. The a1 mask makes coverage aliased.
void run_pixman_traps(benchmark::State& state) {
  PixmanBand band;
  std::vector<pixman_trapezoid_t> traps;
  for (const Trap& t : random_traps()) {
    pixman_trapezoid_t p;
    p.top = fx(t.top), p.bottom = fx(t.bottom);
    p.left = {{fx(t.l0), fx(t.top)}, {fx(t.l1), fx(t.bottom)}};
    p.right = {{fx(t.r0), fx(t.top)}, {fx(t.r1), fx(t.bottom)}};
    traps.push_back(p);
  }
  for (auto _ : state) {
    pixman_composite_trapezoids(PIXMAN_OP_OVER, band.src, band.dst, PIXMAN_a1, 0, 0, 0, 0, int(traps.size()),
                                traps.data());
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(W) * H);
}

void run_pixman_lines(benchmark::State& state) {
  PixmanBand band;
  std::vector<pixman_triangle_t> tris;
  for (const Line& l : random_lines()) {
    double dx = l.x1 - l.x0, dy = l.y1 - l.y0, len = std::hypot(dx, dy);
    // The unit normal scaled by 0.5 widens the line to one pixel. For (0,0)-(10,0): dx=10, dy=0,
    // so nx=0, ny=0.5 and the quad spans y from -0.5 to 0.5.
    double nx = -dy / len * 0.5, ny = dx / len * 0.5;
    pixman_point_fixed_t a{fx(l.x0 + nx), fx(l.y0 + ny)}, b{fx(l.x1 + nx), fx(l.y1 + ny)};
    pixman_point_fixed_t c{fx(l.x1 - nx), fx(l.y1 - ny)}, d{fx(l.x0 - nx), fx(l.y0 - ny)};
    // The quad a-b-c-d is split along the diagonal a-c into two triangles.
    tris.push_back({a, b, c});
    tris.push_back({a, c, d});
  }
  for (auto _ : state) {
    pixman_composite_triangles(PIXMAN_OP_OVER, band.src, band.dst, PIXMAN_a1, 0, 0, 0, 0, int(tris.size()),
                               tris.data());
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(W) * H);
}

}  // namespace

// Every row calls set_pixels with the band's pixel count, so the engine, memset and pixman rows of
// one drawing are directly comparable.
BENCHMARK_CAPTURE(run_engine_fill, traps, BMF_32BPP, false)->Name("fill 1000 trapezoids 32-bit/engine");
BENCHMARK_CAPTURE(run_memset, traps, band_bytes(32))->Name("fill 1000 trapezoids 32-bit/memset");
BENCHMARK(run_pixman_traps)->Name("fill 1000 trapezoids 32-bit/pixman");
BENCHMARK_CAPTURE(run_engine_fill, star24, BMF_24BPP, true)->Name("fill 2001-point star 24-bit/engine");
BENCHMARK_CAPTURE(run_memset, star24, band_bytes(24))->Name("fill 2001-point star 24-bit/memset");
BENCHMARK_CAPTURE(run_engine_fill, star1, BMF_1BPP, true)->Name("fill 2001-point star 1-bit/engine");
BENCHMARK_CAPTURE(run_memset, star1, band_bytes(1))->Name("fill 2001-point star 1-bit/memset");
BENCHMARK_CAPTURE(run_engine_lines, l32, BMF_32BPP)->Name("2000 cosmetic lines 32-bit/engine");
BENCHMARK_CAPTURE(run_memset, l32, band_bytes(32))->Name("2000 cosmetic lines 32-bit/memset");
BENCHMARK(run_pixman_lines)->Name("2000 cosmetic lines 32-bit/pixman");
BENCHMARK_CAPTURE(run_engine_lines, l1, BMF_1BPP)->Name("2000 cosmetic lines 1-bit/engine");
BENCHMARK_CAPTURE(run_memset, l1, band_bytes(1))->Name("2000 cosmetic lines 1-bit/memset");
