// The colour-patch chart's exports: the colour of a patch, and the chart printed in-process on the
// named printer.
#include "chart_printer.h"
#include "colour_chart.h"
#include "page_setup.h"
#include "zorbel.h"

#include <win/wingdi.h>

using namespace zorbel;

KIVAPI COLORREF WINAPI kivGetRGBData(LONG index) { return chart_colour(index); }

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
