#include "platform/engine/path_paint.h"

#include "platform/engine/objects.h"
#include "platform/engine/rop.h"
#include "platform/engine/transfer.h"

namespace engine {

RECTL drawable_area(const SurfaceView& target, const CLIPOBJ* clip) {
  RECTL r{0, 0, target.width, target.height};
  if (clip && clip->iDComplexity != DC_TRIVIAL) r = intersect(r, clip->rclBounds);
  return r;
}

bool mix_uses_brush(const BRUSHOBJ*, MIX mix) {
  return rop3_uses_pattern(mix_to_rop3(mix)) || rop3_uses_pattern(mix_to_rop3(mix >> 8));
}

namespace {

bool has_implicit_mask(const BRUSHOBJ* brush) {
  if (!brush || brush->iSolidColor != 0xFFFFFFFF) return false;
  const BrushImpl* b = find_brush(brush);
  return b && b->mask;
}

// Keeps, in `m`, the covered pixels where the brush's implicit mask has `sense`: a transfer
// onto the mask itself, where the engine tiles the brush mask from the same origin.
bool cut_by_brush_mask(CoverageMask& m, BRUSHOBJ* brush, POINTL origin, bool sense) {
  RECTL r{0, 0, m.so.sizlBitmap.cx, m.so.sizlBitmap.cy};
  POINTL o{origin.x - m.area.left, origin.y - m.area.top};
  // Low byte where the brush mask is 1, high byte where it is 0: keep (0xAA) or clear (0x00).
  ROP4 rop = sense ? 0x00AA : 0xAA00;
  return bit_blt(&m.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &o, rop);
}

BOOL paint_one(SURFOBJ* target, CoverageMask& m, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL origin,
               uint8_t rop3) {
  if (rop3 == kRopDest) return TRUE;
  RECTL r = m.area;
  POINTL at{0, 0};
  return bit_blt(target, nullptr, &m.so, clip, nullptr, &r, nullptr, &at, brush, &origin,
                 ROP4(kRopDest) << 8 | rop3);
}

}  // namespace

BOOL paint_coverage(SURFOBJ* target, CoverageMask& coverage, CLIPOBJ* clip, BRUSHOBJ* brush,
                    POINTL* brush_origin, MIX mix) {
  uint8_t fore = mix_to_rop3(mix), back = mix_to_rop3(mix >> 8);
  POINTL origin = brush_origin ? *brush_origin : POINTL{0, 0};
  if (fore == back || !has_implicit_mask(brush))
    return paint_one(target, coverage, clip, brush, origin, fore);
  CoverageMask background = coverage;
  background.so.pvBits = background.so.pvScan0 = background.bits.data();
  if (!cut_by_brush_mask(coverage, brush, origin, true) || !cut_by_brush_mask(background, brush, origin, false))
    return FALSE;
  return paint_one(target, coverage, clip, brush, origin, fore) &&
         paint_one(target, background, clip, brush, origin, back);
}

}  // namespace engine
