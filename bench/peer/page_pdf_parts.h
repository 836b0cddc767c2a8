// The path and text operations of a page script in PDF (page_pdf.h writes the page):
// path construction and stroke state in the page's device-pixel user space, and fonts embedded
// from the files the renderer's fonts are made from.
//
// Paths: the figures as m, l, c and h, each point rounded to 28.4 fixed point as the renderer
// rounds it. Geometric strokes take their width, joins, caps, miter limit and dashes in device
// pixels, as the renderer draws them. A cosmetic line is one device pixel wide (72 / dpi
// points); when the driver's thin-line mode is on, the module widens cosmetic lines that are
// not styled by the graphics resolution, and the PDF draws them as wide lines instead. A
// reader marks every pixel a line touches, so a line n - 1 pixels wide marks the n pixels across
// of the module's shape: 2 pixels with round joins and caps for the cross (3 across) at 300
// dots per inch, 4 pixels round for the rounded 5 x 5 shape at 1200, 2 pixels with square caps
// and miter joins for the 3 x 3 square otherwise. Cosmetic dashes are whole pixels, at least
// one.
//
// Text: each string is laid out by the renderer's own font and glyph string (hinted advances,
// whole-pixel positions), so the glyphs land on the renderer's positions: a TJ array moves
// each glyph to its position along the baseline; the baseline origin is the renderer's, rounded
// to device pixels. The font is the renderer's font file, embedded whole as TrueType
// (FontFile2) under an Identity-H CID font whose CIDs are the glyph indices the layout chose,
// so any string (any script, glyphs a one-byte encoding cannot reach) is shown the same way;
// widths (W) are the font's design advances. The text matrix carries the em height in device
// pixels and the angle.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "page_script.h"

namespace riprender {

// A number as PDF writes it: up to six decimals, no trailing zeros, never an exponent.
std::string pdf_number(double v);

// The ROP3 of a mix code (1 to 16, 16 written 0) as the module reads it: the low byte's code.
uint8_t mix_rop3(uint32_t mix);

// The operation's figures as PDF path construction operators, one figure a line.
std::string pdf_path_figures(const Operation& op, int dpi);

// Line width, caps, joins, miter limit and dash pattern of the operation's stroke.
std::string pdf_stroke_state(const Operation& op, const DriverFlags& flags, int dpi);

// A text operation laid out as the renderer lays it out.
struct LaidText {
  std::string font_key;      // the font file: one embedded font per file
  long box_left = 0, box_top = 0, box_right = 0, box_bottom = 0;  // the opaque box, device pixels
  std::string show;          // "Tm ... TJ" for the font named later (see PdfFonts::content)
  bool empty = true;         // no glyphs
};

// The fonts of a page: the strings' layout and the font objects.
class PdfFonts {
 public:
  PdfFonts();
  ~PdfFonts();

  // Lays out the operation at `dpi`. Fails, with `error` naming the operation, when the font
  // cannot be made or its file cannot be read or is not a single TrueType font.
  bool lay_out(const Operation& op, int dpi, LaidText& out, std::string& error);

  // The text object that shows a laid-out string with the font resource `name` ("/F1").
  static std::string content(const LaidText& text, const std::string& name);

  using AddStream = std::function<int(const std::string& dictionary, const std::string& data)>;
  using Add = std::function<int(const std::string& dictionary)>;
  // The Type0 font dictionary of `font_key`, its descendant, descriptor and font file added
  // through `add` and `add_stream`. Empty when FreeType cannot open the file lay_out read.
  std::string font_dictionary(const std::string& font_key, const Add& add, const AddStream& add_stream);

 private:
  struct Face;
  std::map<std::string, std::unique_ptr<Face>> faces_;  // by file
  struct Realised;
  std::map<std::string, std::unique_ptr<Realised>> fonts_;  // by family, weight, slant, size, angle
};

}  // namespace riprender
