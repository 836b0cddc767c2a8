// Drawing bitmaps into a drawing target: from a bitmap file, from the library's own bitmap
// resources, or from a header and rows in memory; fitted with their proportions kept or at the
// physical size their header states, in tiles when they are large.
#pragma once

#include "draw_area.h"
#include "file_guard.h"

#include <cstdint>
#include <limits>

#include <win/wingdi.h>

namespace zorbel {

// The library's built-in photographs.
constexpr WORD kPreviewImage = 101;    // 150 x 127
constexpr WORD kTestPageImage = 102;   // 640 x 542

// Row stride of a 24-bit bitmap of the width, computed wide for any width a caller gives.
inline int64_t stride24(LONG width) { return (3 * int64_t(width) + 3) / 4 * 4; }

// A double truncated toward zero into a LONG, clamped to the LONG range; NaN gives 0.
inline LONG truncate_long(double v) {
  if (!(v == v)) return 0;
  constexpr LONG most = std::numeric_limits<LONG>::max(), least = std::numeric_limits<LONG>::min();
  if (v >= double(most)) return most;
  if (v <= double(least)) return least;
  return LONG(v);
}

}  // namespace zorbel

// A store file is drawn with `links` refused: only a plain file that no link leads to.
LONG DrawBmpFile(DrawArea* area, LPCWSTR path, zorbel::FileLinks links = zorbel::FileLinks::followed);
LONG DrawBmpResource(DrawArea* area, WORD number);
LONG DrawDib(DrawArea* area, const BITMAPINFO* header, const void* pixels);
LONG StretchBmpTiles(HDC dc, LONG source_width, LONG source_height, LONG x, LONG y, LONG width,
                     LONG height, const BITMAPINFO* header, const void* pixels);
// A 24-bit bottom-up bitmap section on the context; without `bitmap` nothing is made.
LONG CreateBmpSection(HDC dc, LONG width, LONG height, HBITMAP* bitmap, void** pixels);
