// EngGradientFill over a band: rectangles shaded across (a colour a column) and down (a colour a
// row) on 24-bit bands beside memset of the band and pixman's linear gradient doing the same job,
// the same rectangle through the per-pixel path (fast paths switched off) for what the column
// and row shortcut saves, and the screened form on 1-bit bands, which pixman has no peer for.
#include <cstring>
#include <vector>

#include <pixman.h>

#include "bench_table.h"
#include "platform/engine/transfer.h"
#include "platform/host/host.h"

namespace {

constexpr LONG W = kBandWidth, H = kBandHeight;

size_t band_bytes(int bpp) { return size_t((int64_t(W) * bpp + 31) / 32 * 4) * H; }

// A gradient from (0, -300) to (W, 7016): the band is a slice of a page-tall rectangle.
void run_engine(benchmark::State& state, ULONG format, ULONG mode, bool fast) {
  host::Bitmap band(W, H, format);
  TRIVERTEX v[2] = {{0, -300, 0x1E00, 0x5000, 0xC800, 0xFFFF}, {W, 7016, 0xF000, 0xC000, 0x2000, 0xFFFF}};
  GRADIENT_RECT mesh{0, 1};
  engine::set_fast_paths_enabled(fast);
  for (auto _ : state) {
    POINTL origin{0, -1280};
    if (!EngGradientFill(band.surface(), nullptr, nullptr, v, 2, &mesh, 1, nullptr, &origin, mode))
      state.SkipWithError("EngGradientFill failed");
    benchmark::ClobberMemory();
  }
  engine::set_fast_paths_enabled(true);
  set_pixels(state, double(W) * H);
}

// pixman's linear gradient between the same two colours composited (SRC) onto a 24-bit band.
void run_pixman(benchmark::State& state, bool across) {
  const int stride = (W * 24 + 31) / 32 * 4;
  std::vector<uint32_t> bits(size_t(stride / 4) * H);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r8g8b8, W, H, bits.data(), stride);
  pixman_point_fixed_t p1{0, pixman_int_to_fixed(-300)};
  pixman_point_fixed_t p2 = across ? pixman_point_fixed_t{pixman_int_to_fixed(W), pixman_int_to_fixed(-300)}
                                   : pixman_point_fixed_t{0, pixman_int_to_fixed(7016)};
  pixman_gradient_stop_t stops[2] = {{0, {0x1E00, 0x5000, 0xC800, 0xFFFF}}, {pixman_fixed_1, {0xF000, 0xC000, 0x2000, 0xFFFF}}};
  pixman_image_t* gradient = pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, dst, 0, 1280, 0, 0, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(gradient);
  pixman_image_unref(dst);
  set_pixels(state, double(W) * H);
}

}  // namespace

BENCHMARK_CAPTURE(run_engine, h24, BMF_24BPP, GRADIENT_FILL_RECT_H, true)->Name("gradient across 24-bit/engine");
BENCHMARK_CAPTURE(run_memset, h24, band_bytes(24))->Name("gradient across 24-bit/memset");
BENCHMARK_CAPTURE(run_pixman, h24, true)->Name("gradient across 24-bit/pixman");
BENCHMARK_CAPTURE(run_engine, v24, BMF_24BPP, GRADIENT_FILL_RECT_V, true)->Name("gradient down 24-bit/engine");
BENCHMARK_CAPTURE(run_memset, v24, band_bytes(24))->Name("gradient down 24-bit/memset");
BENCHMARK_CAPTURE(run_pixman, v24, false)->Name("gradient down 24-bit/pixman");
BENCHMARK_CAPTURE(run_engine, g24, BMF_24BPP, GRADIENT_FILL_RECT_H, false)->Name("gradient across 24-bit, per pixel/engine");
BENCHMARK_CAPTURE(run_memset, g24, band_bytes(24))->Name("gradient across 24-bit, per pixel/memset");
BENCHMARK_CAPTURE(run_pixman, g24, true)->Name("gradient across 24-bit, per pixel/pixman");
BENCHMARK_CAPTURE(run_engine, h1, BMF_1BPP, GRADIENT_FILL_RECT_H, true)->Name("gradient across 1-bit, screened/engine");
BENCHMARK_CAPTURE(run_memset, h1, band_bytes(1))->Name("gradient across 1-bit, screened/memset");
BENCHMARK_CAPTURE(run_engine, v1, BMF_1BPP, GRADIENT_FILL_RECT_V, true)->Name("gradient down 1-bit, screened/engine");
BENCHMARK_CAPTURE(run_memset, v1, band_bytes(1))->Name("gradient down 1-bit, screened/memset");
