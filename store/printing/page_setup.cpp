#include "page_setup.h"

#include "bitmap_drawing.h"

#include <win/winbase.h>

namespace zorbel {

namespace {

// Pixels per inch from pixels and millimetres, truncated; a size of 0 millimetres gives no
// resolution rather than a division by zero.
LONG per_inch(int pixels, int millimetres) {
  return millimetres == 0 ? 0 : truncate_long(pixels * 25.4 / millimetres);
}

}  // namespace

DrawArea page_area(HDC printer, WORD size_mode) {
  const int width = GetDeviceCaps(printer, HORZRES), height = GetDeviceCaps(printer, VERTRES);
  return DrawArea{printer, 0, 0, width, height, 0, 0,
                  per_inch(width, GetDeviceCaps(printer, HORZSIZE)),
                  per_inch(height, GetDeviceCaps(printer, VERTSIZE)), size_mode, 1};
}

DOCINFOW test_print_document() {
  return DOCINFOW{int(sizeof(DOCINFOW)), TEXT("Color Test Print"), nullptr, nullptr, 0};
}

LOGFONTW arial(LONG height) {
  LOGFONTW font = {};
  font.lfHeight = height;
  const WCHAR face[] = TEXT("Arial");
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) font.lfFaceName[i] = face[i];
  return font;
}

}  // namespace zorbel
