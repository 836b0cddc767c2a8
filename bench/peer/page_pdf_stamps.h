// The stamps of a page script in PDF: the watermark and the date line laid out with the
// graphics layer's own text metrics, as the raster module lays them out, and handed to the PDF
// as text operations at the renderer's baseline origins.
//
// Watermark: the font's character height is resolution x whole points / 72 pixels; the text's
// extent box (advances by cell height) is centred on the position less the driver's page
// offset, turned by the font's angle (exact cosine and sine here, where the module takes them
// from its 5-degree table: at most a pixel apart), and the baseline lies the font's ascent
// below the box's top edge. Date line: a cell height of resolution x points / 72 pixels, laid
// out in the rectangle as DrawTextW does for a single line, with the cells as its box.
#pragma once

#include <string>

#include "page_script.h"

namespace riprender {

struct StampLayout {
  Operation text;                 // a text operation at the stamp's baseline origin and em size
  bool boxed = false;             // date lines: the text's cells are painted first
  long box_left = 0, box_top = 0, box_right = 0, box_bottom = 0;  // device pixels
  double pen_width = 0;           // outlined watermarks: the stroke width in device pixels
};

// False, with `error` naming the operation, when the graphics layer cannot realise the font.
bool lay_out_stamp(const Operation& op, const DriverFlags& flags, int dpi, StampLayout& out, std::string& error);

}  // namespace riprender
