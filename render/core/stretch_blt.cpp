// KoRipStretchBlt: on 1-bit bands the source is stretched in grey and screened once at device
// resolution; on 24-bit bands pure image black is lifted; the stretch mode follows the band.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "band_masks.h"
#include "black_lift.h"
#include "colour_reduction.h"
#include "engine_guards.h"
#include "transfer_area.h"
#include "transfers.h"

namespace {

struct StretchArgs {
  SURFOBJ* target;
  SURFOBJ* source;
  SURFOBJ* mask;
  CLIPOBJ* clip;
  XLATEOBJ* xlate;
  COLORADJUSTMENT* adjustment;
  POINTL* halftoneOrigin;
  RECTL* dest;
  RECTL* sourceRect;
  POINTL* maskPoint;
  ULONG mode;
};

BOOL engine_stretch(const StretchArgs& a) {
  return EngStretchBlt(a.target, a.source, a.mask, a.clip, a.xlate, a.adjustment,
                       a.halftoneOrigin, a.dest, a.sourceRect, a.maskPoint, a.mode);
}

// The target rectangle for a work bitmap that covers only the visible part of the destination:
// the whole destination's mirror rectangle (inverted along the axes the destination is), moved
// so that the visible part's top-left corner falls on the work bitmap's (0, 0). The engine lays the stretch out
// over the whole destination and clips it to the work bitmap, so every pixel comes out as it
// would in a work bitmap of the whole destination. Wide: the destination's size fits a LONG,
// and the move is at most that size.
RECTL mirror_rect(const RECTL& dest, const RECTL& visible) {
  const RECTL n = normalised(dest);
  const int64_t w = int64_t{n.right} - n.left, h = int64_t{n.bottom} - n.top;
  const int64_t x = int64_t{n.left} - visible.left, y = int64_t{n.top} - visible.top;
  const bool flip_x = dest.right < dest.left, flip_y = dest.bottom < dest.top;
  return {LONG(x + (flip_x ? w : 0)), LONG(y + (flip_y ? h : 0)), LONG(x + (flip_x ? 0 : w)),
          LONG(y + (flip_y ? 0 : h))};
}

RECTL source_rect(const StretchArgs& a) {
  return a.sourceRect ? *a.sourceRect
                      : RECTL{0, 0, a.source->sizlBitmap.cx, a.source->sizlBitmap.cy};
}

// The part of the destination that can reach the band: inside the band and the clip's bounds.
RECTL visible_part(const StretchArgs& a) {
  const RECTL n = normalised(*a.dest);
  return transfer_area(&n, {}, a.clip, a.target->sizlBitmap);
}

// A new 1-bit bitmap of the visible part `v` of the destination: `grey` stretched over it and
// screened at its page position. The 8-bit work bitmap is released before the screened copy is
// drawn onto the band. Null when any step fails.
HBITMAP screened_part(RipContext* context, const StretchArgs& a, SURFOBJ* grey, const RECTL& v) {
  EngineBitmap work_bitmap = EngineBitmap::create(v.right - v.left, v.bottom - v.top, BMF_8BPP);
  if (!work_bitmap) return nullptr;
  SurfaceLock work(work_bitmap.get());
  if (!work) return nullptr;
  RECTL t = mirror_rect(*a.dest, v);
  if (!EngStretchBlt(work.get(), grey, nullptr, nullptr, nullptr, nullptr, a.halftoneOrigin, &t,
                     a.sourceRect, nullptr, COLORONCOLOR))
    return nullptr;
  // The work bitmap's pixel (0, 0) lands at v's corner: the screen's phase is taken there.
  return DitherToMono(context, work.get(), &v, nullptr);
}

// Stretches `grey` over the visible part of the destination only, screens it and copies it onto
// the band: a band pays for its own part of the picture, in memory and in time. False when any
// step fails, or when nothing of the destination is visible: the engine then answers for the
// call.
bool screened_stretch(RipContext* context, const StretchArgs& a, SURFOBJ* grey) {
  const RECTL v = visible_part(a);
  if (is_empty(v)) return false;
  EngineBitmap mono_bitmap(screened_part(context, a, grey, v));
  if (!mono_bitmap) return false;
  SurfaceLock mono(mono_bitmap.get());
  if (!mono) return false;
  RECTL onto = v;
  POINTL origin{0, 0};
  return EngBitBlt(a.target, mono.get(), nullptr, a.clip, nullptr, &onto, &origin, nullptr,
                   nullptr, nullptr, 0xCCCC);
}

ULONG chosen_mode(const RipContext* context, const StretchArgs& a) {
  switch (a.target->iBitmapFormat) {
    case BMF_24BPP: {
      if (a.dest == nullptr || a.sourceRect == nullptr) return context->info.stretchMode;
      const int64_t dw = std::llabs(int64_t{a.dest->right} - a.dest->left);
      const int64_t dh = std::llabs(int64_t{a.dest->bottom} - a.dest->top);
      const int64_t sw = std::llabs(int64_t{a.sourceRect->right} - a.sourceRect->left);
      const int64_t sh = std::llabs(int64_t{a.sourceRect->bottom} - a.sourceRect->top);
      return dw < sw || dh < sh ? context->info.stretchMode : ULONG(COLORONCOLOR);
    }
    case BMF_8BPP: return COLORONCOLOR;
    case BMF_1BPP: return HALFTONE;
    default: return a.mode;
  }
}

BOOL StretchAndLift(RipContext* context, const StretchArgs& a) {
  if (!engine_stretch(a)) return FALSE;
  const RECTL src = source_rect(a);
  const RECTL dest = a.dest ? normalised(*a.dest) : RECTL{0, 0, src.right - src.left, src.bottom - src.top};
  const RECTL r = transfer_area(&dest, {}, a.clip, a.target->sizlBitmap);
  if (is_simple_clip(a.clip) && a.mask == nullptr) {
    LiftBlackPixels(a.target, nullptr, r);
    return TRUE;
  }
  SurfaceLock cover(band_mask(context->StampMask, a.target));
  if (!cover) return FALSE;
  std::memset(cover->pvBits, 0, cover->cjBits);
  BOOL marked;
  RECTL onto = dest;
  if (a.mask != nullptr) {
    // The mask point gives the mask pixel of the source rectangle's top-left corner, as the
    // engine reads the mask of a stretched transfer. A mask is stretched pixel for pixel: it is
    // never halftoned.
    const POINTL at = a.maskPoint ? *a.maskPoint : POINTL{0, 0};
    RECTL mask_rect{at.x, at.y, at.x + (src.right - src.left), at.y + (src.bottom - src.top)};
    RECTL mirrored = a.dest ? *a.dest : dest;
    marked = EngStretchBlt(cover.get(), a.mask, nullptr, a.clip, nullptr, nullptr, nullptr,
                           &mirrored, &mask_rect, nullptr, COLORONCOLOR);
  } else {
    marked = EngBitBlt(cover.get(), nullptr, nullptr, a.clip, nullptr, &onto, nullptr, nullptr,
                       nullptr, nullptr, 0xFFFF);
  }
  if (!marked) return FALSE;
  LiftBlackPixels(a.target, cover.get(), r);
  return TRUE;
}

// The staging copy covers the visible part of the destination only, laid out as the screened
// stretch lays out its work bitmap.
BOOL stage_at_destination(RipContext* context, const StretchArgs& a) {
  drop_stamp_mask(context);
  const RECTL v = visible_part(a);
  if (is_empty(v)) return engine_stretch(a);
  const LONG w = v.right - v.left, h = v.bottom - v.top;
  EngineBitmap staging = EngineBitmap::create(w, h, BMF_24BPP);
  if (!staging) return FALSE;
  SurfaceLock stage(staging.get());
  if (!stage) return FALSE;
  RECTL t = mirror_rect(*a.dest, v);
  if (!EngStretchBlt(stage.get(), a.source, nullptr, nullptr, a.xlate, a.adjustment,
                     a.halftoneOrigin, &t, a.sourceRect, a.maskPoint, a.mode))
    return FALSE;
  LiftBlackPixels(stage.get(), nullptr, RECTL{0, 0, w, h});
  RECTL onto = v;
  POINTL origin{0, 0};
  return EngBitBlt(a.target, stage.get(), nullptr, a.clip, nullptr, &onto, &origin, nullptr,
                   nullptr, nullptr, 0xCCCC);
}

BOOL stage_at_source(RipContext* context, const StretchArgs& a, const RECTL& src) {
  drop_stamp_mask(context);
  const LONG sw = src.right - src.left, sh = src.bottom - src.top;
  EngineBitmap staging = EngineBitmap::create(sw, sh, BMF_24BPP);
  if (!staging) return FALSE;
  SurfaceLock stage(staging.get());
  if (!stage) return FALSE;
  RECTL whole{0, 0, sw, sh};
  POINTL from{src.left, src.top};
  if (!EngBitBlt(stage.get(), a.source, nullptr, nullptr, a.xlate, &whole, &from, nullptr,
                 nullptr, nullptr, 0xCCCC))
    return FALSE;
  LiftBlackPixels(stage.get(), nullptr, whole);
  return EngStretchBlt(a.target, stage.get(), a.mask, a.clip, nullptr, a.adjustment,
                       a.halftoneOrigin, a.dest, &whole, a.maskPoint, a.mode);
}

BOOL ImageStretch(RipContext* context, const StretchArgs& a) {
  const RECTL src = source_rect(a);
  const SIZEL band = a.target->sizlBitmap;
  // Products of sizes, compared wide: 24 times a page-size area does not fit 32 bits.
  const int64_t area = int64_t{band.cx} * band.cy;
  const int64_t sw = int64_t{src.right} - src.left, sh = int64_t{src.bottom} - src.top;
  const int64_t s = 24 * sw * sh;
  const bool halftone = a.mode == HALFTONE;
  if (a.dest == nullptr || !has_long_size(*a.dest) || !has_long_size(src)) return StretchAndLift(context, a);
  const RECTL n = normalised(*a.dest);
  const int64_t d = 24 * (int64_t{n.right} - n.left) * (int64_t{n.bottom} - n.top);

  bool at_source;
  if (area <= s || halftone) {
    if (a.mask != nullptr || area <= d || halftone) return StretchAndLift(context, a);
    at_source = false;
  } else {
    at_source = a.mask != nullptr || d >= s;
  }
  if (at_source) {
    if (sw <= 0 || sh <= 0) return StretchAndLift(context, a);
    return stage_at_source(context, a, src);
  }
  if (n.right == n.left || n.bottom == n.top) return StretchAndLift(context, a);
  return stage_at_destination(context, a);
}

BOOL StretchTransfer(RipContext* context, const StretchArgs& a) {
  if (context->info.liftImageBlack != 0 && a.target->iBitmapFormat == BMF_24BPP &&
      is_multi_level(a.source)) {
    if (ImageStretch(context, a)) return TRUE;
    context->info.liftImageBlack = 0;
  }
  return engine_stretch(a);
}

}  // namespace

