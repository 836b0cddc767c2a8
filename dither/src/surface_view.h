// Reading the engine's locked surfaces: the fields the module uses, and their checks.
#pragma once

#include <win/winddi.h>

#include <cstddef>
#include <cstdint>

namespace dither {

// Engine format numbers of the two formats the module converts between.
constexpr ULONG kFormat1bpp = BMF_1BPP;
constexpr ULONG kFormat8bpp = BMF_8BPP;

// A surface's pixels as the module addresses them: row y starts at scan0 + y * stride.
struct PixelView {
  uint8_t* scan0 = nullptr;
  ptrdiff_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;

  uint8_t* row(int32_t y) const { return scan0 + static_cast<ptrdiff_t>(y) * stride; }
};

// Reads `surface` as a surface of `format`. False for a null surface, another format, a negative
// size, a missing first row, a stride too short for the width, or rows that reach outside the
// surface's bits when the engine gives their extent (pvBits and cjBits).
bool view_surface(const SURFOBJ* surface, ULONG format, PixelView& view);

}  // namespace dither
