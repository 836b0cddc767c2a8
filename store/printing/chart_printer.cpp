// The page printers: the plain one, and the colour-patch chart's.
#include "chart_printer.h"

#include "colour_chart.h"

#include <win/winuser.h>

#include <cstdio>

using namespace zorbel;

// The plain page printer leaves its page empty.
LONG CPrintMan::DrawPage(DrawArea) { return 0; }

// Sizes the font once, on the first label box: every label box is s wide and e high, so the font
// fits all 169 labels.
LONG CSrcMan::DrawPage(DrawArea area) {
  const HDC dc = area.dc;
  const ChartGeometry g = chart_geometry(area.width, area.height);
  const RECT first_label = g.label(0, 0);
  HFONT font = FitLabelFont(dc, &first_label);
  if (!font) return 1;
  HGDIOBJ previous_font = SelectObject(dc, font);
  LONG result = 0;
  // The break below leaves only the column loop; this condition then stops the rows.
  for (int i = 0; i < 13 && result == 0; ++i) {
    for (int j = 0; j < 13; ++j) {
      // Indices run 0 to 168; row 2, column 5 gives 31: green 40, blue 16.
      const int n = 13 * i + j;
      HBRUSH brush = CreateSolidBrush(chart_colour(n));
      if (!brush) {
        result = 1;
        break;
      }
      HGDIOBJ previous_brush = SelectObject(dc, brush);
      const RECT square = g.patch(i, j);
      FillRect(dc, &square, brush);
      WCHAR text[12];
      char digits[12];
      std::snprintf(digits, sizeof digits, "%d", n);
      // The ASCII digits are widened one by one, terminator included, so DrawTextW with -1 stops
      // there.
      for (int k = 0; k < 12; ++k) text[k] = WCHAR(digits[k]);
      RECT box = g.label(i, j);
      DrawTextW(dc, text, -1, &box, DT_SINGLELINE);
      // The old brush goes back before DeleteObject, so the context never holds a deleted brush.
      if (previous_brush) SelectObject(dc, previous_brush);
      DeleteObject(brush);
    }
  }
  // Same for the font, which FitLabelFont leaves to the caller to delete.
  if (previous_font) SelectObject(dc, previous_font);
  DeleteObject(font);
  return result;
}
