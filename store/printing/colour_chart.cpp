// The colour-patch chart's layout: 13 rows of 13 red patches with green and blue added in steps
// of 8, each labelled with its index.
#include "colour_chart.h"

#include "page_setup.h"

#include <win/winuser.h>

#include <algorithm>
#include <cstdint>

using namespace zorbel;

namespace zorbel {

ChartGeometry chart_geometry(LONG W, LONG H) {
  ChartGeometry g;
  g.mx = LONG(W / 23.8);
  g.my = LONG(H / 22.7);
  g.s = LONG(std::min(W, H) / 23.8);
  g.gx = W / 476;
  g.gy = LONG(H / 38.9);
  g.d = LONG(H / 681.4);
  g.e = LONG(H / 56.8);
  g.left = g.mx + (W - 2 * g.mx - 13 * (g.s + g.gx)) / 2;
  g.top = g.my + (H - 2 * g.my - 13 * (g.s + g.gy)) / 2;
  return g;
}

RECT ChartGeometry::patch(int i, int j) const {
  const LONG x = left + j * (s + gx), y = top + i * (s + gy);
  return RECT{x, y, x + s, y + s};
}

RECT ChartGeometry::label(int i, int j) const {
  RECT p = patch(i, j);
  return RECT{p.left, p.top + s + d, p.right, p.top + s + d + e};
}

COLORREF chart_colour(LONG index) {
  // Computed wide: any 32-bit index has a colour, and only the low 8 bits of each step count.
  const int64_t q = int64_t(index) / 13, r = int64_t(index) - 13 * q;
  const DWORD green = DWORD(8 * r) & 0xFF, blue = DWORD(8 * q) & 0xFF;
  return 0xFF + green * 0x100 + blue * 0x10000;
}

}  // namespace zorbel

namespace {

constexpr WCHAR kWidest[] = TEXT("999");

// The height "999" takes in the context's font, on a copy of the box.
RECT measure(HDC dc, const RECT& box) {
  RECT r = box;
  DrawTextW(dc, kWidest, -1, &r, DT_CALCRECT | DT_SINGLELINE);
  return r;
}

}  // namespace

HFONT FitLabelFont(HDC dc, const RECT* box) {
  LOGFONTW description = arial(200);
  HFONT font = CreateFontIndirectW(&description);
  if (font) GetObjectW(font, sizeof description, &description);
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW metrics;
  if (!font || measure(dc, *box).bottom <= box->bottom || !GetTextMetricsW(dc, &metrics)) {
    if (previous) SelectObject(dc, previous);
    return font;
  }
  const int per_inch = GetDeviceCaps(dc, LOGPIXELSY);
  const LONG char_height = metrics.tmHeight - metrics.tmInternalLeading;
  // Ever smaller em heights, a point less each time. `font` is always the one selected, so
  // that when none fits the smallest one tried is kept: the caller draws with a live font.
  for (int k = 1;; ++k) {
    const LONG height = MulDiv(k, per_inch, 72) - char_height;
    if (height >= 0) break;
    description.lfHeight = height;
    HFONT candidate = CreateFontIndirectW(&description);
    if (!candidate) continue;
    SelectObject(dc, candidate);
    DeleteObject(font);
    font = candidate;
    RECT r = measure(dc, *box);
    if (r.bottom - r.top <= box->bottom - box->top) break;
  }
  if (previous) SelectObject(dc, previous);
  return font;
}
