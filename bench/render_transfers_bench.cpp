// The raster module's transfers on a band of 4960 x 128: a 24-bit photograph copied onto a
// 1-bit band (reduced to grey, screened by the dither module, transferred), the copy with black
// lifting on a 24-bit band, a kind-13 pattern fill of a whole 1-bit band, and a stretch by 2 of
// a photograph onto a 1-bit band. The memcpy baseline moves the band's bytes once.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <dither.h>

#include "bench_table.h"
#include "core/dither_library.h"
#include "core/rip_context.h"
#include "core/transfers.h"
#include "platform/host/host.h"
#include "platform/text/unicode.h"

namespace {

// A context with the dither module bound, as KoRipInit leaves it for the driver's record.
struct Job {
  // The dither module is bound before the context is used. ditherParams points at this Job's own
  // params member, so that pointer is valid only while the Job lives.
  Job() {
    const std::u16string path = platform::text::utf8_to_utf16(DITHER_MODULE_PATH);
    bind_dither_library(path.c_str());
    ctx.info.size = sizeof(RipInfo);
    ctx.info.graphicsResolution = 600;
    ctx.info.ditherParams = &params;
    ctx.info.ditherParamsSize = sizeof params;
    ctx.info.patternSplit = 1;
    ctx.info.liftImageBlack = 1;
    ctx.info.stretchMode = HALFTONE;
  }
  // A StampMask surface left in the context by the engine is deleted before the dither module is
  // unbound.
  ~Job() {
    if (ctx.StampMask) EngDeleteSurface(reinterpret_cast<HSURF>(ctx.StampMask));
    unbind_dither_library();
  }
  DITH_PARAMS params{sizeof(DITH_PARAMS), DITH_PARAMS_VERSION, DITH_SCREEN_BLUE_NOISE, 16};
  RipContext ctx{};
};

// The fixed seed 7 makes every run draw the same noise. Each row is filled across lDelta bytes,
// padding included.
host::Bitmap photograph(LONG w, LONG h) {
  host::Bitmap b(w, h, BMF_24BPP);
  std::mt19937 rng(7);
  const SURFOBJ* so = b.surface();
  for (LONG y = 0; y < h; ++y)
    for (LONG i = 0; i < so->lDelta; ++i) b.row(y)[i] = uint8_t(rng() >> 24);
  return b;
}

void photo_to_mono(benchmark::State& state) {
  Job job;
  host::Bitmap source = photograph(kBandWidth, kBandHeight);
  host::Bitmap band(kBandWidth, kBandHeight, BMF_1BPP);
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(BMF_1BPP));
  RECTL rect{0, 0, kBandWidth, kBandHeight};
  POINTL from{0, 0};
  for (auto _ : state) {
    // 0xCCCC is a source copy in both ROP bytes; the xlate maps BGR source colours to the 1-bit
    // target kind.
    if (!KoRipBitBlt(&job.ctx, band.surface(), source.surface(), nullptr, nullptr, xlate.get(),
                     &rect, &from, nullptr, nullptr, nullptr, 0xCCCC))
      state.SkipWithError("the copy failed");
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kBandWidth) * kBandHeight);
}

void blit_and_lift(benchmark::State& state) {
  Job job;
  host::Bitmap source = photograph(kBandWidth, kBandHeight);
  // A 24-bit row holds 3 * kBandWidth bytes, so zeroing half of them blacks the left half of every
  // third row and gives the lift pure-black pixels to find.
  for (LONG y = 0; y < kBandHeight; y += 3) std::memset(source.row(y), 0, 3 * kBandWidth / 2);
  host::Bitmap band(kBandWidth, kBandHeight, BMF_24BPP);
  RECTL rect{0, 0, kBandWidth, kBandHeight};
  POINTL from{0, 0};
  const BltArgs args{band.surface(), source.surface(), nullptr, nullptr, nullptr, &rect, &from,
                     nullptr, nullptr, nullptr, 0xCCCC};
  for (auto _ : state) {
    // Only the Lifted outcome counts as success; any other outcome marks the run as failed.
    if (BlitAndLift(&job.ctx, args) != LiftOutcome::Lifted) state.SkipWithError("lifting failed");
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kBandWidth) * kBandHeight);
}

