// Shared by every benchmark file: names are "<operation>/<who>", where who is "engine" (ours),
// "memcpy" or "memset" (the memory-bandwidth baseline over the same bytes) or "pixman" (the peer
// doing the same job). Each benchmark reports the pixels it handles per iteration with
// set_pixels(); the runner prints one table of pixels per second and ratios to the baselines
// measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

inline void set_pixels(benchmark::State& state, double pixels) {
  state.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
}

// A band as the benchmarks use it.
constexpr int kBandWidth = 4960;
constexpr int kBandHeight = 128;
