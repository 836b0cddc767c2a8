/*
 * Builds a solid brush and zero origins on the stack and hands one masked transfer to EngBitBlt.
 */
#include "core/merge_kernels.h"

BOOL paint_through_mask(SURFOBJ* target, SURFOBJ* mask, const RECTL& rect, ULONG colour, ROP4 rop) {
  RECTL r = rect;
  POINTL mask_origin{0, 0};
  POINTL brush_origin{0, 0};
  BRUSHOBJ brush{colour, nullptr, 0};
  return EngBitBlt(target, nullptr, mask, nullptr, nullptr, &r, nullptr, &mask_origin, &brush, &brush_origin, rop);
}
