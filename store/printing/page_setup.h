// What the test page and the chart share: the page of a printer context as a drawing area,
// the document record, and the Arial fonts they ask for.
#pragma once

#include "draw_area.h"

#include <win/wingdi.h>

namespace zorbel {

// The whole page in pixels, its resolution from the page's size in pixels and millimetres,
// the caller's size mode and centring.
DrawArea page_area(HDC printer, WORD size_mode);
// The job's document record: "Color Test Print", no output file, no data type, no flags.
DOCINFOW test_print_document();
// "Arial" of the cell height (positive) or em height (negative), everything else default.
LOGFONTW arial(LONG height);

}  // namespace zorbel
