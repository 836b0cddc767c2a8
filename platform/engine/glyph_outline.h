// A glyph's outline as path figures, for text added to a path: the same face, size, hinting and
// rotation as the glyph's bitmap, placed so that filling it by the engine's pixel-centre rule
// lights the pixels the bitmap sets (up to the rasterisers' differences at the edges).
#pragma once

#include <vector>

#include <win/winddi.h>

#include "platform/engine/font_object.h"
#include "platform/engine/path.h"

namespace engine {

// Appends the contours of glyph hg, its origin (on the baseline) at the device pixel `origin`,
// in 28.4 device coordinates, as closed figures. Quadratic pieces become cubics. False when the glyph cannot be
// loaded as an outline (or the font is a device font); out is then unchanged. Takes the font's
// mutex. May throw std::bad_alloc.
bool glyph_outline(FontImpl& font, HGLYPH hg, POINTL origin, std::vector<Figure>& out);

// The glyph's hinted advance along the baseline (26.6 pixels), the same as font_glyph gives, but
// without rendering its bitmap: for measuring, and for text that goes into a path. -1 when the
// glyph cannot be loaded. Takes the font's mutex.
int64_t glyph_advance(FontImpl& font, HGLYPH hg);

}  // namespace engine
