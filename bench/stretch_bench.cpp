// Stretched transfers and alpha blending: a 2000 x 1500 24-bit picture enlarged to 4960 x 3720
// and reduced by 2, nearest (COLORONCOLOR) and smoothing (HALFTONE), against pixman's nearest
// and bilinear filters on the same 24-bit pictures and sizes; and a per-pixel alpha blend of a
// 32-bit picture over a 24-bit band against pixman's OVER. The memcpy baseline moves the
// target's bytes once.
#include <cstring>
#include <vector>

#include <pixman.h>

#include "bench_table.h"
#include "platform/host/host.h"

namespace {

constexpr int kSourceWidth = 2000, kSourceHeight = 1500;

// A multiplicative hash of each byte's index fills the whole cjBits buffer, so every run gets the
// same varied, non-repeating bytes.
void fill_pattern(SURFOBJ* so) {
  auto* p = static_cast<uint8_t*>(so->pvBits);
  for (ULONG i = 0; i < so->cjBits; ++i) p[i] = uint8_t(i * 2654435761u >> 13);
}

// No clip, xlate, mask or brush is passed, and the return value is not checked, so a failed
// stretch still gets timed.
void engine_stretch(benchmark::State& state, int dw, int dh, ULONG mode) {
  host::Bitmap src(kSourceWidth, kSourceHeight, BMF_24BPP), dst(dw, dh, BMF_24BPP);
  fill_pattern(src.surface());
  RECTL d{0, 0, dw, dh}, s{0, 0, kSourceWidth, kSourceHeight};
  for (auto _ : state) {
    EngStretchBlt(dst.surface(), src.surface(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, mode);
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(dw) * dh);
}

void pixman_stretch(benchmark::State& state, int dw, int dh, pixman_filter_t filter) {
  // 24-bit rows are rounded up to whole 4-byte words: a width of 5 gives 15 + 3 = 18, rounded down
  // to 16... then 4 * 4 = 16 bytes. For 2000 that gives 6000, and for 4960 it gives 14880.
  int ss = (kSourceWidth * 3 + 3) / 4 * 4, ds = (dw * 3 + 3) / 4 * 4;
  // The buffers are held as uint32_t so the rows are word-aligned, as pixman_image_create_bits
  // needs. The images only point into these vectors, which outlive the unref calls below.
  std::vector<uint32_t> sbits(size_t(ss / 4) * kSourceHeight), dbits(size_t(ds / 4) * dh);
  for (size_t i = 0; i < sbits.size(); ++i) sbits[i] = uint32_t(i * 2654435761u);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_r8g8b8, kSourceWidth, kSourceHeight, sbits.data(), ss);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r8g8b8, dw, dh, dbits.data(), ds);
  pixman_transform_t t;
  // The transform maps target coordinates to source coordinates, so each scale is source / target:
  // 2000 / 4960 is about 0.403 when enlarging, and 2000 / 1000 = 2 when reducing.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kSourceWidth) / dw),
                              pixman_double_to_fixed(double(kSourceHeight) / dh));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, filter, nullptr, 0);
  // Padding repeats the edge pixels for samples outside the picture, so the borders are not
  // blended with transparent black.
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    // PIXMAN_OP_SRC replaces the target pixels, matching the engine's copy.
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, dw, dh);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  set_pixels(state, double(dw) * dh);
}

// At 4960 x 3720 and 24 bits this copies 55,353,600 bytes.
void memcpy_target(benchmark::State& state, int dw, int dh, int bpp) {
  size_t bytes = size_t(dw) * dh * bpp / 8;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(dw) * dh);
}

void engine_alpha_band(benchmark::State& state) {
  host::Bitmap src(kBandWidth, kBandHeight, BMF_32BPP), dst(kBandWidth, kBandHeight, BMF_24BPP);
  fill_pattern(src.surface());
  fill_pattern(dst.surface());
  RECTL r{0, 0, kBandWidth, kBandHeight};
  // AC_SRC_ALPHA blends by each source pixel's own alpha, and the constant alpha of 255 leaves
  // that alpha unscaled.
  BLENDOBJ blend{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
  for (auto _ : state) {
    EngAlphaBlend(dst.surface(), src.surface(), nullptr, nullptr, &r, &r, &blend);
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kBandWidth) * kBandHeight);
}

