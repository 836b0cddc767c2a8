// The strokers: cosmetic one-pixel lines straight into coverage, geometric wide lines as an
// outline that the filler fills by the winding rule.
#pragma once

#include <vector>

#include <win/winddi.h>

#include "platform/engine/fill_spans.h"
#include "platform/engine/line_style.h"
#include "platform/engine/path.h"

namespace engine {

// Marks the pixels of the figures' cosmetic lines in the mask (only those inside its area).
void cosmetic_coverage(CoverageMask& mask, const std::vector<Polyline>& figures, const LineStyle& style);

// The outline of the figures stroked as a geometric line: width, joins, caps and miter limit
// from the line attributes, the width and dashes in world units taken through the transform's
// matrix (null: device units). Only the part that can reach `area` is stroked. False when the
// stroke cannot be made (memory, a width or transform beyond any page).
bool wide_outline(const std::vector<Polyline>& figures, const LINEATTRS& la, XFORMOBJ* xform,
                  const RECTL& area, std::vector<Polyline>& outline);

}  // namespace engine
