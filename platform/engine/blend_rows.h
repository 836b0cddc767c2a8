// Row kernels of EngAlphaBlend for colour targets: source pixels in a canonical form (red,
// green, blue, alpha in bytes 0 to 3) composited over target pixels of four bytes (red, green,
// blue, and a fourth byte that is kept). 24-bit targets go through a four-byte copy of the row.
// The arithmetic is alpha_blend.cpp's, exactly; the kernels are checked against it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// With `per_pixel` the source is premultiplied and its alpha scaled by `constant`; otherwise
// `constant` alone is the source's weight.
void blend_span(const uint32_t* src, uint8_t* dst, size_t n, uint32_t constant, bool per_pixel);

}  // namespace engine
