// EngStretchBlt and EngStretchBltROP.
//
// The target rectangle may be inverted, which mirrors the picture; the source rectangle must be
// well-ordered and inside the source. Which source pixels feed a target pixel is fixed by the
// axis rules (scaling.h): COLORONCOLOR takes the pixel under the target pixel's centre,
// HALFTONE averages the covered source area when reducing and interpolates between source
// centres when enlarging, BLACKONWHITE and WHITEONBLACK AND or OR the pixels a reduction drops.
// A mask covers the source rectangle (its pixel at the mask point matches the source
// rectangle's top-left) and is scaled with the source by the nearest rule; where its bit is 0
// the target keeps its pixel. The colour adjustment is accepted and not used: the callers
// adjust colours themselves. HALFTONE needs levels to average (scaling.h); 4 and 16-bit targets
// without a translation object are stretched by the nearest rule. HALFTONE onto a 1-bit target
// screens the smoothed grey with the engine's ordered screen (halftone.h), its entry (0, 0) on
// the halftone origin (the target's (0, 0) without one); other targets keep the smooth levels.
#include <algorithm>
#include <vector>

#include "platform/engine/formats.h"
#include "platform/engine/objects.h"
#include "platform/engine/rop.h"
#include "platform/engine/stretch.h"
#include "platform/engine/transfer.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

bool valid_mode(ULONG mode) { return mode >= BLACKONWHITE && mode <= HALFTONE; }

// The mask's area: the source rectangle's size from the mask point, inside the mask surface.
bool mask_area(const SurfaceView& mask, POINTL at, const RECTL& src, RECTL& area) {
  int64_t r = int64_t(at.x) + (int64_t(src.right) - src.left);
  int64_t b = int64_t(at.y) + (int64_t(src.bottom) - src.top);
  if (mask.bpp != 1 || at.x < 0 || at.y < 0 || r > mask.width || b > mask.height) return false;
  area = {at.x, at.y, LONG(r), LONG(b)};
  return true;
}

// Whether a stretch in `mode` onto a target of `bpp` bits is screened, and in which phase.
void choose_screen(StretchJob& job, const POINTL* origin) {
  job.screened = job.mode == HALFTONE && job.trg.bpp == 1;
  job.screen = ScreenPhase(origin ? *origin : POINTL{0, 0});
}

BOOL stretch_blt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                 POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  StretchJob job;
  StretchGeometry g;
  SurfaceView mask;
  if (!valid_mode(iMode) || !prclDest || !prclSrc || !view_surface(psoDest, job.trg) ||
      !view_surface(psoSrc, job.src) ||
      !stretch_geometry(job.trg, job.src, pco, *prclDest, *prclSrc, true, g))
    return FALSE;
  if (psoMask) {
    RECTL area;
    job.mask_at = pptlMask ? *pptlMask : POINTL{0, 0};
    if (!view_surface(psoMask, mask) || !mask_area(mask, job.mask_at, g.src, area)) return FALSE;
    job.mask = &mask;
  }
  job.map = PixelMap::make(pxlo, job.trg.bpp);
  job.mode = iMode;
  choose_screen(job, pptlHTOrg);
  if (g.pieces.empty()) return TRUE;
  detach_from_target(job.trg, job.src, g.src);
  if (job.mask) {
    RECTL area{job.mask_at.x, job.mask_at.y, job.mask_at.x + (g.src.right - g.src.left),
               job.mask_at.y + (g.src.bottom - g.src.top)};
    detach_from_target(job.trg, mask, area);
    job.mask_at = {area.left, area.top};
  }
  run_stretch(job, g);
  return TRUE;
}

// A surface in the engine's own memory, for intermediate pictures that never reach the caller.
struct ScratchSurface {
  std::vector<uint8_t> bits;
  SURFOBJ so{};
  SurfaceView view;

  bool make(LONG w, LONG h, ULONG format) {
    int64_t stride = aligned_stride(w, format_bpp(format));
    if (stride < 0) return false;
    bits.assign(size_t(stride * h), 0);
    so.sizlBitmap = {w, h};
    so.iBitmapFormat = format;
    so.cjBits = ULONG(bits.size());
    so.pvBits = so.pvScan0 = bits.data();
    so.lDelta = LONG(stride);
    so.fjBitmap = BMF_TOPDOWN;
    return view_surface(&so, view);
  }
};

