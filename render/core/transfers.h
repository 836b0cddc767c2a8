// The stages of the module's bit-block transfers, shared by the copy, the pattern and the
// stretched transfers.
#pragma once

#include <win/winddi.h>

#include "engine_guards.h"
#include "rip_context.h"

// The eleven arguments of the engine's bit-block transfer.
struct BltArgs {
  SURFOBJ* target;
  SURFOBJ* source;
  SURFOBJ* mask;
  CLIPOBJ* clip;
  XLATEOBJ* xlate;
  RECTL* rect;
  POINTL* sourcePoint;
  POINTL* maskPoint;
  BRUSHOBJ* brush;
  POINTL* brushOrigin;
  ROP4 rop4;
};

inline BOOL engine_blt(const BltArgs& a) {
  return EngBitBlt(a.target, a.source, a.mask, a.clip, a.xlate, a.rect, a.sourcePoint,
                   a.maskPoint, a.brush, a.brushOrigin, a.rop4);
}

// Deletes the context's StampMask, for paths that need memory more than the cached mask.
inline void drop_stamp_mask(RipContext* context) {
  if (context->StampMask != nullptr) EngDeleteSurface(as_surface(context->StampMask));
  context->StampMask = nullptr;
}

// What a lifting stage achieved. A stage that drew but could not lift must not be drawn again
// (the ROP may not be idempotent); it only switches lifting off.
enum class LiftOutcome { Failed, DrawnUnlifted, Lifted };

// How far a transfer drawn in passes got. A transfer that failed after part of it reached the
// band must not be drawn again, for the same reason: it is reported as a failure as it stands.
enum class Drawn { Nothing, Partly, Done };

// The transfer with its source pass lifted where the source is a multi-level image on a 24-bit
// band and liftImageBlack is set; otherwise the engine's transfer.
Drawn SourceSplitBlt(RipContext* context, const BltArgs& a);
// A plain copy of a small area through a 24-bit staging copy that is lifted before it reaches
// the band; every other transfer through BlitAndLift.
LiftOutcome ImageBlt(RipContext* context, const BltArgs& a);
// The engine's transfer, then lifting of the pixels the source was copied to.
LiftOutcome BlitAndLift(RipContext* context, const BltArgs& a);

// The pattern-only part of a transfer with a pattern brush the module draws itself (kind 13);
// defined with the pattern tiles. Nothing when no pixel of the band was changed, so that the
// engine can draw the pass instead.
Drawn PatternBrushBlt(RipContext* context, SURFOBJ* target, SURFOBJ* mask, CLIPOBJ* clip,
                     RECTL* rect, POINTL* maskPoint, BRUSHOBJ* brush, ROP4 rop4,
                     const RealisedBrush* realised);