void pixman_alpha_band(benchmark::State& state) {
  int ds = (kBandWidth * 3 + 3) / 4 * 4;
  std::vector<uint32_t> sbits(size_t(kBandWidth) * kBandHeight), dbits(size_t(ds / 4) * kBandHeight);
  for (size_t i = 0; i < sbits.size(); ++i) sbits[i] = uint32_t(i * 2654435761u);
  // The 32-bit source rows are exactly kBandWidth * 4 bytes, so they need no padding.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBandWidth, kBandHeight, sbits.data(), kBandWidth * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r8g8b8, kBandWidth, kBandHeight, dbits.data(), ds);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kBandWidth, kBandHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  set_pixels(state, double(kBandWidth) * kBandHeight);
}

// The reduction targets are exactly half the source, 1000 x 750.
constexpr int kBigW = 4960, kBigH = 3720, kHalfW = kSourceWidth / 2, kHalfH = kSourceHeight / 2;

}  // namespace

// The enlargement runs report in milliseconds; the reduction runs below keep the default unit.
BENCHMARK_CAPTURE(engine_stretch, up_n, kBigW, kBigH, ULONG(COLORONCOLOR))->Name("stretch 24-bit 2000x1500 to 4960x3720, nearest/engine")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpy_target, up_n, kBigW, kBigH, 24)->Name("stretch 24-bit 2000x1500 to 4960x3720, nearest/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pixman_stretch, up_n, kBigW, kBigH, PIXMAN_FILTER_NEAREST)->Name("stretch 24-bit 2000x1500 to 4960x3720, nearest/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_stretch, up_s, kBigW, kBigH, ULONG(HALFTONE))->Name("stretch 24-bit 2000x1500 to 4960x3720, smooth/engine")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpy_target, up_s, kBigW, kBigH, 24)->Name("stretch 24-bit 2000x1500 to 4960x3720, smooth/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pixman_stretch, up_s, kBigW, kBigH, PIXMAN_FILTER_BILINEAR)->Name("stretch 24-bit 2000x1500 to 4960x3720, smooth/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_stretch, down_n, kHalfW, kHalfH, ULONG(COLORONCOLOR))->Name("stretch 24-bit 2000x1500 to 1000x750, nearest/engine");
BENCHMARK_CAPTURE(memcpy_target, down_n, kHalfW, kHalfH, 24)->Name("stretch 24-bit 2000x1500 to 1000x750, nearest/memcpy");
BENCHMARK_CAPTURE(pixman_stretch, down_n, kHalfW, kHalfH, PIXMAN_FILTER_NEAREST)->Name("stretch 24-bit 2000x1500 to 1000x750, nearest/pixman");
BENCHMARK_CAPTURE(engine_stretch, down_s, kHalfW, kHalfH, ULONG(HALFTONE))->Name("stretch 24-bit 2000x1500 to 1000x750, smooth/engine");
BENCHMARK_CAPTURE(memcpy_target, down_s, kHalfW, kHalfH, 24)->Name("stretch 24-bit 2000x1500 to 1000x750, smooth/memcpy");
BENCHMARK_CAPTURE(pixman_stretch, down_s, kHalfW, kHalfH, PIXMAN_FILTER_BILINEAR)->Name("stretch 24-bit 2000x1500 to 1000x750, smooth/pixman");
BENCHMARK(engine_alpha_band)->Name("alpha blend 32-bit over 24-bit band/engine");
BENCHMARK_CAPTURE(memcpy_target, alpha, kBandWidth, kBandHeight, 24)->Name("alpha blend 32-bit over 24-bit band/memcpy");
BENCHMARK(pixman_alpha_band)->Name("alpha blend 32-bit over 24-bit band/pixman");
