// KoRipBitBlt and KoRipCopyBits: status, source reduction, the pattern stage and the lifting of
// image black on 24-bit bands.
#include <cstring>

#include "band_masks.h"
#include "black_lift.h"
#include "colour_reduction.h"
#include "engine_guards.h"
#include "rop_split.h"
#include "transfer_area.h"
#include "transfers.h"

namespace {

constexpr ROP4 kNoOp = 0xAAAA;
constexpr ULONG kPatternBrushColour = 0xFFFFFFFF;

// Lifting applies only where the band holds three bytes per pixel; the driver sets the flag for
// 24-bit bands, and any other band is left to the engine untouched.
bool lifts(const RipContext* context, const SURFOBJ* target, const SURFOBJ* source) {
  return context->info.liftImageBlack != 0 && target->iBitmapFormat == BMF_24BPP &&
         is_multi_level(source);
}

// The source reduced to the band's format, locked for the rest of the call, or nothing.
struct ReducedSource {
  ReducedSource(RipContext* context, SURFOBJ* target, SURFOBJ* source, XLATEOBJ* xlate,
                const RECTL* rect, const POINTL* sourcePoint)
      : bitmap(reduce(context, target, source, xlate, rect, sourcePoint)), lock(bitmap.get()) {}
  static HBITMAP reduce(RipContext* context, SURFOBJ* target, SURFOBJ* source, XLATEOBJ* xlate,
                        const RECTL* rect, const POINTL* sourcePoint) {
    const ULONG format = target->iBitmapFormat;
    if (source == nullptr || context->info.engineHalftone != 0) return nullptr;
    if (format != BMF_1BPP && format != BMF_8BPP) return nullptr;
    return ReduceSource(context, source, format, xlate, rect, sourcePoint);
  }
  SURFOBJ* get() const { return lock.get(); }

  EngineBitmap bitmap;
  SurfaceLock lock;  // declared after the bitmap: unlocked before it is deleted
};

void set_status(RipContext* context, const SURFOBJ* source) {
  context->status |= StatusMarked;
  if (is_multi_level(source)) context->status |= StatusMultiLevel;
}

// Cover ROP4: 1 where the transfer copied the source, 0 elsewhere.
ROP4 cover_rop4(ROP4 rop4) {
  const ROP4 high = ((rop4 >> 8) & 0xFF) == 0xCC ? 0xFF00 : 0xAA00;
  const ROP4 low = (rop4 & 0xFF) == 0xCC ? 0x00FF : 0x00AA;
  return high | low;
}

RECTL lift_area(const BltArgs& a) {
  const SIZEL source_size = a.source ? a.source->sizlBitmap : SIZEL{0, 0};
  return transfer_area(a.rect, source_size, a.clip, a.target->sizlBitmap);
}

LiftOutcome staged_copy(RipContext* context, const BltArgs& a, const RECTL& r) {
  drop_stamp_mask(context);
  const LONG w = r.right - r.left, h = r.bottom - r.top;
  EngineBitmap staging = EngineBitmap::create(w, h, BMF_24BPP);
  if (!staging) return LiftOutcome::Failed;
  SurfaceLock stage(staging.get());
  if (!stage) return LiftOutcome::Failed;

  const POINTL d = a.rect ? POINTL{r.left - a.rect->left, r.top - a.rect->top} : POINTL{0, 0};
  POINTL from = a.sourcePoint ? POINTL{a.sourcePoint->x + d.x, a.sourcePoint->y + d.y} : d;
  RECTL whole{0, 0, w, h};
  if (!EngBitBlt(stage.get(), a.source, nullptr, nullptr, a.xlate, &whole, &from, nullptr, nullptr,
                 nullptr, 0xCCCC))
    return LiftOutcome::Failed;
  LiftBlackPixels(stage.get(), nullptr, whole);

  // The staging copy covers exactly r, so r is the target rectangle even when the caller gave
  // none.
  RECTL onto = r;
  POINTL origin{0, 0};
  POINTL mask_at = a.maskPoint ? POINTL{a.maskPoint->x + d.x, a.maskPoint->y + d.y} : POINTL{};
  return EngBitBlt(a.target, stage.get(), a.mask, a.clip, nullptr, &onto, &origin,
                   a.maskPoint ? &mask_at : nullptr, nullptr, nullptr, a.rop4)
             ? LiftOutcome::Lifted
             : LiftOutcome::Failed;
}

Drawn drawn_if(BOOL ok) { return ok ? Drawn::Done : Drawn::Nothing; }

}  // namespace

LiftOutcome ImageBlt(RipContext* context, const BltArgs& a) {
  const RECTL r = lift_area(a);
  if (is_empty(r)) return engine_blt(a) ? LiftOutcome::Lifted : LiftOutcome::Failed;
  const bool plain_copy = a.rop4 == 0xCCCC || a.rop4 == 0xAACC || a.rop4 == 0xCCAA;
  if (plain_copy && is_small_area(r.right - r.left, r.bottom - r.top, a.target->sizlBitmap))
    return staged_copy(context, a, r);
  return BlitAndLift(context, a);
}

LiftOutcome BlitAndLift(RipContext* context, const BltArgs& a) {
  BltArgs plain = a;
  plain.brush = nullptr;
  plain.brushOrigin = nullptr;
  if (!engine_blt(plain)) return LiftOutcome::Failed;
  const ROP4 cover = cover_rop4(a.rop4);
  if (cover == kNoOp) return LiftOutcome::Lifted;

  const RECTL r = lift_area(a);
  const bool needs_mask = !is_simple_clip(a.clip) || (a.mask != nullptr && a.rop4 != 0xCCCC);
  if (!needs_mask) {
    LiftBlackPixels(a.target, nullptr, r);
    return LiftOutcome::Lifted;
  }
  SurfaceLock mask(band_mask(context->StampMask, a.target));
  if (!mask) return LiftOutcome::DrawnUnlifted;
  std::memset(mask->pvBits, 0, mask->cjBits);
  RECTL area = a.rect ? *a.rect : r;
  if (!EngBitBlt(mask.get(), nullptr, a.mask, a.clip, nullptr, &area, nullptr, a.maskPoint,
                 nullptr, nullptr, cover))
    return LiftOutcome::DrawnUnlifted;
  LiftBlackPixels(a.target, mask.get(), r);
  return LiftOutcome::Lifted;
}

