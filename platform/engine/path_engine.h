// The path operations' shared steps, for the fill and stroke entry points.
#pragma once

#include <vector>

#include <win/winddi.h>

#include "platform/engine/fill_spans.h"
#include "platform/engine/path.h"

namespace engine {

// The path's figures with every Bézier flattened to within a tenth of a pixel.
std::vector<Polyline> flattened(const PathImpl& path);

// Fills figures (all taken as closed) by the rule and paints them with the brush and mix.
BOOL fill_figures(SURFOBJ* pso, const std::vector<Polyline>& figures, CLIPOBJ* pco, BRUSHOBJ* pbo,
                  POINTL* origin, MIX mix, FillRule rule);

BOOL fill_path(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* origin, MIX mix,
               FLONG options);

// A call-log entry for a path call; the mix goes where transfers keep their ROP4.
void log_path_call(const char* fn, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* origin, MIX mix, BOOL result);

}  // namespace engine
