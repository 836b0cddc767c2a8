#include "stamp/stamp_placement.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "core/band_pixels.h"
#include "core/dither_library.h"

namespace {

// The visible length of a band side starting at `origin` on a page side of `page` pixels. A
// band reaching past the page's end is cut at the end; one starting before the page keeps its
// full length clipped to the page size, as the driver's bands never start before the page.
LONG clip_side(LONG band, LONG page, LONG origin) {
  LONG length = std::min(band, page);
  if (origin > 0 && int64_t(origin) + band > page) length = LONG(std::min<int64_t>(length, int64_t(page) - origin));
  return std::max<LONG>(length, 0);
}

}  // namespace

bool ClipBandToPage(SIZEL* extent, const RipContext* context, SIZEL band, LONG pageWidth,
                    LONG pageHeight) {
  const POINTL origin = context->info.bandOrigin;
  extent->cx = std::max<LONG>(std::min(band.cx, pageWidth), 0);
  extent->cy = std::max<LONG>(std::min(band.cy, pageHeight), 0);
  if (origin.x > pageWidth) return false;
  extent->cx = clip_side(band.cx, pageWidth, origin.x);
  if (origin.y > pageHeight) return false;
  extent->cy = clip_side(band.cy, pageHeight, origin.y);
  return true;
}

bool HalftoneStampMask(SURFOBJ* mask, void* ditherParams, BYTE zerosLevel, BYTE onesLevel,
                       POINTL origin, bool inverted) {
  const DitherLibrary& library = current_dither_library();
  if (library.module == nullptr || mask == nullptr) return false;
  LONG size[2] = {0, 0};
  const BYTE* matrix = library.GetTable(ditherParams, size, zerosLevel, onesLevel);
  const LONG W = size[0], H = size[1];
  if (matrix == nullptr || W <= 0 || H <= 0) return false;

  const LONG width = mask->sizlBitmap.cx, height = mask->sizlBitmap.cy;
  if (width <= 0 || height <= 0) return true;
  const size_t row_bytes = (size_t(width) + 7) / 8;

  // For each matrix row the mask row it governs is changed through two bit rows: `clear`
  // marks the pixels where a 1 bit turns to 0, `set` those where a 0 bit turns to 1. The
  // matrix is shifted once here so that its (0, 0) lies under the mask's top-left pixel.
  const LONG rows = std::min(H, height);
  std::vector<uint8_t> clear, set;
  try {
    clear.assign(size_t(rows) * row_bytes, 0);
    set.assign(size_t(rows) * row_bytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const LONG x0 = page_phase(origin.x, W), y0 = page_phase(origin.y, H);
  for (LONG i = 0; i < rows; ++i) {
    const BYTE* m = matrix + size_t(page_phase(int64_t(y0) + i, H)) * W;
    uint8_t* c = &clear[size_t(i) * row_bytes];
    uint8_t* s = &set[size_t(i) * row_bytes];
    LONG j = x0;
    for (LONG x = 0; x < width; ++x) {
      const BYTE t = m[j];
      if (++j == W) j = 0;
      const bool clears = inverted ? t > onesLevel : t <= onesLevel;
      const bool sets = inverted ? t <= zerosLevel : t > zerosLevel;
      const uint8_t bit = uint8_t(0x80u >> (x & 7));
      if (clears) c[x >> 3] |= bit;
      if (sets) s[x >> 3] |= bit;
    }
  }

  for (LONG y = 0; y < height; ++y) {
    uint8_t* row = row_at(mask, y);
    const size_t k = size_t(y % H) * row_bytes;
    const uint8_t* c = &clear[k];
    const uint8_t* s = &set[k];
    for (size_t b = 0; b < row_bytes; ++b) {
      const uint8_t v = row[b];
      row[b] = uint8_t((v & ~c[b]) | (~v & s[b]));
    }
  }
  return true;
}
