#include "stamp/stamp_merge.h"

#include <cstdint>
#include <cstring>

#include "core/band_pixels.h"
#include "core/engine_guards.h"
#include "core/merge_kernels.h"
#include "core/transfers.h"

namespace {

bool mask_bit(const BYTE* mask_row, LONG x) { return (mask_row[x >> 3] >> (7 - (x & 7))) & 1; }

bool fits_inside(const SURFOBJ* so, SIZEL extent) {
  return extent.cx <= so->sizlBitmap.cx && extent.cy <= so->sizlBitmap.cy;
}

// The colour merged in `mode` into every pixel of `target` under a 1 bit of `mask` inside
// `extent`; `reference` is the underlay's page (null for the other modes). False, nothing
// changed, when a surface is not of a byte format or smaller than the extent.
bool merge_through_mask(MergeMode mode, SURFOBJ* target, SURFOBJ* reference, SURFOBJ* mask, SIZEL extent,
                        ULONG colour) {
  const int bytes = pixel_bytes(target->iBitmapFormat);
  const int reference_bytes = reference != nullptr ? pixel_bytes(reference->iBitmapFormat) : 1;
  if (bytes == 0 || reference_bytes == 0) return false;
  if (!fits_inside(target, extent) || !fits_inside(mask, extent)) return false;
  if (reference != nullptr && !fits_inside(reference, extent)) return false;
  // Byte k of the colour for byte k of a pixel.
  const BYTE ink[3] = {BYTE(colour), BYTE(colour >> 8), BYTE(colour >> 16)};
  for (LONG y = 0; y < extent.cy; ++y) {
    const BYTE* m = row_at(mask, y);
    const BYTE* r = reference != nullptr ? row_at(reference, y) : nullptr;
    merge_span(mode, row_at(target, y), bytes, r, reference_bytes, extent.cx,
               [&](LONG x) { return mask_bit(m, x) ? ink : nullptr; });
  }
  return true;
}

}  // namespace

bool blend_through_mask(SURFOBJ* target, SURFOBJ* mask, SIZEL extent, ULONG colour) {
  return merge_through_mask(MergeMode::Blend, target, nullptr, mask, extent, colour);
}

bool underlay_through_mask(SURFOBJ* target, SURFOBJ* reference, SURFOBJ* mask, SIZEL extent, ULONG colour) {
  return merge_through_mask(MergeMode::Underlay, target, reference, mask, extent, colour);
}

bool replace_stamp_mask(RipContext* context, SIZEL size, const BYTE* dibBits, SURFOBJ** locked) {
  *locked = nullptr;
  drop_stamp_mask(context);
  context->StampMask = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  if (context->StampMask == nullptr) return false;
  SURFOBJ* so = EngLockSurface(as_surface(context->StampMask));
  if (so == nullptr) return false;
  // The DIB's rows are as long as the engine's 1-bit rows of the same width (whole 32-bit
  // words), so the bits are one block of row length times height bytes.
  const size_t rowBytes = size_t((int64_t(size.cx) + 31) / 32 * 4);
  for (LONG y = 0; y < size.cy; ++y)
    std::memcpy(row_at(so, y), dibBits + size_t(y) * rowBytes, rowBytes);
  *locked = so;
  return true;
}
