// Compiles in the companion's context: the drawing and printing it shares with the library.
#include "bitmap_drawing.h"
#include "chart_printer.h"
#include "file_guard.h"
#include "job_settings.h"
#include "page_setup.h"
#include "wide_text.h"

LONG layering_probe(HDC dc) {
  DrawArea page = zorbel::page_area(dc, 0);
  CSrcMan chart;
  return chart.DrawPage(page) + zorbel::kCompanionNoPrinter + LONG(zorbel::wide_length(TEXT("x")));
}
