#include "surface_view.h"

namespace dither {

bool view_surface(const SURFOBJ* surface, ULONG format, PixelView& view) {
  if (surface == nullptr) return false;
  if (surface->iBitmapFormat != format) return false;
  const int32_t width = surface->sizlBitmap.cx, height = surface->sizlBitmap.cy;
  if (width < 0 || height < 0) return false;
  view = PixelView{static_cast<uint8_t*>(surface->pvScan0), surface->lDelta, width, height};
  if (width == 0 || height == 0) return true;
  if (view.scan0 == nullptr) return false;

  const int64_t row_bytes = format == kFormat1bpp ? (int64_t{width} + 7) / 8 : int64_t{width};
  const int64_t stride = surface->lDelta;
  if ((stride < 0 ? -stride : stride) < row_bytes) return false;
  if (surface->pvBits == nullptr || surface->cjBits == 0) return true;

  // First and last rows, whichever way up, must lie inside the bits the engine owns. Computed
  // as integers: a pointer outside its object may not even be formed.
  const auto bits = reinterpret_cast<uintptr_t>(surface->pvBits);
  const auto first = static_cast<int64_t>(reinterpret_cast<uintptr_t>(view.scan0) - bits);
  const int64_t last = first + (int64_t{height} - 1) * stride;
  const int64_t low = first < last ? first : last;
  const int64_t high = (first < last ? last : first) + row_bytes;
  return low >= 0 && high <= int64_t{surface->cjBits};
}

}  // namespace dither
