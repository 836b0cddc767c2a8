// Shared by every benchmark file: names are "<operation>/<who>", where who is "engine" (ours),
// "memcpy" or "memset" (the memory-bandwidth baseline over the same bytes) or "pixman" (the peer
// doing the same job). Each benchmark reports the pixels it handles per iteration with
// set_pixels(); the runner prints one table of pixels per second and ratios to the baselines
// measured in the same run.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

inline void set_pixels(benchmark::State& state, double pixels) {
  state.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
}

// A band as the benchmarks use it.
constexpr int kBandWidth = 4960;
constexpr int kBandHeight = 128;

// The memory baselines over the bytes an operation on one band touches; both report the band's
// pixels, so their rates compare with the operation's.
inline void run_memcpy(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kBandWidth) * kBandHeight);
}

inline void run_memset(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> b(bytes, 2);
  int v = 0;
  for (auto _ : state) {
    std::memset(b.data(), ++v, bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  set_pixels(state, double(kBandWidth) * kBandHeight);
}
