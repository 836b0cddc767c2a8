// The engine's bit-block transfers on a band, beside memcpy/memset of the band's bytes and
// pixman doing the same job where it has one (pixman has no raster operations and no
// grey translation, so those rows have no peer). Masked transfers are measured against memcpy
// of every byte they touch: source, mask and target.
#include <cstring>
#include <random>
#include <vector>

#include <pixman.h>

#include "bench_table.h"
#include "platform/host/host.h"

namespace {

constexpr LONG W = kBandWidth, H = kBandHeight;

// Re-seeding with 7 on every call gives target, source and mask the same leading byte sequence.
void randomise(SURFOBJ* so) {
  std::mt19937 rng(7);
  auto* p = static_cast<uint8_t*>(so->pvBits);
  for (ULONG i = 0; i < so->cjBits; ++i) p[i] = uint8_t(rng());
}

// Sources and masks are a little wider than the band, so that offsets can be read, unless
// `same_width`: a band-sized work bitmap copied to the band, rows following one another.
struct Band {
  // target is W x H. source and mask are 64 pixels wider unless same_width, so an offset of up to
  // 64 stays inside them.
  host::Bitmap target, source, mask;
  Band(ULONG target_format, ULONG source_format, bool same_width = false)
      : target(W, H, target_format),
        source(same_width ? W : W + 64, H, source_format),
        mask(same_width ? W : W + 64, H, BMF_1BPP) {
    randomise(target.surface());
    randomise(source.surface());
    randomise(mask.surface());
  }
  // cjBits includes row padding.
  size_t target_bytes() const { return size_t(target.surface()->cjBits); }
};

void run_engine(benchmark::State& state, Band& band, POINTL src_at, POINTL mask_at, RECTL rect, BRUSHOBJ* brush,
                XLATEOBJ* xlate, ROP4 rop) {
  for (auto _ : state) {
    // Fresh copies of the rectangle and points each iteration, so every call starts from the same
    // arguments.
    RECTL r = rect;
    POINTL s = src_at, m = mask_at, origin{0, 0};
    if (!EngBitBlt(band.target.surface(), band.source.surface(), band.mask.surface(), nullptr, xlate, &r, &s, &m,
                   brush, &origin, rop))
      state.SkipWithError("EngBitBlt failed");
    benchmark::ClobberMemory();
  }
  // Pixels are the rectangle's area. For rop4_mask1_offset that is (4960 - 1) * 128 = 634,752.
  set_pixels(state, double(rect.right - rect.left) * (rect.bottom - rect.top));
}

// For 1 bpp, (4960 + 31) / 32 * 4 = 620 bytes a row, times 128 rows gives 79,360.
size_t band_bytes(int bpp) { return size_t((int64_t(W) * bpp + 31) / 32 * 4) * H; }

// pixman images over buffers of the band's size.
struct PixmanImage {
  std::vector<uint32_t> bits;
  // The image only points at bits. The vector owns the memory and is destroyed after ~PixmanImage
  // unrefs the image.
  pixman_image_t* image;
  PixmanImage(pixman_format_code_t format, int width, int bpp) {
    // For a1 at 4960 + 64 = 5024 pixels: (5024 + 31) / 32 * 4 = 628 bytes a row.
    int stride = (width * bpp + 31) / 32 * 4;
    bits.assign(size_t(stride / 4) * H, 0x5A5A5A5Au);
    image = pixman_image_create_bits(format, width, H, bits.data(), stride);
  }
  ~PixmanImage() { pixman_image_unref(image); }
};

void run_pixman_composite(benchmark::State& state, pixman_op_t op, pixman_format_code_t src_format, int src_bpp,
                          pixman_format_code_t dst_format, int dst_bpp, int src_x, bool with_mask) {
  // Source and mask are 64 pixels wider, matching Band, so src_x up to 64 reads inside the source.
  PixmanImage src(src_format, W + 64, src_bpp), dst(dst_format, W, dst_bpp), mask(PIXMAN_a1, W + 64, 1);
  for (auto _ : state) {
    pixman_image_composite32(op, src.image, with_mask ? mask.image : nullptr, dst.image, src_x, 0, 0, 0, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(W) * H);
}

void run_pixman_fill(benchmark::State& state, pixman_format_code_t format, int bpp) {
  PixmanImage dst(format, W, bpp);
  // 16-bit channels with full alpha, so the fill is opaque.
  pixman_color_t colour{0x8000, 0x4000, 0x2000, 0xFFFF};
  // uint16 holds 4960 and 128 without loss.
  pixman_rectangle16_t rect{0, 0, uint16_t(W), uint16_t(H)};
  for (auto _ : state) {
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, dst.image, &colour, 1, &rect);
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(W) * H);
}

const RECTL kBand{0, 0, W, H};

// ROP4 0xCCCC is the source-copy ROP in both halves, so the mask has no effect.
void copy24(benchmark::State& s) { Band b(BMF_24BPP, BMF_24BPP, true); run_engine(s, b, {0, 0}, {0, 0}, kBand, nullptr, nullptr, 0xCCCC); }
void copy8(benchmark::State& s) { Band b(BMF_8BPP, BMF_8BPP, true); run_engine(s, b, {0, 0}, {0, 0}, kBand, nullptr, nullptr, 0xCCCC); }
void copy1(benchmark::State& s) { Band b(BMF_1BPP, BMF_1BPP, true); run_engine(s, b, {0, 0}, {0, 0}, kBand, nullptr, nullptr, 0xCCCC); }
// Reading the source from x = 3 shifts every source bit 3 places against the target's bytes.
void copy1_offset3(benchmark::State& s) { Band b(BMF_1BPP, BMF_1BPP); run_engine(s, b, {3, 0}, {0, 0}, kBand, nullptr, nullptr, 0xCCCC); }
// Where the mask is set, source OR target; elsewhere source AND target.
void rop4_mask1(benchmark::State& s) { Band b(BMF_1BPP, BMF_1BPP); run_engine(s, b, {0, 0}, {0, 0}, kBand, nullptr, nullptr, 0x88EE); }
// Target from x = 1, source from 3 and mask from 5: all three bit phases differ. The rectangle is
// one pixel narrower.
void rop4_mask1_offset(benchmark::State& s) { Band b(BMF_1BPP, BMF_1BPP); run_engine(s, b, {3, 0}, {5, 0}, {1, 0, W, H}, nullptr, nullptr, 0x88EE); }
// 0xAACC copies the source where the mask is set and leaves the target (ROP 0xAA) where it is
// clear.
void masked_copy24(benchmark::State& s) { Band b(BMF_24BPP, BMF_24BPP); run_engine(s, b, {0, 0}, {0, 0}, kBand, nullptr, nullptr, 0xAACC); }
void fill24(benchmark::State& s) {
  Band b(BMF_24BPP, BMF_24BPP);
  // Both halves are 0xF0, the pattern-copy ROP, so every pixel takes the brush colour.
  host::Brush brush = host::Brush::solid(0x204080);
  run_engine(s, b, {0, 0}, {0, 0}, kBand, brush.get(), nullptr, 0xF0F0);
}
void fill1(benchmark::State& s) {
  Band b(BMF_1BPP, BMF_1BPP);
  // The brush colour is 1.
  host::Brush brush = host::Brush::solid(1);
  run_engine(s, b, {0, 0}, {0, 0}, kBand, brush.get(), nullptr, 0xF0F0);
}
void grey_from24(benchmark::State& s) {
  Band b(BMF_8BPP, BMF_24BPP);
  // The 24-bit source is turned into 8-bit grey by the translation object during the copy.
  host::Xlate xlate = host::Xlate::rgb(host::TargetKind::Grey);
  run_engine(s, b, {0, 0}, {0, 0}, kBand, nullptr, xlate.get(), 0xCCCC);
}

}  // namespace

