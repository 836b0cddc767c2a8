// Colour reduction on a band: a 24-bit photograph-sized source to 8-bit grey, and 8-bit grey
// screened to 1 bit by the dither module, each against memcpy of the input bytes.
#include <dlfcn.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_table.h"
#include "core/colour_reduction.h"
#include "core/rip_context.h"
#include "dither.h"
#include "platform/host/host.h"

namespace {

// Seed 3 gives the same input every run. cjBits covers every byte of the surface, row padding
// included.
void fill_random(SURFOBJ* so) {
  std::mt19937 rng(3);
  auto* p = static_cast<uint8_t*>(so->pvBits);
  for (ULONG i = 0; i < so->cjBits; ++i) p[i] = uint8_t(rng());
}

void grey_from_24(benchmark::State& state) {
  host::Bitmap source(kBandWidth, kBandHeight, BMF_24BPP), grey(kBandWidth, kBandHeight, BMF_8BPP);
  fill_random(source.surface());
  // A zero-initialised context is all that ConvertToGrey is given here.
  RipContext context{};
  for (auto _ : state) {
    if (!ConvertToGrey(&context, grey.surface(), source.surface(), BMF_1BPP, nullptr)) state.SkipWithError("failed");
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kBandWidth) * kBandHeight);
}

void dither_band(benchmark::State& state) {
  // The dither module is loaded at run time. If it or its entry point is absent, only this
  // benchmark is skipped.
  void* module = dlopen(DITHER_MODULE_PATH, RTLD_NOW);
  auto convert = module ? reinterpret_cast<PFN_DITH_Convert8to1>(dlsym(module, "DITH_Convert8to1")) : nullptr;
  if (!convert) {
    state.SkipWithError("dither module not found");
    return;
  }
  host::Bitmap grey(kBandWidth, kBandHeight, BMF_8BPP), band(kBandWidth, kBandHeight, BMF_1BPP);
  fill_random(grey.surface());
  // The structure's size and version come first, followed by the blue-noise screen and the default
  // matrix.
  DITH_PARAMS params{sizeof(DITH_PARAMS), DITH_PARAMS_VERSION, DITH_SCREEN_BLUE_NOISE, DITH_MATRIX_DEFAULT};
  // The same phase is passed to every call, so each iteration does identical work.
  POINTL phase{5, 9};
  for (auto _ : state) {
    if (!convert(&params, band.surface(), grey.surface(), &phase)) state.SkipWithError("failed");
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kBandWidth) * kBandHeight);
  dlclose(module);
}

// Does the same work as run_memcpy from bench_table.h, counting the band's pixels so its rate
// compares with the conversions.
void memcpy_bytes(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kBandWidth) * kBandHeight);
}

}  // namespace

BENCHMARK(grey_from_24)->Name("ConvertToGrey 24 to 8-bit/engine");
// 4960 * 3 * 128 = 1,904,640 bytes, the 24-bit input. A 24-bit row of 14880 bytes needs no
// padding.
BENCHMARK_CAPTURE(memcpy_bytes, g, size_t(kBandWidth) * 3 * kBandHeight)->Name("ConvertToGrey 24 to 8-bit/memcpy");
BENCHMARK(dither_band)->Name("DITH_Convert8to1 8 to 1-bit/engine");
// 4960 * 128 = 634,880 bytes, the 8-bit grey input.
BENCHMARK_CAPTURE(memcpy_bytes, d, size_t(kBandWidth) * kBandHeight)->Name("DITH_Convert8to1 8 to 1-bit/memcpy");
