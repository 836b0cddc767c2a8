// The mask is walked a byte at a time: a byte of 0x00 skips eight pixels at once and a byte of
// 0xFF tests eight pixels without looking at bits; only the edge bytes and mixed bytes go bit
// by bit.
#include "black_lift.h"

#include <algorithm>
#include <cstdint>

#include "band_pixels.h"

namespace {

inline void lift(uint8_t* p) {
  if ((p[0] | p[1] | p[2]) == 0) p[0] = p[1] = p[2] = 1;
}

// Whether any of the n bytes is zero: a black pixel needs three zero bytes in a row, so a run
// without a zero byte holds no black pixel.
inline bool any_zero_byte(const uint8_t* p, int n) {
  uint8_t all = 0xFF;
  for (int i = 0; i < n; ++i) all &= p[i] == 0 ? 0 : 0xFF;
  return all == 0;
}

// Sixteen pixels (48 bytes) at a time are tested for a zero byte in one vectorisable pass and
// skipped when they have none, which is nearly always the case in a photograph.
void lift_row(uint8_t* pixels, LONG left, LONG right) {
  constexpr LONG kGroup = 16;
  LONG x = left;
  for (; x + kGroup <= right; x += kGroup) {
    uint8_t* p = pixels + 3 * int64_t(x);
    if (!any_zero_byte(p, 3 * kGroup)) continue;
    for (LONG i = 0; i < kGroup; ++i) lift(p + 3 * i);
  }
  for (; x < right; ++x) lift(pixels + 3 * int64_t(x));
}

void lift_masked_row(uint8_t* pixels, const uint8_t* mask, LONG left, LONG right) {
  LONG x = left;
  while (x < right) {
    const uint8_t bits = mask[x >> 3];
    const LONG byte_end = std::min<LONG>((x | 7) + 1, right);
    if (bits == 0x00) {
      x = byte_end;
    } else if (bits == 0xFF) {
      lift_row(pixels, x, byte_end);
      x = byte_end;
    } else {
      for (; x < byte_end; ++x)
        if (bits & (0x80 >> (x & 7))) lift(pixels + 3 * int64_t(x));
    }
  }
}

}  // namespace

bool is_multi_level(const SURFOBJ* source) {
  if (source == nullptr) return false;
  switch (source->iBitmapFormat) {
    case BMF_8BPP: case BMF_16BPP: case BMF_24BPP: case BMF_32BPP: case BMF_8RLE:
      return true;
    default:
      return false;
  }
}

bool LiftBlackPixels(SURFOBJ* target, SURFOBJ* mask, const RECTL& r) {
  if (target == nullptr || target->iBitmapFormat != BMF_24BPP) return false;
  LONG right = std::min(r.right, target->sizlBitmap.cx);
  LONG bottom = std::min(r.bottom, target->sizlBitmap.cy);
  if (mask != nullptr) {
    if (mask->iBitmapFormat != BMF_1BPP) return false;
    right = std::min(right, mask->sizlBitmap.cx);
    bottom = std::min(bottom, mask->sizlBitmap.cy);
  }
  const LONG left = std::max<LONG>(r.left, 0), top = std::max<LONG>(r.top, 0);
  for (LONG y = top; y < bottom; ++y) {
    if (mask == nullptr)
      lift_row(row_at(target, y), left, right);
    else
      lift_masked_row(row_at(target, y), row_at(mask, y), left, right);
  }
  return true;
}
