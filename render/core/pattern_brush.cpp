// PatternBrushBlt and its two methods. A small target is drawn in one transfer from a copy of
// the area tiled with the pattern; a large one is drawn tile by tile through the band-size
// StampMask, so that no bitmap as large as the area in the band's format is ever made.
#include "pattern_brush.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "band_masks.h"
#include "band_pixels.h"
#include "clipped_transfer.h"
#include "colour_reduction.h"
#include "engine_guards.h"
#include "rop_split.h"
#include "transfer_area.h"
#include "transfers.h"

namespace {

enum class Pass { Background, Foreground, Single };

struct Tiling {
  SURFOBJ* target;
  SURFOBJ* tile;
  SURFOBJ* work;   // StampMask
  SURFOBJ* mask;   // the caller's mask, or null
  CLIPOBJ* clip;
  RECTL r;         // the target rectangle clamped to the band
  POINTL start;    // a tile position at or before r's top-left corner
  RECTL* rect;     // the caller's rectangle
  POINTL* maskPoint;
  ROP4 sform;
  bool drew = false;  // some tile reached the band
};

// Draws one pass; false on failure, with t.drew telling whether the band was changed already.
bool PatternPass(Tiling& t, Pass pass) {
  const BYTE byte = BYTE(pass == Pass::Background ? t.sform >> 8 : t.sform);
  const ROP4 pass_rop = 0xAA00 | byte;
  if (pass_rop == 0xAAAA) return true;
  std::memset(t.work->pvBits, 0, t.work->cjBits);

  BOOL marked;
  if (pass == Pass::Single) {
    RECTL r = t.r;
    marked = EngBitBlt(t.work, nullptr, nullptr, t.clip, nullptr, &r, nullptr, nullptr, nullptr,
                       nullptr, 0xFFFF);
  } else {
    const ROP4 marking = pass == Pass::Background ? 0xFF00 : 0x00FF;
    RECTL r = t.rect ? *t.rect : t.r;
    marked = EngBitBlt(t.work, nullptr, t.mask, t.clip, nullptr, &r, nullptr, t.maskPoint,
                       nullptr, nullptr, marking);
  }
  if (!marked) return false;

  const LONG tw = t.tile->sizlBitmap.cx, th = t.tile->sizlBitmap.cy;
  const POINTL origin{0, 0};
  for (LONG y = t.start.y; y < t.r.bottom; y += th)
    for (LONG x = t.start.x; x < t.r.right; x += tw) {
      const RECTL at{x, y, x + tw, y + th};
      const POINTL mask_at{x, y};
      if (!ClippedBitBlt(t.target, t.tile, t.work, &at, &origin, &mask_at, nullptr, pass_rop))
        return false;
      t.drew = true;
    }
  return true;
}

BOOL TiledSourceBlt(RipContext* context, SURFOBJ* target, SURFOBJ* mask, CLIPOBJ* clip,
                    const RECTL& rect, POINTL* maskPoint, BRUSHOBJ* brush, ROP4 sform,
                    const RealisedBrush* realised) {
  // Nothing of the band is covered: done, and no reason to give the method up.
  if (is_empty(transfer_area(&rect, {}, clip, target->sizlBitmap))) return TRUE;
  EngineBitmap tile_bitmap(RealisePattern(context, target->iBitmapFormat, brush, realised));
  if (!tile_bitmap) return FALSE;
  SurfaceLock tile(tile_bitmap.get());
  if (!tile) return FALSE;
  POINTL offset;
  EngineBitmap tiled_bitmap(
      TilePattern(context, clip, rect, tile.get(), target->sizlBitmap, &offset));
  if (!tiled_bitmap) return FALSE;
  SurfaceLock tiled(tiled_bitmap.get());
  if (!tiled) return FALSE;

  // The tiled copy lies exactly over the clamped area: its left and top are taken from the area
  // itself, so that a rectangle starting far off the band cannot overflow.
  const RECTL area = transfer_area(&rect, {}, clip, target->sizlBitmap);
  RECTL onto{area.left, area.top, 0, 0};
  onto.right = onto.left + tiled->sizlBitmap.cx;
  onto.bottom = onto.top + tiled->sizlBitmap.cy;
  POINTL moved_mask;
  POINTL* mask_at = maskPoint;
  if (mask != nullptr && maskPoint != nullptr) {
    moved_mask = POINTL{LONG(int64_t{maskPoint->x} + (int64_t{area.left} - rect.left)),
                        LONG(int64_t{maskPoint->y} + (int64_t{area.top} - rect.top))};
    mask_at = &moved_mask;
  }
  POINTL origin{0, 0};
  return EngBitBlt(target, tiled.get(), mask, clip, nullptr, &onto, &origin, mask_at, nullptr,
                   nullptr, sform);
}

// The tile repeated side by side across `width` pixels, so that each row of tiles on the band
// is one transfer instead of one per tile. Empty when the engine refuses it; the single tile
// then serves.
EngineBitmap tile_strip(SURFOBJ* tile, LONG width) {
  const LONG tw = tile->sizlBitmap.cx;
  const int64_t count = (int64_t{width} + tw - 1) / tw;
  if (count <= 1 || count * tw > INT32_MAX) return EngineBitmap();
  EngineBitmap strip_bitmap = EngineBitmap::create(LONG(count * tw), tile->sizlBitmap.cy, tile->iBitmapFormat);
  SurfaceLock strip(strip_bitmap.get());
  if (!strip) return EngineBitmap();
  const POINTL origin{0, 0};
  for (LONG x = 0; x < LONG(count * tw); x += tw) {
    const RECTL at{x, 0, x + tw, tile->sizlBitmap.cy};
    if (!ClippedBitBlt(strip.get(), tile, nullptr, &at, &origin, nullptr, nullptr, 0xCCCC))
      return EngineBitmap();
  }
  return strip_bitmap;
}

}  // namespace

