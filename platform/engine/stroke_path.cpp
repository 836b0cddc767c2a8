// EngStrokePath and EngStrokeAndFillPath. A line without LA_GEOMETRIC, or a geometric one whose
// width is not positive, is cosmetic: one pixel wide by the cosmetic rule, styled in pixels.
// A geometric line is stroked into an outline and filled by the winding rule. Either way the
// coverage is painted through the bit-block transfer, once per pixel.
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/engine/path_engine.h"
#include "platform/engine/path_paint.h"
#include "platform/engine/stroke.h"
#include "platform/engine/transfer.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

bool is_geometric(const LINEATTRS& la) {
  return (la.fl & LA_GEOMETRIC) && std::isfinite(la.elWidth.e) && la.elWidth.e > 0;
}

RECTL grown(RECTL r, LONG by) {
  auto add = [](LONG v, LONG d) { return LONG(std::clamp<int64_t>(int64_t(v) + d, INT32_MIN, INT32_MAX)); };
  return RECTL{add(r.left, -by), add(r.top, -by), add(r.right, by), add(r.bottom, by)};
}

BOOL stroke_path(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* origin,
                 LINEATTRS* la, MIX mix) {
  SurfaceView view;
  const PathImpl* path = find_path(ppo);
  if (!view_surface(pso, view) || !path || !la) return FALSE;
  if (mix_uses_brush(pbo, mix) && !pbo) return FALSE;
  RECTL area = drawable_area(view, pco);
  if (is_empty(area)) return TRUE;
  try {
    std::vector<Polyline> figures = flattened(*path);
    if (is_geometric(*la)) {
      std::vector<Polyline> outline;
      if (!wide_outline(figures, *la, pxo, area, outline)) return FALSE;
      return fill_figures(pso, outline, pco, pbo, origin, mix, FillRule::Winding);
    }
    // A line's pixels lie within half a pixel of its points.
    area = intersect(area, grown(pixel_bounds(figures), 1));
    CoverageMask mask;
    if (is_empty(area)) return TRUE;
    if (!mask.init(area)) return FALSE;
    cosmetic_coverage(mask, figures, line_style(*la, false, 1));
    return paint_coverage(pso, mask, pco, pbo, origin, mix);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

}  // namespace

}  // namespace engine

using namespace engine;

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngStrokePath"))
    ok = stroke_path(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  if (platform::testing::call_log_active()) log_path_call("EngStrokePath", pco, pbo, pptlBrushOrg, mix, ok);
  return ok;
}

// The fill first, then the line over it, both with the one mix. The call fails when either part
// does; a part that cannot draw leaves the other drawn.
BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngStrokeAndFillPath")) {
    BOOL filled = fill_path(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions);
    BOOL stroked = stroke_path(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
    ok = filled && stroked;
  }
  if (platform::testing::call_log_active())
    log_path_call("EngStrokeAndFillPath", pco, pboFill, pptlBrushOrg, mixFill, ok);
  return ok;
}
