// The bitmaps of the pattern path fill: copies of band areas, the patterned image of a bounding
// box, and the brush's implicit mask at device resolution.
#include <algorithm>
#include <cstdint>

#include "core/band_pixels.h"
#include "core/clipped_transfer.h"
#include "core/engine_guards.h"
#include "core/pattern_brush.h"
#include "core/rop_split.h"
#include "core/transfer_area.h"
#include "pattern_path_fill.h"
#include "pattern_tiling.h"

namespace {


}  // namespace

HBITMAP CopySurfaceRect(SURFOBJ* surface, const RECTL& rect) {
  if (surface == nullptr || is_empty(rect) || !has_long_size(rect)) return nullptr;
  const LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
  EngineBitmap copy_bitmap = EngineBitmap::create(w, h, surface->iBitmapFormat);
  SurfaceLock copy(copy_bitmap.get());
  if (!copy) return nullptr;
  const RECTL whole{0, 0, w, h};
  const POINTL from{rect.left, rect.top};
  if (!ClippedBitBlt(copy.get(), surface, nullptr, &whole, &from, nullptr, nullptr, 0xCCCC))
    return nullptr;
  copy.unlock();
  return copy_bitmap.release();
}

HBITMAP BuildPatternImage(RipContext* context, SURFOBJ* band, SURFOBJ* saved, BRUSHOBJ* brush,
                          const RealisedBrush* realised, POINTL brushOrigin, const RECTL& bounds,
                          ROP4 rop4) {
  if (saved == nullptr || realised == nullptr) return nullptr;
  const SIZEL size = saved->sizlBitmap;
  EngineBitmap image_bitmap(CopySurfaceRect(saved, RECTL{0, 0, size.cx, size.cy}));
  SurfaceLock image(image_bitmap.get());
  if (!image) return nullptr;
  EngineBitmap pattern_bitmap(RealisePattern(context, band->iBitmapFormat, brush, realised));
  SurfaceLock pattern(pattern_bitmap.get());
  if (!pattern) return nullptr;

  // The brush mask picks the foreground operation where it is 1 and the background one where
  // it is 0; without it the foreground operation applies everywhere.
  EngineBitmap brush_mask_bitmap(BYTE(rop4) != BYTE(rop4 >> 8)
                                     ? BuildBrushMask(context, brush, realised->width, realised->height)
                                     : nullptr);
  SurfaceLock brush_mask(brush_mask_bitmap.get());
  if (brush_mask_bitmap && !brush_mask) return nullptr;

  // Without a brush mask the foreground operation stands alone, in both bytes.
  const ROP4 sform = brush_mask ? sform_rop4(rop4) & 0xFFFF : (sform_rop4(rop4) & 0xFF) * 0x0101;
  const bool tiled = for_each_tile(bounds, brushOrigin, pattern->sizlBitmap, [&](const RECTL& at) {
    // The image's (0, 0) is the band's (bounds.left, bounds.top).
    const RECTL tile{at.left - bounds.left, at.top - bounds.top, at.right - bounds.left,
                     at.bottom - bounds.top};
    const POINTL zero{0, 0};
    return ClippedBitBlt(image.get(), pattern.get(), brush_mask.get(), &tile, &zero,
                         brush_mask ? &zero : nullptr, nullptr, sform) != FALSE;
  });
  if (!tiled) return nullptr;

  // The band holds the path in black on white over the box: image AND NOT band keeps the image
  // inside the path and makes it 0 outside.
  const RECTL whole{0, 0, size.cx, size.cy};
  const POINTL from{bounds.left, bounds.top};
  if (!ClippedBitBlt(image.get(), band, nullptr, &whole, &from, nullptr, nullptr, 0x2222))
    return nullptr;
  image.unlock();
  return image_bitmap.release();
}

HBITMAP BuildBrushMask(const RipContext* context, BRUSHOBJ* brush, LONG width, LONG height) {
  if (width <= 0 || height <= 0) return nullptr;
  // The same factor as the pattern tiles, so that mask tiles and pattern tiles coincide.
  const int64_t f = std::max(1, context->info.graphicsResolution / kBasicResolution);
  if (f * width > INT32_MAX || f * height > INT32_MAX) return nullptr;

  EngineBitmap small_bitmap = EngineBitmap::create(width, height, BMF_1BPP);
  SurfaceLock small(small_bitmap.get());
  if (!small) return nullptr;
  RECTL whole{0, 0, width, height};
  POINTL origin{0, 0};
  // No mask given to a ROP4 that needs one: the engine takes the brush's implicit mask, so its
  // set pixels become 1 (whiteness) and the others 0 (blackness).
  if (!EngBitBlt(small.get(), nullptr, nullptr, nullptr, nullptr, &whole, nullptr, nullptr, brush,
                 &origin, 0x00FF))
    return nullptr;

  EngineBitmap large_bitmap = EngineBitmap::create(LONG(f * width), LONG(f * height), BMF_1BPP);
  SurfaceLock large(large_bitmap.get());
  if (!large) return nullptr;
  RECTL onto{0, 0, LONG(f * width), LONG(f * height)};
  if (!EngStretchBlt(large.get(), small.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &onto,
                     &whole, nullptr, COLORONCOLOR))
    return nullptr;
  large.unlock();
  return large_bitmap.release();
}
