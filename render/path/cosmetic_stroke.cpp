// The module's stroke of cosmetic lines. The engine strokes them one pixel wide, which prints
// too thin at high resolutions; the line is stroked into a work mask instead, dilated there by
// ORing shifted copies of the mask onto a second one, and the band is painted through the
// result:
//
//   300 dots per inch   cross, radius 1        . x .
//                                              x x x
//                                              . x .
//   1200                5 x 5 without corners  the 3 x 3 square, then the cross once more
//   any other           3 x 3 square           a vertical then a horizontal 3-pixel run
#include <algorithm>

#include "core/band_masks.h"
#include "core/clipped_transfer.h"
#include "core/engine_guards.h"
#include "core/transfer_area.h"
#include "mix_rop.h"
#include "path_drawing.h"

namespace {

struct shift_rect {
  LONG dx, dy;
};

constexpr shift_rect kVertical[] = {{0, 0}, {0, -1}, {0, 1}};
constexpr shift_rect kHorizontal[] = {{0, 0}, {-1, 0}, {1, 0}};
constexpr shift_rect kCross[] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}};
constexpr shift_rect kRing[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};

template <size_t N>
bool or_shifted(SURFOBJ* target, SURFOBJ* source, const RECTL& r, const shift_rect (&shifts)[N]) {
  for (const shift_rect& s : shifts)
    if (!OrBlitShifted(target, source, r, s.dx, s.dy)) return false;
  return true;
}

// Dilates the stroke in `v` over r; returns the mask that holds the result, or null when a
// transfer failed.
SURFOBJ* dilate(SHORT resolution, SURFOBJ* v, SURFOBJ* w, const RECTL& r) {
  if (resolution == 300) return or_shifted(w, v, r, kCross) ? w : nullptr;
  if (!or_shifted(w, v, r, kVertical) || !or_shifted(v, w, r, kHorizontal)) return nullptr;
  if (resolution != 1200) return v;
  return or_shifted(w, v, r, kRing) ? w : nullptr;
}

RECTL grown(const RECTL& r, LONG by) {
  // Band-clamped edges grown by at most 3 pixels stay far inside the 32-bit range.
  return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

}  // namespace

LONG widening_radius(SHORT graphicsResolution) { return graphicsResolution == 1200 ? 2 : 1; }

BOOL StrokeCosmeticPath(RipContext* context, SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip,
                        XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* brushOrigin,
                        LINEATTRS* lineAttrs, MIX mix) {
  if (band == nullptr) return FALSE;
  const SIZEL size = band->sizlBitmap;
  const SHORT resolution = context->info.graphicsResolution;
  const RECTL r = grown(transfer_area(nullptr, size, clip, size), widening_radius(resolution));
  const RECTL paint = transfer_area(&r, size, nullptr, size);
  // Nothing of the band can be reached: nothing to stroke.
  if (is_empty(paint)) return TRUE;

  SurfaceLock v(band_mask(context->StampMask, band));
  if (!v) return FALSE;
  SurfaceLock w(band_mask(context->StrokeMask, band));
  if (!w) return FALSE;

  // Only the area this stroke uses is cleared; the dilation reads one pixel beyond r at most.
  const RECTL cleared = grown(r, 1);
  if (!ClippedBitBlt(v.get(), nullptr, nullptr, &cleared, nullptr, nullptr, nullptr, 0x0000) ||
      !ClippedBitBlt(w.get(), nullptr, nullptr, &cleared, nullptr, nullptr, nullptr, 0x0000))
    return FALSE;

  // A clip of many rectangles cuts the widened line, not the line before widening: the line is
  // stroked within its bounds grown by the radius, so that the pixels the clip lets through are
  // those of the line drawn without it, and the paint goes through the clip. A simple clip keeps
  // the rule above: the stroke is cut by it and the widening may pass it by the radius.
  const bool simple = is_simple_clip(clip);
  CLIPOBJ bounds{};
  bounds.iDComplexity = DC_RECT;
  bounds.iFComplexity = FC_RECT;
  bounds.iMode = TC_RECTANGLES;
  bounds.rclBounds = r;
  // Mix 0 is whiteness: every pixel the engine strokes becomes 1 in the cleared mask.
  if (!EngStrokePath(v.get(), path, simple ? clip : &bounds, xform, brush, brushOrigin, lineAttrs, 0))
    return FALSE;
  SURFOBJ* widened = dilate(resolution, v.get(), w.get(), r);
  if (widened == nullptr) return FALSE;

  RECTL target = paint;
  POINTL mask_at{paint.left, paint.top};
  return EngBitBlt(band, nullptr, widened, simple ? nullptr : clip, nullptr, &target, nullptr,
                   &mask_at, brush, brushOrigin, 0xAA00 | foreground_rop3(mix));
}