MORVANEAPI BOOL KoRipStretchBlt(RipContext* context, SURFOBJ* psoDest, SURFOBJ* psoSrc,
                                SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  if (!is_valid_context(context)) return FALSE;
  context->status |= StatusMarked;
  if (is_multi_level(psoSrc)) context->status |= StatusMultiLevel;
  if (psoDest == nullptr) return FALSE;

  StretchArgs a{psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode};
  const ULONG format = psoDest->iBitmapFormat;
  const bool reduces = psoSrc != nullptr && (format == BMF_1BPP || format == BMF_8BPP);
  if (reduces && context->info.engineHalftone != 0) a.adjustment = &context->info.colourAdjustment;
  if (reduces && context->info.engineHalftone == 0) {
    EngineBitmap grey_bitmap(ReduceSource(context, psoSrc, BMF_8BPP, pxlo, nullptr, nullptr));
    SurfaceLock grey(grey_bitmap.get());
    if (grey && format == BMF_8BPP) {
      a.source = grey.get();
      a.xlate = nullptr;
      a.adjustment = nullptr;
      a.mode = chosen_mode(context, a);
      return StretchTransfer(context, a);
    }
    // A masked stretch is left to the engine here: the screened copy covers every visible
    // pixel of the destination and would paint where the mask keeps the band.
    if (grey && prclDest != nullptr && psoMask == nullptr && has_long_size(*prclDest) &&
        prclDest->left != prclDest->right &&
        prclDest->top != prclDest->bottom && screened_stretch(context, a, grey.get()))
      return TRUE;
  }
  a.mode = chosen_mode(context, a);
  return StretchTransfer(context, a);
}
