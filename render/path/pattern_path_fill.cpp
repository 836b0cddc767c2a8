// FillPatternPath and its two methods. Both make the path's shape with an ordinary solid fill
// of the engine and lay the module's pattern tiles through it; they differ in where the shape
// is kept: in the band-size 1-bit StampMask, or on the band itself inside the bounding box while
// a copy of the box keeps what was there.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/band_masks.h"
#include "core/band_pixels.h"
#include "core/clipped_transfer.h"
#include "core/engine_guards.h"
#include "core/pattern_brush.h"
#include "core/rop_split.h"
#include "core/transfer_area.h"
#include "core/transfers.h"
#include "mix_rop.h"
#include "pattern_path_fill.h"
#include "pattern_tiling.h"

namespace {

LONG band_depth(ULONG format) {
  if (format == BMF_1BPP) return 1;
  if (format == BMF_8BPP) return 8;
  return 24;
}

POINTL origin_of(const PatternFill& f) { return f.brushOrigin ? *f.brushOrigin : POINTL{0, 0}; }

// The module's own fills: a solid brush of a pixel value, aligned at (0, 0).
BOOL solid_fill(SURFOBJ* target, const PatternFill& f, ULONG pixel) {
  BRUSHOBJ solid{pixel, nullptr, 0};
  POINTL origin{0, 0};
  return EngFillPath(target, f.path, f.clip, &solid, &origin, kCopyPenMix, f.fillOptions);
}

}  // namespace

RECTL path_bounds(PATHOBJ* path, SIZEL band) {
  RECTFX fx{};
  PATHOBJ_vGetBounds(path, &fx);
  // Arithmetic shifts: the pixel whose centre range holds the coordinate, rounding down.
  return {std::max<LONG>(0, fx.xLeft >> 4), std::max<LONG>(0, fx.yTop >> 4),
          LONG(std::min<int64_t>(int64_t{fx.xRight >> 4} + 1, band.cx)),
          LONG(std::min<int64_t>(int64_t{fx.yBottom >> 4} + 1, band.cy))};
}

Drawn FillPatternPath(RipContext* context, const PatternFill& f) {
  if (f.band == nullptr || f.path == nullptr || f.realised == nullptr) return Drawn::Nothing;
  const SIZEL size = f.band->sizlBitmap;
  const RECTL b = path_bounds(f.path, size);
  // A path that lies off the band is filled by drawing nothing, and that is no reason to give
  // the module's pattern fill up for the rest of the job.
  if (is_empty(b)) return Drawn::Done;
  // Two copies of the box at the band's depth against one band-size 1-bit mask, in bits. Wide:
  // both sides can pass 32 bits on a large 24-bit band.
  const int64_t copies = 2 * int64_t{b.bottom - b.top} * (b.right - b.left) *
                         band_depth(f.band->iBitmapFormat);
  if (copies > int64_t{size.cx} * size.cy) return FillPatternThroughMask(context, f);
  return FillPatternByCopy(context, f);
}

Drawn FillPatternThroughMask(RipContext* context, const PatternFill& f) {
  if (f.path == nullptr || f.band == nullptr || f.realised == nullptr) return Drawn::Nothing;
  const BYTE fg = foreground_rop3(f.mix), bg = background_rop3(f.mix);
  const RECTL b = path_bounds(f.path, f.band->sizlBitmap);

  SurfaceLock mask(band_mask(context->StampMask, f.band));
  if (!mask) return Drawn::Nothing;
  std::memset(mask->pvBits, 0, mask->cjBits);
  if (!solid_fill(mask.get(), f, kWhiteColour)) return Drawn::Nothing;

  EngineBitmap pattern_bitmap(
      RealisePattern(context, f.band->iBitmapFormat, f.brush, f.realised));
  SurfaceLock pattern(pattern_bitmap.get());
  if (!pattern) return Drawn::Nothing;
  const POINTL origin = origin_of(f);

  // Where the brush's own mask is 0 the background operation would apply; this method leaves
  // the band alone there, so those pixels leave the path mask. A brush without such a mask is
  // drawn with the foreground operation over the whole path.
  if (fg != bg) {
    EngineBitmap brush_mask_bitmap(
        BuildBrushMask(context, f.brush, f.realised->width, f.realised->height));
    if (brush_mask_bitmap) {
      SurfaceLock brush_mask(brush_mask_bitmap.get());
      if (!brush_mask) return Drawn::Nothing;
      const bool anded = for_each_tile(b, origin, brush_mask->sizlBitmap, [&](const RECTL& tile) {
        const POINTL at{0, 0};
        return ClippedBitBlt(mask.get(), brush_mask.get(), nullptr, &tile, &at, nullptr, nullptr,
                             0x8888) != FALSE;
      });
      if (!anded) return Drawn::Nothing;
    }
  }

  // The tiles are the only transfers onto the band: one that fails after others have reached
  // it leaves part of the path filled.
  const ROP4 rop4 = 0xAA00 | (sform_rop4(fg) & 0xFF);
  bool drew = false;
  const bool done = for_each_tile(b, origin, pattern->sizlBitmap, [&](const RECTL& tile) {
    const POINTL at{0, 0};
    const POINTL mask_at{tile.left, tile.top};
    if (!ClippedBitBlt(f.band, pattern.get(), mask.get(), &tile, &at, &mask_at, nullptr, rop4))
      return false;
    drew = true;
    return true;
  });
  if (done) return Drawn::Done;
  return drew ? Drawn::Partly : Drawn::Nothing;
}

Drawn FillPatternByCopy(RipContext* context, const PatternFill& f) {
  if (f.path == nullptr || f.band == nullptr) return Drawn::Nothing;
  const RECTL b = path_bounds(f.path, f.band->sizlBitmap);
  drop_stamp_mask(context);

  EngineBitmap saved_bitmap(CopySurfaceRect(f.band, b));
  SurfaceLock saved(saved_bitmap.get());
  if (!saved) return Drawn::Nothing;

  const POINTL at{0, 0};
  const ROP4 rop4 = ROP4(background_rop3(f.mix)) << 8 | foreground_rop3(f.mix);
  BRUSHOBJ white{kWhiteColour, nullptr, 0};
  // The box white and the path black in it: the image is cut to the path by it, and the band
  // takes back its own content outside the path.
  const bool painted =
      ClippedBitBlt(f.band, nullptr, nullptr, &b, nullptr, nullptr, &white, 0xF0F0) != FALSE;
  BOOL result = FALSE;
  if (painted && solid_fill(f.band, f, 0)) {
    EngineBitmap image_bitmap(BuildPatternImage(context, f.band, saved.get(), f.brush, f.realised,
                                                origin_of(f), b, rop4));
    SurfaceLock image(image_bitmap.get());
    if (image) {
      result = ClippedBitBlt(f.band, saved.get(), nullptr, &b, &at, nullptr, nullptr, 0x8888);
      if (result) result = ClippedBitBlt(f.band, image.get(), nullptr, &b, &at, nullptr, nullptr, 0xEEEE);
    }
  }
  if (result) return Drawn::Done;
  // The box goes back as it was saved; only when that fails too is the band left changed.
  const BOOL restored = ClippedBitBlt(f.band, saved.get(), nullptr, &b, &at, nullptr, nullptr, 0xCCCC);
  return painted && !restored ? Drawn::Partly : Drawn::Nothing;
}