LONG tile_phase(LONG v, LONG offset, LONG size) {
  return page_phase(int64_t{v} + offset, size);
}

HBITMAP TilePattern(const RipContext* context, const CLIPOBJ* clip, const RECTL& rect,
                    SURFOBJ* tile, SIZEL band, POINTL* offset) {
  const RECTL r = transfer_area(&rect, {}, clip, band);
  if (is_empty(r)) return nullptr;
  // Wide: a rectangle starting far left of the band is clamped by more than 32 bits can hold.
  *offset = POINTL{LONG(int64_t{r.left} - rect.left), LONG(int64_t{r.top} - rect.top)};
  const LONG w = r.right - r.left, h = r.bottom - r.top;
  EngineBitmap tiled_bitmap = EngineBitmap::create(w, h, tile->iBitmapFormat);
  if (!tiled_bitmap) return nullptr;
  SurfaceLock tiled(tiled_bitmap.get());
  if (!tiled) return nullptr;

  const LONG tw = tile->sizlBitmap.cx, th = tile->sizlBitmap.cy;
  const POINTL origin{0, 0};
  for (LONG y = -tile_phase(r.top, context->info.patternOffset.y, th); y < h; y += th)
    for (LONG x = -tile_phase(r.left, context->info.patternOffset.x, tw); x < w; x += tw) {
      const RECTL at{x, y, x + tw, y + th};
      if (!ClippedBitBlt(tiled.get(), tile, nullptr, &at, &origin, nullptr, nullptr, 0xCCCC))
        return nullptr;
    }
  tiled.unlock();
  return tiled_bitmap.release();
}

Drawn PatternBrushBlt(RipContext* context, SURFOBJ* target, SURFOBJ* mask, CLIPOBJ* clip,
                      RECTL* rect, POINTL* maskPoint, BRUSHOBJ* brush, ROP4 rop4,
                      const RealisedBrush* realised) {
  const SIZEL band = target->sizlBitmap;
  const RECTL whole{0, 0, band.cx, band.cy};
  const RECTL& target_rect = rect ? *rect : whole;
  const RECTL r = transfer_area(&target_rect, {}, nullptr, band);
  if (is_empty(r)) return Drawn::Done;
  const ROP4 sform = sform_rop4(rop4);
  if (is_small_area(r.right - r.left, r.bottom - r.top, band)) {
    drop_stamp_mask(context);
    // One transfer reaches the band, the last step: a failure has drawn nothing.
    return TiledSourceBlt(context, target, mask, clip, target_rect, maskPoint, brush, sform,
                          realised)
               ? Drawn::Done
               : Drawn::Nothing;
  }

  SurfaceLock work(band_mask(context->StampMask, target));
  if (!work) return Drawn::Nothing;
  EngineBitmap tile_bitmap(RealisePattern(context, target->iBitmapFormat, brush, realised));
  if (!tile_bitmap) return Drawn::Nothing;
  SurfaceLock tile(tile_bitmap.get());
  if (!tile) return Drawn::Nothing;

  const POINTL start{
      r.left - tile_phase(r.left, context->info.patternOffset.x, tile->sizlBitmap.cx),
      r.top - tile_phase(r.top, context->info.patternOffset.y, tile->sizlBitmap.cy)};
  EngineBitmap strip_bitmap = tile_strip(tile.get(), r.right - start.x);
  SurfaceLock strip(strip_bitmap.get());
  RECTL caller_rect = target_rect;
  Tiling t{target, strip ? strip.get() : tile.get(), work.get(), mask, clip, r, start, &caller_rect,
           maskPoint, sform, false};
  const bool done = mask != nullptr && BYTE(sform) != BYTE(sform >> 8)
                        ? PatternPass(t, Pass::Background) && PatternPass(t, Pass::Foreground)
                        : PatternPass(t, Pass::Single);
  if (done) return Drawn::Done;
  return t.drew ? Drawn::Partly : Drawn::Nothing;
}