// The driver's realisation of an 8 x 8 two-grey pattern as kind 13.
BOOL realise(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, void*) {
  // Each 8-pixel 1-bit row is padded to a 4-byte stride, so the bits take 32 bytes, followed by 8
  // bytes for the two 4-byte palette entries.
  constexpr size_t stride = 4, rows = 8 * stride;
  auto* out = static_cast<uint8_t*>(BRUSHOBJ_pvAllocRbrush(pbo, ULONG(RealisedBrushBitsOffset + rows + 8)));
  if (!out) return FALSE;
  RealisedBrush head{};
  head.width = head.height = 8;
  head.format = BMF_1BPP;
  head.flags = RealisedBrushTopDown;
  head.paletteCount = 2;
  head.paletteOffset = ULONG(RealisedBrushBitsOffset + rows);
  head.kind = RealisedBrushKindPattern;
  std::memcpy(out, &head, sizeof head);
  // Only the first byte of each row is set: y = 0 gives 0x81, y = 1 gives 0x02 (0x102 cut to 8
  // bits), y = 2 gives 0x04, and y = 3 gives 0x08, and rows 4 to 7 repeat rows 0 to 3.
  for (size_t y = 0; y < 8; ++y) out[RealisedBrushBitsOffset + y * stride] = uint8_t(0x81 << (y % 4));
  const ULONG palette[2] = {0x404040, 0xD0D0D0};
  std::memcpy(out + head.paletteOffset, palette, sizeof palette);
  return TRUE;
}

void pattern_fill(benchmark::State& state) {
  Job job;
  host::Bitmap band(kBandWidth, kBandHeight, BMF_1BPP);
  host::Bitmap pattern(8, 8, BMF_1BPP);
  // The engine calls realise when it needs the brush bits, and the pattern surface is the brush's
  // source.
  host::Brush brush = host::Brush::pattern(pattern.surface(), nullptr, nullptr, band.surface(), realise);
  RECTL rect{0, 0, kBandWidth, kBandHeight};
  for (auto _ : state) {
    // 0xF0F0 copies the pattern in both ROP bytes; no source surface is passed.
    if (!KoRipBitBlt(&job.ctx, band.surface(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr,
                     nullptr, brush.get(), nullptr, 0xF0F0))
      state.SkipWithError("the fill failed");
    benchmark::ClobberMemory();
  }
  // Job set patternSplit to 1; if it is 0 after the fills, the run is reported as a tiling
  // failure.
  if (job.ctx.info.patternSplit == 0) state.SkipWithError("the module's tiling failed");
  set_pixels(state, double(kBandWidth) * kBandHeight);
}

void stretch_to_mono(benchmark::State& state) {
  Job job;
  // A half-size source stretched to the full band doubles each axis.
  host::Bitmap source = photograph(kBandWidth / 2, kBandHeight / 2);
  host::Bitmap band(kBandWidth, kBandHeight, BMF_1BPP);
  host::Xlate xlate = host::Xlate::bgr(host::target_kind_for(BMF_1BPP));
  RECTL dest{0, 0, kBandWidth, kBandHeight}, src{0, 0, kBandWidth / 2, kBandHeight / 2};
  for (auto _ : state) {
    if (!KoRipStretchBlt(&job.ctx, band.surface(), source.surface(), nullptr, nullptr, xlate.get(),
                         nullptr, nullptr, &dest, &src, nullptr, HALFTONE))
      state.SkipWithError("the stretch failed");
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kBandWidth) * kBandHeight);
}

// Bytes are width x height x bpp / 8; at 1 bit and 4960 x 128 that is 79360 bytes. The same pixel
// count is reported as for the engine runs, so their rates compare directly.
void memcpy_band(benchmark::State& state, int bpp) {
  const size_t bytes = size_t(kBandWidth) * kBandHeight * bpp / 8;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kBandWidth) * kBandHeight);
}

}  // namespace

// Each engine run is registered next to a memcpy of its target band's bytes under the same name
// before the slash.
BENCHMARK(photo_to_mono)->Name("rip copy 24-bit photo to 1-bit band/engine");
BENCHMARK_CAPTURE(memcpy_band, mono, 1)->Name("rip copy 24-bit photo to 1-bit band/memcpy");
BENCHMARK(blit_and_lift)->Name("rip BlitAndLift 24-bit band/engine");
BENCHMARK_CAPTURE(memcpy_band, rgb, 24)->Name("rip BlitAndLift 24-bit band/memcpy");
BENCHMARK(pattern_fill)->Name("rip kind-13 pattern fill 1-bit band/engine");
BENCHMARK_CAPTURE(memcpy_band, mono, 1)->Name("rip kind-13 pattern fill 1-bit band/memcpy");
BENCHMARK(stretch_to_mono)->Name("rip stretch x2 to 1-bit band/engine");
BENCHMARK_CAPTURE(memcpy_band, mono, 1)->Name("rip stretch x2 to 1-bit band/memcpy");
