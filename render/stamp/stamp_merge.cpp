#include "stamp/stamp_merge.h"

#include <cstdint>
#include <cstring>

#include "core/band_pixels.h"
#include "core/engine_guards.h"
#include "core/transfers.h"

namespace {

bool Ink(const uint8_t* maskRow, LONG x) { return (maskRow[x >> 3] >> (7 - (x & 7))) & 1; }

bool FitsInside(const SURFOBJ* so, SIZEL extent) {
  return extent.cx <= so->sizlBitmap.cx && extent.cy <= so->sizlBitmap.cy;
}

}  // namespace

BOOL PaintThroughMask(SURFOBJ* target, SURFOBJ* mask, const RECTL& rect, ULONG colour, ROP4 rop) {
  RECTL r = rect;
  POINTL maskOrigin{0, 0};
  POINTL brushOrigin{0, 0};
  BRUSHOBJ brush{colour, nullptr, 0};
  return EngBitBlt(target, nullptr, mask, nullptr, nullptr, &r, nullptr, &maskOrigin, &brush,
                   &brushOrigin, rop);
}

bool BlendThroughMask(SURFOBJ* target, SURFOBJ* mask, SIZEL extent, ULONG colour) {
  const int bytes = pixel_bytes(target->iBitmapFormat);
  if (bytes == 0 || !FitsInside(target, extent) || !FitsInside(mask, extent)) return false;
  const int channels = colour_channels(bytes);
  for (LONG y = 0; y < extent.cy; ++y) {
    uint8_t* p = row_at(target, y);
    const uint8_t* m = row_at(mask, y);
    for (LONG x = 0; x < extent.cx; ++x) {
      if (!Ink(m, x)) continue;
      uint8_t* px = p + int64_t(x) * bytes;
      for (int k = 0; k < channels; ++k) {
        px[k] = blend_step(px[k], BYTE(colour >> (8 * k)));
      }
    }
  }
  return true;
}

bool UnderlayThroughMask(SURFOBJ* target, SURFOBJ* reference, SURFOBJ* mask, SIZEL extent,
                         ULONG colour) {
  const int bytes = pixel_bytes(target->iBitmapFormat);
  const int refBytes = pixel_bytes(reference->iBitmapFormat);
  if (bytes == 0 || refBytes == 0) return false;
  if (!FitsInside(target, extent) || !FitsInside(reference, extent) || !FitsInside(mask, extent)) return false;
  const int refChannels = colour_channels(refBytes);
  const int channels = colour_channels(bytes);
  for (LONG y = 0; y < extent.cy; ++y) {
    uint8_t* p = row_at(target, y);
    const uint8_t* r = row_at(reference, y);
    const uint8_t* m = row_at(mask, y);
    for (LONG x = 0; x < extent.cx; ++x) {
      if (!Ink(m, x)) continue;
      const uint8_t* rp = r + int64_t(x) * refBytes;
      bool white = true;
      for (int k = 0; k < refChannels; ++k) white = white && rp[k] == kWhite;
      if (!white) continue;
      uint8_t* px = p + int64_t(x) * bytes;
      for (int k = 0; k < channels; ++k) px[k] = uint8_t(colour >> (8 * k));
    }
  }
  return true;
}

bool ReplaceStampMask(RipContext* context, SIZEL size, const BYTE* dibBits, SURFOBJ** locked) {
  *locked = nullptr;
  DropStampMask(context);
  context->StampMask = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  if (context->StampMask == nullptr) return false;
  SURFOBJ* so = EngLockSurface(AsSurface(context->StampMask));
  if (so == nullptr) return false;
  // The DIB's rows are as long as the engine's 1-bit rows of the same width (whole 32-bit
  // words), so the bits are one block of row length times height bytes.
  const size_t rowBytes = size_t((int64_t(size.cx) + 31) / 32 * 4);
  for (LONG y = 0; y < size.cy; ++y)
    std::memcpy(row_at(so, y), dibBits + size_t(y) * rowBytes, rowBytes);
  *locked = so;
  return true;
}
