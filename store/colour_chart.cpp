// The colour-patch chart: 13 rows of 13 red patches with green and blue added in steps of 8,
// each labelled with its index, printed in-process on the named printer.
#include "colour_chart.h"

#include "page_setup.h"
#include "print_man.h"
#include "zorbel.h"

#include <win/winuser.h>

#include <algorithm>
#include <cstdio>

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

LONG CSrcMan::DrawPage(DrawArea area) {
  const HDC dc = area.dc;
  const ChartGeometry g = chart_geometry(area.width, area.height);
  const RECT first_label = g.label(0, 0);
  HFONT font = FitLabelFont(dc, &first_label);
  if (!font) return 1;
  HGDIOBJ previous_font = SelectObject(dc, font);
  LONG result = 0;
  for (int i = 0; i < 13 && result == 0; ++i) {
    for (int j = 0; j < 13; ++j) {
      const int n = 13 * i + j;
      HBRUSH brush = CreateSolidBrush(kivGetRGBData(n));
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
      for (int k = 0; k < 12; ++k) text[k] = WCHAR(digits[k]);
      RECT box = g.label(i, j);
      DrawTextW(dc, text, -1, &box, DT_SINGLELINE);
      if (previous_brush) SelectObject(dc, previous_brush);
      DeleteObject(brush);
    }
  }
  if (previous_font) SelectObject(dc, previous_font);
  DeleteObject(font);
  return result;
}

KIVAPI COLORREF WINAPI kivGetRGBData(LONG index) {
  // Computed wide: any 32-bit index has a colour, and only the low 8 bits of each step count.
  const int64_t q = int64_t(index) / 13, r = int64_t(index) - 13 * q;
  const DWORD green = DWORD(8 * r) & 0xFF, blue = DWORD(8 * q) & 0xFF;
  return 0xFF + green * 0x100 + blue * 0x10000;
}

KIVAPI LONG WINAPI kivPrintRedColorPatchEx(LPCWSTR device, const DEVMODEW* device_mode, WORD value) {
  HDC dc = CreateDCW(nullptr, device, nullptr, device_mode);
  if (!dc) return 1;
  const DrawArea page = page_area(dc, value);
  const DOCINFOW document = test_print_document();
  if (StartDocW(dc, &document) <= 0) {
    DeleteDC(dc);
    return 1;
  }
  CSrcMan chart;
  const LONG drawn = StartPage(dc) > 0 ? chart.DrawPage(page) : 0;
  LONG result;
  if (EndPage(dc) <= 0 || drawn != 0) {
    AbortDoc(dc);
    result = 1;
  } else {
    result = EndDoc(dc) > 0 ? 0 : 1;
  }
  DeleteDC(dc);
  return result;
}
