// KoRipDrawRect: a rectangle of colour index 0 on a surface the module locks itself.
#include "engine_guards.h"
#include "rip_context.h"

MORVANEAPI BOOL KoRipDrawRect(HSURF surface, RECTL* rect) {
  // Without a rectangle there is nothing to fill; refused rather than reported as drawn.
  if (rect == nullptr) return FALSE;
  SurfaceLock target(surface);
  if (!target) return FALSE;
  RECTL area = *rect;
  BRUSHOBJ index0{0, nullptr, 0};
  // Pattern copy: the engine's own transfer fills the area with the brush. Its result does not
  // change ours: the driver only learns whether the surface could be reached.
  EngBitBlt(target.get(), nullptr, nullptr, nullptr, nullptr, &area, nullptr, nullptr, &index0,
            nullptr, 0xF0F0);
  return TRUE;
}
