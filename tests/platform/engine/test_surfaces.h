// Random surfaces and translations for the engine's differential tests, and the comparison of a
// surface with a model image byte for byte (padding included).
#pragma once

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "reference_model.h"

namespace testsupport {

struct Rng {
  std::mt19937 gen;
  explicit Rng(uint32_t seed) : gen(seed) {}
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }  // inclusive
  bool chance(int percent) { return range(0, 99) < percent; }
  uint32_t bits() { return gen(); }
  template <class T>
  T pick(std::initializer_list<T> v) { return v.begin()[range(0, int(v.size()) - 1)]; }
};

int bpp_of(ULONG format);
model::Target model_target(ULONG format);

// A surface with random contents, padding included, random row order and stride.
host::Bitmap random_bitmap(Rng& rng, LONG w, LONG h, ULONG format);

// A translation object from a random palette of the source's kind, with its model twin; now and
// then none at all.
struct Translation {
  host::Xlate xlate;
  model::Palette palette;
};
Translation random_translation(Rng& rng, int source_bpp, ULONG target_format);

// The raw bytes of a surface.
std::vector<uint8_t> surface_bytes(const SURFOBJ* so);

// Compares a surface with the model's picture (pixels written into `before`, the surface's raw
// bytes before the operation); empty when they agree, else where they first differ.
std::string compare_surface(const SURFOBJ* so, const std::vector<uint8_t>& before, const model::Image& expected);

uint32_t base_seed(uint32_t fallback);  // ENGINE_TEST_SEED replays a run

}  // namespace testsupport