// Stretches `source` (area `rect`) into a scratch surface that stands for the visible bounds of
// the target: the geometry and the halftone origin moved so that the bounds start at (0, 0).
bool stretch_to_scratch(const SurfaceView& source, const RECTL& rect, const PixelMap& map, ULONG mode,
                        const POINTL* origin, const StretchGeometry& g, ULONG format, ScratchSurface& out) {
  LONG bw = g.bounds.right - g.bounds.left, bh = g.bounds.bottom - g.bounds.top;
  if (!out.make(bw, bh, format)) return false;
  StretchGeometry moved = g;
  moved.norm = {LONG(int64_t(g.norm.left) - g.bounds.left), LONG(int64_t(g.norm.top) - g.bounds.top),
                LONG(int64_t(g.norm.right) - g.bounds.left), LONG(int64_t(g.norm.bottom) - g.bounds.top)};
  moved.src = rect;
  moved.bounds = {0, 0, bw, bh};
  moved.pieces = {moved.bounds};
  StretchJob job;
  job.trg = out.view;
  job.src = source;
  job.map = map;
  job.mode = mode;
  POINTL at = origin ? *origin : POINTL{0, 0};
  POINTL moved_origin{LONG(int64_t(at.x) - g.bounds.left), LONG(int64_t(at.y) - g.bounds.top)};
  choose_screen(job, &moved_origin);
  run_stretch(job, moved);
  return true;
}

// The stretched source (and mask) are made at the size of the visible area and then combined
// with the brush and the target by the bit-block transfer. The halftone origin serves as the
// brush origin. Without a source the mask's area alone carries the source rectangle's size.
BOOL stretch_blt_rop(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                     XLATEOBJ* pxlo, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                     POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  ROP4 r4 = rop4 & 0xFFFF;
  if (r4 == 0xCCCC)
    return stretch_blt(psoDest, psoSrc, nullptr, pco, pxlo, pptlHTOrg, prclDest, prclSrc, nullptr, iMode);
  if (r4 == 0xAACC && psoMask)
    return stretch_blt(psoDest, psoSrc, psoMask, pco, pxlo, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
  Rop4 rop(r4);
  SurfaceView trg, src, mask;
  if (!valid_mode(iMode) || !prclDest || !view_surface(psoDest, trg)) return FALSE;
  bool use_src = rop.uses_source(), use_mask = rop.uses_mask() && psoMask;
  // What the bit-block transfer would refuse is refused here too, even when nothing is visible.
  const BrushImpl* brush = find_brush(pbo);
  if ((rop.uses_pattern() && !pbo) || (rop.uses_mask() && !psoMask && (!brush || !brush->mask))) return FALSE;
  if (!use_src && !use_mask) {
    const RECTL& d = *prclDest;
    RECTL n{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right),
            std::max(d.top, d.bottom)};
    return bit_blt(psoDest, nullptr, nullptr, pco, nullptr, &n, nullptr, nullptr, pbo, pptlHTOrg, r4);
  }
  StretchGeometry g;
  RECTL area{};
  POINTL at = pptlMask ? *pptlMask : POINTL{0, 0};
  if (!prclSrc) return FALSE;
  if (use_src && (!view_surface(psoSrc, src) ||
                  !stretch_geometry(trg, src, pco, *prclDest, *prclSrc, true, g)))
    return FALSE;
  if (use_mask) {
    const RECTL& s = *prclSrc;
    if (s.left >= s.right || s.top >= s.bottom || !view_surface(psoMask, mask) ||
        !mask_area(mask, at, s, area))
      return FALSE;
    if (!use_src && !stretch_geometry(trg, mask, pco, *prclDest, area, true, g)) return FALSE;
  }
  if (g.pieces.empty()) return TRUE;
  ScratchSurface stretched, stretched_mask;
  if (use_src &&
      !stretch_to_scratch(src, g.src, PixelMap::make(pxlo, trg.bpp), iMode, pptlHTOrg, g, trg.format, stretched))
    return FALSE;
  if (use_mask &&
      !stretch_to_scratch(mask, area, PixelMap::make(nullptr, 1), COLORONCOLOR, nullptr, g, BMF_1BPP, stretched_mask))
    return FALSE;
  POINTL zero{0, 0};
  RECTL b = g.bounds;
  return bit_blt(psoDest, use_src ? &stretched.so : nullptr, use_mask ? &stretched_mask.so : nullptr,
                   pco, nullptr, &b, &zero, &zero, pbo, pptlHTOrg, r4);
}

}  // namespace

}  // namespace engine

using namespace engine;

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* /*pca*/, POINTL* pptlHTOrg,
                   RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngStretchBlt"))
    ok = stretch_blt(psoDest, psoSrc, psoMask, pco, pxlo, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
  if (platform::testing::call_log_active())
    log_scaled_call("EngStretchBlt", psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, iMode, nullptr,
                psoMask ? 0xAACC : 0xCCCC, ok);
  return ok;
}

BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                      XLATEOBJ* pxlo, COLORADJUSTMENT* /*pca*/, POINTL* pptlHTOrg,
                      RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                      BRUSHOBJ* pbo, DWORD rop4) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngStretchBltROP"))
    ok = stretch_blt_rop(psoDest, psoSrc, psoMask, pco, pxlo, pptlHTOrg, prclDest, prclSrc,
                         pptlMask, iMode, pbo, rop4);
  if (platform::testing::call_log_active())
    log_scaled_call("EngStretchBltROP", psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, iMode, pbo, rop4, ok);
  return ok;
}
