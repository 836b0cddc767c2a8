// Lifting pure black image pixels on 24-bit bands: (0, 0, 0) becomes (1, 1, 1), so that the
// printer tells image black from the black of text and lines.
#pragma once

#include <win/winddi.h>

// Sources of 8 bits per pixel or more, and 8-bit run-length sources.
bool is_multi_level(const SURFOBJ* source);

// Rewrites every pure black pixel of `target` inside `r` whose bit in the 1-bit `mask` is set
// (every pixel when the mask is null). Only 24-bit targets are touched; `r` is clamped to the
// target and the mask. Returns false, changing nothing, for a target of another format.
bool LiftBlackPixels(SURFOBJ* target, SURFOBJ* mask, const RECTL& r);
