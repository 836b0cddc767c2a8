// The path under construction in a device context, and the engine path made from it.
#pragma once

#include <vector>

#include <win/winddi.h>

#include "platform/engine/path.h"
#include "platform/gdi/draw_target.h"

namespace gdi {

inline bool path_open(const DcState& s) { return s.path.phase == PathState::Phase::Open; }

// Starts a new figure at a device point and ends the one before it.
void path_start_figure(PathState& p, POINTFIX start);

// Fills figures (every one taken as closed) with a colour on the target, clipped to `area`,
// by the engine's filler. The mix is the engine's.
BOOL fill_figures(const Target& t, const std::vector<PathFigure>& figures, const RECTL& area, COLORREF colour,
                  MIX mix, bool winding);

}  // namespace gdi
