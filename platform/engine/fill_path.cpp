// EngFillPath: the path's figures, Béziers flattened, filled by the scanline filler into
// coverage for the visible part of the target, then painted through the bit-block transfer.
#include "platform/engine/path_engine.h"

#include <new>

#include "platform/engine/path_paint.h"
#include "platform/engine/transfer.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace engine {

// Chords within a twentieth of a pixel of the curve; rounding their ends to 28.4 adds at most
// 1/32 pixel in each axis (about 0.045 pixel), so the filled edge stays within a tenth.
constexpr double kFlatness = 16.0 / 20;

std::vector<Polyline> flattened(const PathImpl& path) { return flatten_path(path, kFlatness); }

BOOL fill_figures(SURFOBJ* pso, const std::vector<Polyline>& figures, CLIPOBJ* pco, BRUSHOBJ* pbo,
                  POINTL* origin, MIX mix, FillRule rule) {
  SurfaceView view;
  if (!view_surface(pso, view)) return FALSE;
  if (mix_uses_brush(pbo, mix) && !pbo) return FALSE;
  RECTL area = intersect(drawable_area(view, pco), pixel_bounds(figures));
  if (is_empty(area)) return TRUE;
  EdgeList edges;
  CoverageMask mask;
  try {
    edges.add_polylines(figures);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  if (edges.empty()) return TRUE;
  if (!mask.init(area) || !edges.fill(mask, rule)) return FALSE;
  return paint_coverage(pso, mask, pco, pbo, origin, mix);
}

BOOL fill_path(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* origin, MIX mix,
               FLONG options) {
  const PathImpl* path = find_path(ppo);
  if (!path) return FALSE;
  std::vector<Polyline> figures;
  try {
    figures = flattened(*path);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  FillRule rule = (options & FP_WINDINGMODE) ? FillRule::Winding : FillRule::Alternate;
  return fill_figures(pso, figures, pco, pbo, origin, mix, rule);
}

void log_path_call(const char* fn, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* origin, MIX mix, BOOL result) {
  platform::testing::EngineCall c = engine_call(fn, nullptr, nullptr, pco, nullptr, pbo, mix, result);
  if (origin) c.brush_origin = *origin;
  platform::testing::record_call(c);
}

}  // namespace engine

using namespace engine;

// Any option other than FP_WINDINGMODE fills by the alternate (even-odd) rule.
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                 MIX mix, FLONG flOptions) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngFillPath")) ok = fill_path(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  if (platform::testing::call_log_active()) log_path_call("EngFillPath", pco, pbo, pptlBrushOrg, mix, ok);
  return ok;
}
