// A page script as a one-page PDF file that marks the same device pixels as the page renderer
// when it is drawn at the script's resolution, so that another renderer can draw the same page
// for comparison. User space is set to device pixels with the origin at the page's top-left
// corner, y downwards, so every rectangle of the script lands on the renderer's pixel edges.
//
// Per operation:
//  - fill: a filled rectangle in the colour;
//  - pattern: a tiling pattern (PaintType 1) whose cell is the pattern's pixels as an image at
//    device resolution (each pattern pixel graphics_resolution / 150 device pixels wide, as the
//    raster module tiles it), stepping by the cell's size, anchored to the page's top-left corner;
//  - image: the picture's pixels as an image object (Flate-compressed RGB) over the rectangle;
//  - gradient: an axial shading (type 2, function type 2, the two colours exactly) clipped to
//    the rectangle, its axis from the first column's (or row's) centre to the centre of the one
//    after the last, so that every column takes the colour the renderer gives it;
//  - blend: the picture as an image with its own alpha as a soft mask, under a constant alpha
//    (/ca) of alpha / 255;
//  - clip: the union of the rectangles as a clip path around the operation;
//  - path, text: figures and strings as PDF paths and text in the renderer's fonts
//    (page_pdf_parts.h).
//
// Colours: a page of 24-bit bands is written in DeviceRGB; a page of grey or 1-bit bands in
// DeviceGray, every colour and picture taken to grey by the renderer's weights (30, 59, 11), so
// that the reader draws the grey the renderer draws rather than a grey of its own colour
// conversion. A 1-bit page's grey is then screened by each renderer its own way.
//
// Raster operations: PDF paints; it has no logical operations on the page's pixels. What the
// operation does to a pixel is expressed exactly when it does not read the page: the brush or
// picture copied (0xF0F0, 0xCCCC), inverted (0x0F0F, 0x3333: the colours or the image's decode
// array inverted), black, white or nothing. Those that read the page are drawn with the blend
// mode that agrees with them wherever the brush's or picture's channels are 0 or 255: AND
// (0xA0A0, 0x8888) as Multiply, OR (0xFAFA, 0xEEEE) as Screen, XOR (0x5A5A, 0x6666) and the
// page inverted (0x5555) as Difference, each also with the operand inverted; between 0 and 255
// they differ (Multiply scales where AND masks bits). Blend modes make the reader composite
// the page as transparency: `RopMode::Opaque` draws every operation that reads the page as a
// plain copy of its brush or picture instead, so a page without a blend needs no transparency.
// Any other operation (one that needs two passes, such as 0x5050, D AND NOT P) is drawn as a
// copy of its brush or picture in both modes.
#pragma once

#include <string>

#include "page_script.h"

namespace riprender {

enum class RopMode { BlendModes, Opaque };

struct PdfOptions {
  RopMode rops = RopMode::BlendModes;
};

// Writes the page into `pdf`. Fails, with `error` naming the operation's line and field, when a
// picture the script names cannot be read.
bool write_page_pdf(const PageScript& script, const PdfOptions& options, std::string& pdf, std::string& error);

}  // namespace riprender
