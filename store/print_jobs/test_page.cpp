// The test page: a title line at the top and, below it, a bitmap file or the built-in
// photograph, centred, printed in-process on the named printer.
#include "bitmap_drawing.h"
#include "error_codes.h"
#include "module.h"
#include "page_setup.h"
#include "zorbel.h"

#include <win/winuser.h>

using namespace zorbel;

namespace {

constexpr UINT kTitleString = 201;

// Draws the title in the Arial of a fifth of an inch and returns its height.
int draw_title(HDC dc, const DrawArea& page) {
  LOGFONTW description = arial(page.resolution_y / 5);
  HFONT font = CreateFontIndirectW(&description);
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  WCHAR title[400] = {};
  LoadStringW(module_instance(), kTitleString, title, 400);
  RECT box{0, 0, page.width, page.height};
  int height = DrawTextW(dc, title, -1, &box, DT_LEFT | DT_TOP);
  if (previous) SelectObject(dc, previous);
  if (font) DeleteObject(font);
  return height;
}

// The page's drawing: title, then the picture between two title heights from the top and two
// from the bottom.
LONG draw_test_page(HDC dc, const DrawArea& page, LPCWSTR path) {
  const int title = draw_title(dc, page);
  DrawArea image = page;
  image.y = 2 * title;
  image.height = page.height - 4 * title;
  if (image.height < 0) return kOk;
  return path ? DrawBmpFile(&image, path) : DrawBmpResource(&image, kTestPageImage);
}

}  // namespace

KIVAPI LONG WINAPI kivPrintBmpEx(LPCWSTR path, LPCWSTR device, const DEVMODEW* device_mode, WORD,
                                 WORD size_mode) {
  HDC dc = CreateDCW(nullptr, device, nullptr, device_mode);
  if (!dc) return kNoPrinterContext;
  const DrawArea page = page_area(dc, size_mode);
  const DOCINFOW document = test_print_document();
  LONG result;
  if (StartDocW(dc, &document) <= 0) {
    result = kStartDoc;
  } else if (StartPage(dc) <= 0) {
    result = kStartPage;
    AbortDoc(dc);
  } else {
    result = draw_test_page(dc, page, path);
    const bool page_ended = EndPage(dc) > 0;
    if (page_ended && result == kOk) {
      if (EndDoc(dc) <= 0) result = kEndDoc;
    } else {
      // Nothing of a page that failed reaches the printer.
      if (result == kOk) result = kEndPage;
      AbortDoc(dc);
    }
  }
  DeleteDC(dc);
  return result;
}
