// What a device context carries besides its bitmap and brush: pens, fonts, clip regions, the
// drawing attributes and the path under construction, and the graphics objects behind them.
#pragma once

#include <win/windef.h>
#include <win/winddi.h>
#include <win/wingdi.h>

#include <unordered_map>
#include <vector>

#include "platform/engine/path.h"

namespace engine {
struct FontImpl;
}

namespace gdi {

struct Pen {
  UINT style = PS_SOLID;  // PS_SOLID, PS_DASH ... PS_NULL, PS_INSIDEFRAME
  LONG width = 0;         // pixels; 1 or less is a cosmetic one-pixel line
  COLORREF colour = 0;
};

// A logical font and, once it is first drawn or measured, the engine's font realised from it.
struct Font {
  Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();
  LOGFONTW log{};
  engine::FontImpl* realised = nullptr;
  bool failed = false;  // realisation was tried and failed; not tried again
  // Of the realised font, whole pixels: the cell above and below the baseline, the em.
  LONG ascent = 0, descent = 0, em = 0;
  std::unordered_map<HGLYPH, int64_t> advances;  // hinted, 26.6 pixels
};

// Rectangle regions only. An empty rectangle is the null region.
struct Region {
  RECT box{};
};

// A figure of the path under construction, in device space, 28.4 fixed point: the engine's
// figure, from which it makes the path.
using PathSegment = engine::FigureSegment;
using PathFigure = engine::Figure;

struct PathState {
  enum class Phase { None, Open, Closed } phase = Phase::None;
  std::vector<PathFigure> figures;
  bool figure_open = false;  // the last figure takes further segments
};

// The drawing attributes, all saved and restored by SaveDC and RestoreDC.
struct Attributes {
  int graphics_mode = GM_COMPATIBLE;
  int map_mode = MM_TEXT;
  POINT window_org{0, 0};
  POINT viewport_org{0, 0};
  UINT text_align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
  int bk_mode = OPAQUE;
  COLORREF bk_colour = 0x00FFFFFF;
  COLORREF text_colour = 0;
  int rop2 = R2_COPYPEN;
  int poly_fill_mode = ALTERNATE;
  POINT position{0, 0};  // the current position, logical units
  bool clipped = false;  // false: the whole bitmap may be drawn
  RECT clip{};           // device pixels, when clipped
};

// Makes the region (null: none) the clip region of the attributes; returns the region's
// complexity (SIMPLEREGION, or NULLREGION for an empty one).
int select_clip(Attributes& a, const Region* region);

}  // namespace gdi
