// Clip objects made from paths and from other clips, as the operating system makes them for a
// clipping path: the region is a list of disjoint rectangles in bands of rows, and rows whose
// spans are identical are one rectangle, so a rectangular region is one rectangle.
#pragma once

#include <vector>

#include <win/winddi.h>

#include "platform/engine/objects.h"

namespace engine {

// A clip of already disjoint rectangles, taken as they are: none gives a clip that lets
// nothing through (DC_RECT with empty bounds), one a DC_RECT clip, more a DC_COMPLEX one.
ClipImpl* create_region_clip(std::vector<RECTL> rects);

// The pixels whose centres the path covers by the fill rule (the pixel rule of EngFillPath),
// within `within`. Null for a path the engine did not make or when memory runs out.
ClipImpl* create_path_clip(PATHOBJ* path, bool even_odd, const RECTL& within);

// The pixels both clips let through. A DC_COMPLEX clip the engine did not make counts by its
// bounds, as the transfers take it. Null for a missing clip or when memory runs out.
ClipImpl* intersect_clips(const CLIPOBJ* a, const CLIPOBJ* b);

// Disjoint rectangles (any order) in canonical form: bands of rows from top to bottom, spans
// left to right within a band, touching spans joined, and touching bands of identical spans
// joined into one.
std::vector<RECTL> canonical_rectangles(const std::vector<RECTL>& rects);

}  // namespace engine
