// The colour-patch chart's geometry, colours and label font.
#pragma once

#include <win/wingdi.h>

namespace zorbel {

// Margins, patch side, gaps, label offset and height, and the chart's top-left corner for a
// page of W x H pixels.
struct ChartGeometry {
  LONG mx, my, s, gx, gy, d, e, left, top;
  // The patch square and its label box in row i, column j.
  RECT patch(int i, int j) const;
  RECT label(int i, int j) const;
};

ChartGeometry chart_geometry(LONG W, LONG H);

// The colour of patch `index` (0x00BBGGRR): red 255, green 8 x (index mod 13), blue
// 8 x (index div 13), each cut to 8 bits.
COLORREF chart_colour(LONG index);

}  // namespace zorbel

// A font in which "999" fits the label box: Arial of a 200-pixel cell when it fits, otherwise
// ever smaller em heights, a point at a time; when none fits, the smallest tried. The
// context's font selection is as before; the font is the caller's to delete.
HFONT FitLabelFont(HDC dc, const RECT* box);
