// Internals shared by the engine's transfer operations: clipping a target rectangle into the
// visible pieces, and the switch that lets tests run the general path alone.
#pragma once

#include <cstdint>
#include <vector>

#include <win/winddi.h>

#include "platform/engine/objects.h"
#include "platform/engine/surface.h"
#include "platform/testing/call_log.h"

namespace engine {

// Source pixel values to target pixel values: through one of the engine's translation objects,
// a foreign object's table, or unchanged (cut to the target's bits).
struct Translator {
  enum Mode { Identity, Table, Object } mode = Identity;
  const ULONG* table = nullptr;
  ULONG entries = 0;
  const XlateImpl* impl = nullptr;
  uint32_t target_mask = 0xFFFFFFFF;

  static Translator make(const XLATEOBJ* xo, int target_bpp);
  uint32_t value(uint32_t v) const {
    switch (mode) {
      case Table: return (v < entries ? table[v] : 0) & target_mask;
      case Object: return impl->translate(v) & target_mask;
      default: return v & target_mask;
    }
  }
  uint32_t operator()(uint32_t v) const { return value(v); }
};

// The bit-block transfer itself, without the fault check and call log of EngBitBlt, for the
// engine's own operations that end in one.
BOOL bit_blt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
             RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
             ROP4 rop4);

// Whether two surfaces share memory, and a private copy of an area of one (the area then starts
// at (0, 0) of the copy), so that a transfer may read a source that it also writes.
bool views_overlap(const SurfaceView& a, const SurfaceView& b);
SurfaceView copy_area(const SurfaceView& v, LONG x, LONG y, LONG w, LONG h);

// A call-log entry with the arguments every transfer shares; callers add their own.
platform::testing::EngineCall engine_call(const char* fn, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco,
                                          XLATEOBJ* pxlo, BRUSHOBJ* pbo, ULONG rop4, BOOL result);

// The union of rectangles, or an empty rectangle.
RECTL bounds_of(const std::vector<RECTL>& pieces);

// The pieces of `target` (already inside the surface) that the clip object lets through. A
// DC_COMPLEX clip the engine did not make is honoured through its bounds only.
std::vector<RECTL> visible_rectangles(const RECTL& target, const SurfaceView& surface,
                                      const CLIPOBJ* clip);

RECTL intersect(const RECTL& a, const RECTL& b);
inline bool is_empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// Fast paths are tried before the general row pipeline; tests switch them off to check the
// general path on its own.
void set_fast_paths_enabled(bool enabled);
bool fast_paths_enabled();

}  // namespace engine