Drawn SourceSplitBlt(RipContext* context, const BltArgs& a) {
  if (!lifts(context, a.target, a.source) || !RopIsSplittable(a.rop4)) return drawn_if(engine_blt(a));
  ROP4 first, second;
  SplitRop4(a.rop4, &first, &second);

  bool drew = false;
  if ((first & 0xFFFF) != kNoOp) {
    BltArgs source_pass = a;
    source_pass.brush = nullptr;
    source_pass.brushOrigin = nullptr;
    source_pass.rop4 = first;
    const LiftOutcome lifted = ImageBlt(context, source_pass);
    if (lifted != LiftOutcome::Lifted) context->info.liftImageBlack = 0;
    // Nothing reached the band: the whole operation goes to the engine in one transfer.
    if (lifted == LiftOutcome::Failed && !engine_blt(source_pass)) return drawn_if(engine_blt(a));
    drew = true;
  }
  if ((second & 0xFFFF) != kNoOp) {
    BltArgs pattern_pass = a;
    pattern_pass.source = nullptr;
    pattern_pass.sourcePoint = nullptr;
    pattern_pass.rop4 = second;
    // The source pass is on the band already: drawing the full operation again would apply it
    // twice, so the failure is reported as it stands.
    if (!engine_blt(pattern_pass)) {
      context->info.liftImageBlack = 0;
      return drew ? Drawn::Partly : Drawn::Nothing;
    }
  }
  return Drawn::Done;
}

MORVANEAPI BOOL KoRipBitBlt(RipContext* context, SURFOBJ* psoTrg, SURFOBJ* psoSrc,
                            SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                            POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                            ROP4 rop4) {
  if (!is_valid_context(context)) return FALSE;
  set_status(context, psoSrc);
  if (psoTrg == nullptr) return FALSE;

  BltArgs a{psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4};
  ReducedSource reduced(context, psoTrg, psoSrc, pxlo, prclTrg, pptlSrc);
  if (reduced.get() != nullptr) {
    a.source = reduced.get();
    a.xlate = nullptr;
  }

  POINTL aligned;
  const bool pattern_brush = pbo != nullptr && pbo->iSolidColor == kPatternBrushColour;
  if (!pattern_brush || !rop4_uses_pattern(rop4)) return SourceSplitBlt(context, a) == Drawn::Done;
  const auto* realised = static_cast<const RealisedBrush*>(
      pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
  if (realised == nullptr) return SourceSplitBlt(context, a) == Drawn::Done;

  aligned = POINTL{-context->info.patternOffset.x, -context->info.patternOffset.y};
  a.brushOrigin = &aligned;
  if (realised->kind != RealisedBrushKindPattern || !RopIsSplittable(rop4) ||
      context->info.patternSplit == 0)
    return SourceSplitBlt(context, a) == Drawn::Done;

  ROP4 first, second;
  SplitRop4(rop4, &first, &second);
  if ((first & 0xFFFF) != kNoOp) {
    BltArgs source_pass = a;
    source_pass.brush = nullptr;
    source_pass.rop4 = first;
    const Drawn drawn = SourceSplitBlt(context, source_pass);
    // Nothing reached the band: the engine draws the whole operation, pattern and all, once.
    if (drawn == Drawn::Nothing) return engine_blt(a);
    if (drawn == Drawn::Partly) return FALSE;
  }
  if ((second & 0xFFFF) == kNoOp) return TRUE;
  const Drawn drawn =
      PatternBrushBlt(context, psoTrg, psoMask, pco, prclTrg, pptlMask, pbo, second, realised);
  if (drawn == Drawn::Done) return TRUE;
  context->info.patternSplit = 0;
  // Part of the pattern pass is on the band: drawing it again would apply it twice there.
  if (drawn == Drawn::Partly) return FALSE;
  BltArgs pattern_pass = a;
  pattern_pass.source = nullptr;
  pattern_pass.sourcePoint = nullptr;
  pattern_pass.rop4 = second;
  return engine_blt(pattern_pass);
}

MORVANEAPI BOOL KoRipCopyBits(RipContext* context, SURFOBJ* psoDest, SURFOBJ* psoSrc,
                              CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  if (!is_valid_context(context)) return FALSE;
  set_status(context, psoSrc);
  if (psoDest == nullptr) return FALSE;

  ReducedSource reduced(context, psoDest, psoSrc, pxlo, prclDest, pptlSrc);
  SURFOBJ* source = reduced.get() ? reduced.get() : psoSrc;
  XLATEOBJ* xlate = reduced.get() ? nullptr : pxlo;
  if (lifts(context, psoDest, source)) {
    const BltArgs a{psoDest, source, nullptr, pco, xlate, prclDest, pptlSrc, nullptr, nullptr,
                    nullptr, 0xCCCC};
    const LiftOutcome lifted = ImageBlt(context, a);
    if (lifted != LiftOutcome::Lifted) context->info.liftImageBlack = 0;
    if (lifted != LiftOutcome::Failed) return TRUE;
  }
  return EngCopyBits(psoDest, source, pco, xlate, prclDest, pptlSrc);
}
