// Internals shared by the engine's transfer operations: clipping a target rectangle into the
// visible pieces, and the switch that lets tests run the general path alone.
#pragma once

#include <vector>

#include <win/winddi.h>

#include "platform/engine/surface.h"

namespace engine {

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
