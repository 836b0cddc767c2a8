// The engine's transform object behind the public XFORMOBJ: a 2 x 2 matrix and a translation,
// applied as x' = x * eM11 + y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy. Fonts carry one
// from their notional (design-unit) space to device space; the path calls take one for the
// widths of geometric lines.
#pragma once

#include <win/winddi.h>

namespace engine {

struct XformImpl {
  XFORMOBJ xo{};
  XFORML m{1, 0, 0, 1, 0, 0};
};

XformImpl* create_xform(const XFORML& m);
void delete_xform(XFORMOBJ* xo);
const XformImpl* find_xform(const XFORMOBJ* xo);

// GX_IDENTITY, GX_OFFSET, GX_SCALE (no rotation or shear) or GX_GENERAL.
ULONG classify(const XFORML& m);

}  // namespace engine
