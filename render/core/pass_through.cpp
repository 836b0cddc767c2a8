// Drawing calls handed to the engine unchanged once the context is valid: no colour reduction,
// no status change.
#include "rip_context.h"

// Each entry point takes the render context ahead of the engine's arguments, checks it, then
// forwards every remaining argument in the same order and returns the engine's result as its own.
MORVANEAPI BOOL KoRipStretchBltROP(RipContext* context, SURFOBJ* psoDest, SURFOBJ* psoSrc,
                                   SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo,
                                   DWORD rop4) {
  // A null context, or one whose record size is not sizeof(RipInfo), returns FALSE before the
  // engine sees the call, so the destination is left unchanged.
  if (!is_valid_context(context)) return FALSE;
  return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                          pptlMask, iMode, pbo, rop4);
}

MORVANEAPI BOOL KoRipAlphaBlend(RipContext* context, SURFOBJ* psoDest, SURFOBJ* psoSrc,
                                CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                                BLENDOBJ* pBlendObj) {
  // The blend parameters reach the engine exactly as given; the context supplies nothing to the
  // blend.
  if (!is_valid_context(context)) return FALSE;
  return EngAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
}

// The parallelogram points, mask and brush origin go through untouched; mapping them is left to
// the engine.
MORVANEAPI BOOL KoRipPlgBlt(RipContext* context, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk,
                            CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                            POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                            ULONG iMode) {
  if (!is_valid_context(context)) return FALSE;
  return EngPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
}

MORVANEAPI BOOL KoRipTransparentBlt(RipContext* context, SURFOBJ* psoDst, SURFOBJ* psoSrc,
                                    CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                                    ULONG iTransColor, ULONG ulReserved) {
  // iTransColor is handed over as the caller gave it, with no translation by the context.
  if (!is_valid_context(context)) return FALSE;
  return EngTransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
}

MORVANEAPI BOOL KoRipGradientFill(RipContext* context, SURFOBJ* psoDest, CLIPOBJ* pco,
                                  XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh,
                                  ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                                  ULONG ulMode) {
  // The vertex and mesh arrays pass by pointer with their counts; their contents are not checked
  // here.
  if (!is_valid_context(context)) return FALSE;
  return EngGradientFill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents,
                         pptlDitherOrg, ulMode);
}