// Rows are grouped per operation as engine, memory baseline and pixman, under the names bench_main
// splits at the last slash.
BENCHMARK(copy24)->Name("copy 24-bit/engine");
BENCHMARK_CAPTURE(run_memcpy, c24, band_bytes(24))->Name("copy 24-bit/memcpy");
BENCHMARK_CAPTURE(run_pixman_composite, c24, PIXMAN_OP_SRC, PIXMAN_r8g8b8, 24, PIXMAN_r8g8b8, 24, 0, false)->Name("copy 24-bit/pixman");
BENCHMARK(copy8)->Name("copy 8-bit/engine");
BENCHMARK_CAPTURE(run_memcpy, c8, band_bytes(8))->Name("copy 8-bit/memcpy");
BENCHMARK_CAPTURE(run_pixman_composite, c8, PIXMAN_OP_SRC, PIXMAN_a8, 8, PIXMAN_a8, 8, 0, false)->Name("copy 8-bit/pixman");
BENCHMARK(copy1)->Name("copy 1-bit/engine");
BENCHMARK_CAPTURE(run_memcpy, c1, band_bytes(1))->Name("copy 1-bit/memcpy");
BENCHMARK_CAPTURE(run_pixman_composite, c1, PIXMAN_OP_SRC, PIXMAN_a1, 1, PIXMAN_a1, 1, 0, false)->Name("copy 1-bit/pixman");
BENCHMARK(copy1_offset3)->Name("copy 1-bit, source bit offset 3/engine");
BENCHMARK_CAPTURE(run_memcpy, c1o, band_bytes(1))->Name("copy 1-bit, source bit offset 3/memcpy");
// src_x = 3 gives pixman the same 3-pixel source offset as the engine.
BENCHMARK_CAPTURE(run_pixman_composite, c1o, PIXMAN_OP_SRC, PIXMAN_a1, 1, PIXMAN_a1, 1, 3, false)->Name("copy 1-bit, source bit offset 3/pixman");
BENCHMARK(rop4_mask1)->Name("1-bit ROP4 with mask, aligned/engine");
// Source, mask and target each take 79,360 bytes at 1 bpp, giving 238,080 bytes in all.
BENCHMARK_CAPTURE(run_memcpy, r1, 3 * band_bytes(1))->Name("1-bit ROP4 with mask, aligned/memcpy");
BENCHMARK(rop4_mask1_offset)->Name("1-bit ROP4 with mask, offsets 1/3/5/engine");
BENCHMARK_CAPTURE(run_memcpy, r1o, 3 * band_bytes(1))->Name("1-bit ROP4 with mask, offsets 1/3/5/memcpy");
BENCHMARK(masked_copy24)->Name("24-bit copy under 1-bit mask/engine");
// Source and target at 1,904,640 bytes each plus the mask's 79,360 gives 3,888,640 bytes.
BENCHMARK_CAPTURE(run_memcpy, m24, 2 * band_bytes(24) + band_bytes(1))->Name("24-bit copy under 1-bit mask/memcpy");
// r8g8b8 has no alpha, so OVER through an a1 mask copies the source where the mask is set and
// keeps the target elsewhere.
BENCHMARK_CAPTURE(run_pixman_composite, m24, PIXMAN_OP_OVER, PIXMAN_r8g8b8, 24, PIXMAN_r8g8b8, 24, 0, true)->Name("24-bit copy under 1-bit mask/pixman");
BENCHMARK(fill24)->Name("solid fill 24-bit/engine");
BENCHMARK_CAPTURE(run_memset, f24, band_bytes(24))->Name("solid fill 24-bit/memset");
BENCHMARK_CAPTURE(run_pixman_fill, f24, PIXMAN_r8g8b8, 24)->Name("solid fill 24-bit/pixman");
BENCHMARK(fill1)->Name("solid fill 1-bit/engine");
BENCHMARK_CAPTURE(run_memset, f1, band_bytes(1))->Name("solid fill 1-bit/memset");
BENCHMARK_CAPTURE(run_pixman_fill, f1, PIXMAN_a1, 1)->Name("solid fill 1-bit/pixman");
BENCHMARK(grey_from24)->Name("24-bit to 8-bit grey, translated/engine");
// This baseline copies band_bytes(8), the 634,880 bytes of the 8-bit target. pixman has no grey
// translation, so this row has no pixman entry.
BENCHMARK_CAPTURE(run_memcpy, g8, band_bytes(8))->Name("24-bit to 8-bit grey, translated/memcpy");
