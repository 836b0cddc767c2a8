// Path operations in PDF: figures and stroke state (see page_pdf_parts.h).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <win/winddi.h>

#include "page_pdf_parts.h"

namespace riprender {

namespace {

// Millimetres to device pixels rounded to 28.4 fixed point, as the renderer hands points over.
double fixed(double millimetres, int dpi) { return std::round(millimetres * dpi / 25.4 * 16) / 16; }

std::string point(const PagePoint& p, int dpi) {
  std::string out = pdf_number(fixed(p.x, dpi));
  out += ' ';
  out += pdf_number(fixed(p.y, dpi));
  return out;
}

}  // namespace

std::string pdf_number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  std::string s = text;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

uint8_t mix_rop3(uint32_t mix) {
  const uint32_t code = mix & 0xFF;
  if (code == 0 || code == 16) return 0xFF;
  if (code > 16) return 0xF0;  // not a mix: drawn as copy pen
  return uint8_t(((code - 1) % 4) * 0x05 + ((code - 1) / 4) * 0x50);
}

std::string pdf_path_figures(const Operation& op, int dpi) {
  std::string out;
  for (const Figure& f : op.figures) {
    out += point(f.start, dpi);
    out += " m";
    for (const PathSegment& s : f.segments) {
      for (const PagePoint* p : {&s.c1, &s.c2, &s.to}) {
        if (!s.bezier && p != &s.to) continue;
        out += ' ';
        out += point(*p, dpi);
      }
      out += s.bezier ? " c" : " l";
    }
    out += f.closed ? " h\n" : "\n";
  }
  return out;
}

std::string pdf_stroke_state(const Operation& op, const DriverFlags& flags, int dpi) {
  const Stroke& s = op.stroke;
  const bool cosmetic = s.width <= 0;
  std::string out;
  if (cosmetic) {
    // The module's widening of thin lines (solid cosmetic lines only), as a wider line: n - 1
    // pixels wide for a shape n pixels across, since the reader marks every pixel a line
    // touches.
    const int graphics = flags.graphics_resolution ? flags.graphics_resolution : dpi;
    if (flags.thin_line_mode && s.dashes.empty()) {
      if (graphics == 300) out = "2 w 1 J 1 j";
      else if (graphics == 1200) out = "4 w 1 J 1 j";
      else out = "2 w 2 J 0 j";
    } else {
      out = "1 w 0 J 0 j";
    }
  } else {
    const int cap = s.cap == ENDCAP_ROUND ? 1 : s.cap == ENDCAP_SQUARE ? 2 : 0;
    const int join = s.join == JOIN_ROUND ? 1 : s.join == JOIN_BEVEL ? 2 : 0;
    out = pdf_number(s.width * dpi / 25.4) + " w " + std::to_string(cap) + " J " + std::to_string(join) + " j " +
          pdf_number(std::max(1.0, s.miter_limit)) + " M";
  }
  std::string dashes;
  bool any = false;
  for (double d : s.dashes) {
    const double pixels = cosmetic ? std::max(1.0, double(std::lround(d * dpi / 25.4))) : d * dpi / 25.4;
    any |= pixels > 0;
    if (!dashes.empty()) dashes += ' ';
    dashes += pdf_number(pixels);
  }
  // A pattern of zeros draws nothing in PDF; the renderer draws such a line solid.
  if (any) {
    out += " [";
    out += dashes;
    out += "] 0 d";
  }
  out += '\n';
  return out;
}

}  // namespace riprender
