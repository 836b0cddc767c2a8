// ZORBEL.EXE, the companion program: prints the job that ZORBEL describes in the settings file
// named on its command line, and writes its result into that file.
#include "print_order.h"

#include "bitmap_drawing.h"
#include "chart_printer.h"
#include "page_setup.h"

#include <win/winbase.h>

namespace {

using namespace companion;

DOCINFOW document(const PrintOrder& order) {
  return DOCINFOW{int(sizeof(DOCINFOW)), order.chart ? TEXT("Color Patch Print") : TEXT("Watermark Print"),
                  nullptr, nullptr, 0};
}

// The page: the bitmap centred and fitted (draw mode 1: at the size its header states, when it
// states one), or the colour-patch chart. The bitmap is the store's file: a plain file that no
// link leads to.
LONG draw(HDC dc, const PrintOrder& order) {
  DrawArea page = zorbel::page_area(dc, order.draw_mode);
  if (order.chart) {
    CSrcMan chart;
    return chart.DrawPage(page) == 0 ? kDone : kNotDrawn;
  }
  return DrawBmpFile(&page, order.bitmap, zorbel::FileLinks::refused) == 0 ? kDone : kNotDrawn;
}

LONG print(const PrintOrder& order) {
  HDC dc = CreateDCW(nullptr, order.printer, nullptr, order.has_device_mode ? &order.device_mode : nullptr);
  if (!dc) return kNoPrinter;
  const DOCINFOW doc = document(order);
  LONG result = kDone;
  if (StartDocW(dc, &doc) <= 0) {
    result = kDocumentNotStarted;
  } else if (StartPage(dc) <= 0) {
    result = kDocumentNotStarted;
    AbortDoc(dc);
  } else {
    result = draw(dc, order);
    // A page that was not drawn in full never reaches the printer.
    if (EndPage(dc) <= 0 && result == kDone) result = kDocumentNotEnded;
    if (result != kDone) AbortDoc(dc);
    else if (EndDoc(dc) <= 0) result = kDocumentNotEnded;
  }
  DeleteDC(dc);
  return result;
}

}  // namespace

int main() {
  WCHAR own[MAX_PATH], settings[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) own[0] = 0;
  if (!SettingsPath(GetCommandLineW(), own, settings)) return 1;
  PrintOrder order;
  LONG result = ReadPrintOrder(settings, order);
  if (result == kDone) result = print(order);
  // Every job gets its result, failures included. A file without "Run=1" holds no job and is
  // not ours to write into; nor is a file that is gone, because the library stopped waiting
  // and took it away: it is not made again.
  bool reported = false;
  if (GetPrivateProfileIntW(TEXT("Result"), TEXT("Run"), 0, settings) == 1) {
    WCHAR text[4] = {u'0', 0, 0, 0};  // the codes run from 0 to -6
    if (result < 0) text[0] = u'-', text[1] = WCHAR(u'0' - result);
    reported = WritePrivateProfileStringW(TEXT("Result"), TEXT("ErrorCode"), text, settings) != FALSE;
  }
  // The status says whether the job was printed and reported; the library trusts neither alone.
  return result == kDone && reported ? 0 : 1;
}
