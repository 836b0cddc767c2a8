// Shared pieces of the render core tests: module paths, the driver's record, pixel access.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include <dither.h>
#include <gtest/gtest.h>
#include <morvane.h>

#include "platform/host/host.h"

namespace render_test {

// A build path as the platform's wide string (build paths are plain ASCII).
inline std::u16string wide(const char* path) {
  std::u16string out;
  for (const char* p = path; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return out;
}

inline DITH_PARAMS dither_block(DWORD screen = DITH_SCREEN_BLUE_NOISE, DWORD matrix = 16) {
  return DITH_PARAMS{sizeof(DITH_PARAMS), DITH_PARAMS_VERSION, screen, matrix};
}

// A complete record naming `block` as the dither parameters.
inline RipInfo record(const DITH_PARAMS* block = nullptr) {
  RipInfo info{};
  info.size = sizeof(RipInfo);
  info.graphicsResolution = 600;
  info.resolution = 600;
  info.ditherParams = const_cast<DITH_PARAMS*>(block);
  info.ditherParamsSize = block ? sizeof(DITH_PARAMS) : 0;
  info.stretchMode = COLORONCOLOR;
  return info;
}

inline uint8_t byte_at(const host::Bitmap& b, LONG x, LONG y) { return b.row(y)[x]; }
inline bool bit_at(const host::Bitmap& b, LONG x, LONG y) { return (b.row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
inline void set_bit(const host::Bitmap& b, LONG x, LONG y) { b.row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7)); }

inline bool bit_of(const SURFOBJ* so, LONG x, LONG y) {
  const auto* row = static_cast<const uint8_t*>(so->pvScan0) + int64_t(y) * so->lDelta;
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
inline uint8_t byte_of(const SURFOBJ* so, LONG x, LONG y) {
  return (static_cast<const uint8_t*>(so->pvScan0) + int64_t(y) * so->lDelta)[x];
}

// Random bytes in every pixel row of a bitmap (its padding included).
inline void fill_random(const host::Bitmap& b, std::mt19937& rng) {
  const SURFOBJ* so = b.surface();
  const LONG stride = so->lDelta < 0 ? -so->lDelta : so->lDelta;
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
    for (LONG i = 0; i < stride; ++i) b.row(y)[i] = uint8_t(rng());
}

}  // namespace render_test
