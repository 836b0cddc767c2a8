// EngAlphaBlend over a band: a 32-bit source of the band's size composited with its own
// (premultiplied) alpha, and with a constant alpha alone, onto 24 and 32-bit bands, beside
// memcpy of the band and pixman's OVER doing the same job (a8b8g8r8 over b8g8r8 or x8b8g8r8, the
// constant as a solid mask); and the per-pixel path (fast paths off) for what the kernels save.
#include <cstring>
#include <random>
#include <vector>

#include <pixman.h>

#include "bench_table.h"
#include "platform/engine/transfer.h"
#include "platform/host/host.h"

namespace {

// W and H are the band's size from bench_table.h, 4960 x 128. Every buffer and every pixel count
// in this file derives from them.
constexpr LONG W = kBandWidth, H = kBandHeight;

// Bytes of a band whose rows are padded to whole 32-bit words. For 24 bpp, (4960 * 24 + 31) / 32 *
// 4 = 14880 bytes a row, times 128 rows gives 1,904,640, the amount the memcpy rows copy.
size_t band_bytes(int bpp) { return size_t((int64_t(W) * bpp + 31) / 32 * 4) * H; }

// Premultiplied pixels of random alpha, red in the low byte.
std::vector<uint32_t> source_pixels() {
  // The fixed seed gives the engine and pixman the same pixels in every run. Each channel is
  // scaled by a / 255, so no channel exceeds alpha: with a = 128, a raw red of 255 becomes 255 *
  // 128 / 255 = 128.
  std::vector<uint32_t> px(size_t(W) * H);
  std::mt19937 rng(7);
  for (auto& p : px) {
    uint32_t a = rng() & 0xFF, r = (rng() & 0xFF) * a / 255, g = (rng() & 0xFF) * a / 255, b = (rng() & 0xFF) * a / 255;
    // Red in bits 0-7, then green, blue and alpha in bits 24-31: the layout pixman's a8b8g8r8
    // names, used for the same data in run_pixman.
    p = r | g << 8 | b << 16 | a << 24;
  }
  return px;
}

void run_engine(benchmark::State& state, ULONG format, bool per_pixel, bool fast) {
  host::Bitmap band(W, H, format), source(W, H, BMF_32BPP);
  std::vector<uint32_t> px = source_pixels();
  // The source is filled row by row through row(y), so the bitmap's own row layout is followed
  // rather than assumed.
  for (LONG y = 0; y < H; ++y) std::memcpy(source.row(y), &px[size_t(y) * W], 4 * size_t(W));
  // Every target byte starts at 0x80, the same start as the pixman target's 0x80808080 words.
  std::memset(band.surface()->pvBits, 0x80, band.surface()->cjBits);
  RECTL dest{0, 0, W, H}, src{0, 0, W, H};
  // For per-pixel blending, SourceConstantAlpha is 255 and AC_SRC_ALPHA is set, so only each
  // pixel's own alpha weighs. For constant blending there is no alpha flag, so every source pixel
  // is weighted by 160 / 255.
  BLENDOBJ blend{{AC_SRC_OVER, 0, BYTE(per_pixel ? 255 : 160), BYTE(per_pixel ? AC_SRC_ALPHA : 0)}};
  // Selects the kernels or the per-pixel path. The switch is set back to true after the loop so
  // later benchmarks in the process run with fast paths.
  engine::set_fast_paths_enabled(fast);
  for (auto _ : state) {
    // A failed call marks the benchmark as skipped, but the loop still runs to its end.
    if (!EngAlphaBlend(band.surface(), source.surface(), nullptr, nullptr, &dest, &src, &blend))
      state.SkipWithError("EngAlphaBlend failed");
    benchmark::ClobberMemory();
  }
  engine::set_fast_paths_enabled(true);
  set_pixels(state, double(W) * H);
}

void run_pixman(benchmark::State& state, bool wide_target, bool per_pixel) {
  std::vector<uint32_t> px = source_pixels();
  // A 24-bit target row is padded to 4 bytes, as in band_bytes, giving 14880. A 32-bit row is 4 *
  // 4960 = 19840.
  const int stride = wide_target ? 4 * W : (W * 24 + 31) / 32 * 4;
  std::vector<uint32_t> bits(size_t(stride / 4) * H, 0x80808080u);
  // In the constant case the same bits are declared x8b8g8r8, so the alpha byte is ignored and
  // only the solid mask weighs each pixel.
  pixman_image_t* src = pixman_image_create_bits(per_pixel ? PIXMAN_a8b8g8r8 : PIXMAN_x8b8g8r8, W, H, px.data(), 4 * W);
  pixman_image_t* dst = pixman_image_create_bits(wide_target ? PIXMAN_x8b8g8r8 : PIXMAN_b8g8r8, W, H, bits.data(), stride);
  // pixman colours have 16 bits per channel. 160 * 257 = 41120 repeats the byte 160 in both
  // halves, the 16-bit form of the engine's constant alpha.
  pixman_color_t alpha{0, 0, 0, 160 * 257};
  pixman_image_t* mask = per_pixel ? nullptr : pixman_image_create_solid_fill(&alpha);
  for (auto _ : state) {
    // Both targets keep their results between iterations, so each call blends over the previous
    // one, as the engine's target does.
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  // Only the images are released. The vectors own the pixel bits and outlive the images.
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  set_pixels(state, double(W) * H);
}

}  // namespace

// Each operation is registered as engine, memcpy and pixman under one name prefix, so bench_main
// can pair them. memcpy copies only the target band's bytes.
BENCHMARK_CAPTURE(run_engine, p24, BMF_24BPP, true, true)->Name("blend per-pixel alpha 32 over 24-bit/engine");
BENCHMARK_CAPTURE(run_memcpy, p24, band_bytes(24))->Name("blend per-pixel alpha 32 over 24-bit/memcpy");
BENCHMARK_CAPTURE(run_pixman, p24, false, true)->Name("blend per-pixel alpha 32 over 24-bit/pixman");
BENCHMARK_CAPTURE(run_engine, c24, BMF_24BPP, false, true)->Name("blend constant alpha 32 over 24-bit/engine");
BENCHMARK_CAPTURE(run_memcpy, c24, band_bytes(24))->Name("blend constant alpha 32 over 24-bit/memcpy");
BENCHMARK_CAPTURE(run_pixman, c24, false, false)->Name("blend constant alpha 32 over 24-bit/pixman");
BENCHMARK_CAPTURE(run_engine, p32, BMF_32BPP, true, true)->Name("blend per-pixel alpha 32 over 32-bit/engine");
BENCHMARK_CAPTURE(run_memcpy, p32, band_bytes(32))->Name("blend per-pixel alpha 32 over 32-bit/memcpy");
BENCHMARK_CAPTURE(run_pixman, p32, true, true)->Name("blend per-pixel alpha 32 over 32-bit/pixman");
BENCHMARK_CAPTURE(run_engine, c32, BMF_32BPP, false, true)->Name("blend constant alpha 32 over 32-bit/engine");
BENCHMARK_CAPTURE(run_memcpy, c32, band_bytes(32))->Name("blend constant alpha 32 over 32-bit/memcpy");
BENCHMARK_CAPTURE(run_pixman, c32, true, false)->Name("blend constant alpha 32 over 32-bit/pixman");
// The general-path row turns fast paths off. memcpy and pixman are repeated under its name so this
// row gets ratios too.
BENCHMARK_CAPTURE(run_engine, g24, BMF_24BPP, true, false)->Name("blend per-pixel alpha 32 over 24-bit, general path/engine");
BENCHMARK_CAPTURE(run_memcpy, g24, band_bytes(24))->Name("blend per-pixel alpha 32 over 24-bit, general path/memcpy");
BENCHMARK_CAPTURE(run_pixman, g24, false, true)->Name("blend per-pixel alpha 32 over 24-bit, general path/pixman");
