// An operation of the script placed on the page: its extent in device pixels and what its
// drawing calls need (a picture, a pattern brush, halftone brushes for 1-bit bands, a font),
// made once for the page before the first band. Each kind's placing is one row of the table in
// place_operations.cpp; each kind's drawing one row of band_painter.cpp's.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halftone_brush.h"
#include "morvane_module.h"
#include "page_renderer.h"
#include "page_script.h"
#include "pattern_brush.h"
#include "platform/host/host.h"

namespace riprender {

inline ULONG engine_format(BandFormat f) {
  switch (f) {
    case BandFormat::Mono: return BMF_1BPP;
    case BandFormat::Grey: return BMF_8BPP;
    default: return BMF_24BPP;
  }
}

// Millimetres to device pixels, unrounded: path points keep their fraction in 28.4 fixed point.
inline double device(double millimetres, int dpi) { return millimetres * dpi / 25.4; }

// The em height of a text operation in device pixels: its size in points at the page resolution.
inline double em_pixels(const Operation& op, int dpi) { return op.size_points * dpi / 72.0; }

// A picture as a source bitmap: 24-bit blue-green-red, or 32-bit premultiplied blue-green-red-
// alpha for blending.
struct Picture {
  std::unique_ptr<host::Bitmap> bitmap;
  LONG width = 0, height = 0;
};

// An operation in device pixels of the page, with what it draws from.
struct Placed {
  const Operation* op = nullptr;
  RECTL rect{};
  std::vector<RECTL> clip;  // page pixels; empty: no clip of its own
  const Picture* picture = nullptr;
  std::unique_ptr<PatternBrushData> pattern;
  const host::Bitmap* halftone = nullptr;  // fills on 1-bit bands: the colour's halftone pattern
  const host::Bitmap* stroke_halftone = nullptr;  // paths: the same for the stroke's colour
  std::unique_ptr<host::Font> font;        // text
};

// The page the operations are placed on, and what placing them has made: the pictures (one
// for each file and use, however many operations draw it), whether a separate watermark needs
// the marker plane, and why placing stopped when it did.
struct PagePlacing {
  PagePlacing(int dpi, LONG width, LONG height, BandFormat format, const MorvaneModule& module,
              HalftoneBrushes& halftones, const std::string& marker_output)
      : dpi(dpi), width(width), height(height), format(format), module(module), halftones(halftones),
        marker_output(marker_output) {}

  int dpi;
  LONG width, height;
  BandFormat format;
  const MorvaneModule& module;
  HalftoneBrushes& halftones;
  const std::string& marker_output;  // empty: no marker plane's file
  std::map<std::pair<std::string, bool>, std::unique_ptr<Picture>> pictures;
  bool has_marker = false;
  RenderOutcome outcome = RenderOutcome::Failed;
  std::string message;
};

// True when the operation draws a colour between black and white, which 1-bit bands take as
// the halftone pattern of its grey.
bool needs_halftones(const Operation& op);

// Places the script's operations, leaving out those with nothing to draw at this resolution.
// Pictures, fonts, patterns and the calls the module must export are all checked here, so a bad
// file or a missing call stops the job before anything is written: false, with the outcome and
// the message in `page`.
bool place_operations(const PageScript& script, PagePlacing& page, std::vector<Placed>& placed);

}  // namespace riprender
