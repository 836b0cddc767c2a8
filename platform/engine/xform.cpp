#include "platform/engine/xform.h"

#include <cmath>
#include <limits>
#include <new>

#include "platform/engine/registry.h"

namespace engine {

namespace {

Registry<XFORMOBJ, XformImpl>& registry() {
  static Registry<XFORMOBJ, XformImpl> r;
  return r;
}

// Rounds half away from zero and saturates to the 32-bit range; NaN becomes 0.
LONG round_to_long(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  if (r >= double(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
  if (r <= double(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
  return LONG(r);
}

}  // namespace

XformImpl* create_xform(const XFORML& m) {
  auto* x = new (std::nothrow) XformImpl;
  if (!x) return nullptr;
  x->m = m;
  x->xo.ulReserved = classify(m);
  return registry().add(&x->xo, x);
}

void delete_xform(XFORMOBJ* xo) { registry().remove(xo); }

const XformImpl* find_xform(const XFORMOBJ* xo) {
  return registry().find(xo);
}

ULONG classify(const XFORML& m) {
  if (m.eM12 != 0 || m.eM21 != 0) return GX_GENERAL;
  if (m.eM11 != 1 || m.eM22 != 1) return GX_SCALE;
  if (m.eDx != 0 || m.eDy != 0) return GX_OFFSET;
  return GX_IDENTITY;
}

}  // namespace engine

using namespace engine;

ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
  const XformImpl* x = find_xform(pxo);
  if (!x) return DDI_ERROR;
  if (pxform) *pxform = x->m;
  return classify(x->m);
}

// XF_LTOL and XF_INV_LTOL: POINTL to POINTL, forward and inverse. XF_LTOFX: POINTL to POINTFIX
// (28.4 fixed point) forward. XF_INV_FXTOL: POINTFIX to POINTL inverse. Results are rounded to
// the nearest unit, halves away from zero. A transform without an inverse fails the inverse
// modes; input and output may be the same array.
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  const XformImpl* x = find_xform(pxo);
  if (!x || (cPoints && (!pvIn || !pvOut))) return FALSE;
  const XFORML& m = x->m;
  double a = m.eM11, b = m.eM12, c = m.eM21, d = m.eM22, dx = m.eDx, dy = m.eDy;
  bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
  double in_scale = iMode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
  double out_scale = iMode == XF_LTOFX ? 16.0 : 1.0;
  if (iMode > XF_INV_FXTOL) return FALSE;
  if (inverse) {
    double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return FALSE;
    // Inverse of [a b; c d] applied to (p - translation): row vector convention.
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    double idx = -(dx * ia + dy * ic), idy = -(dx * ib + dy * id);
    a = ia, b = ib, c = ic, d = id, dx = idx, dy = idy;
  }
  // POINTL and POINTFIX are both pairs of LONG.
  const LONG* in = static_cast<const LONG*>(pvIn);
  LONG* out = static_cast<LONG*>(pvOut);
  for (ULONG i = 0; i < cPoints; ++i) {
    double px = in[2 * i] * in_scale, py = in[2 * i + 1] * in_scale;
    double qx = px * a + py * c + dx, qy = px * b + py * d + dy;
    out[2 * i] = round_to_long(qx * out_scale);
    out[2 * i + 1] = round_to_long(qy * out_scale);
  }
  return TRUE;
}
