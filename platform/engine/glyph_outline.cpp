// Glyph outlines from FreeType, in device space.
//
// A glyph bitmap pixel covers a unit square of the outline's space and is set when its centre
// is inside; the engine's filler sets pixel (x, y) when the point (x, y) itself is inside. So
// the outline point (X, Y) (26.6, y up, relative to the glyph origin) goes to the device point
// (origin.x + X - 1/2, origin.y - Y - 1/2): a bitmap pixel's centre lands on the device point
// that names the same pixel.
#include "platform/engine/glyph_outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

struct Decomposer {
  double ox, oy;  // the origin in 28.4 less half a pixel
  std::vector<Figure> figures;
  double last_x = 0, last_y = 0;

  // 26.6 outline units to 28.4 device units, unrounded.
  double dx(const FT_Vector* v) const { return ox + double(v->x) / 4; }
  double dy(const FT_Vector* v) const { return oy - double(v->y) / 4; }
  static FIX fix(double v) {
    return FIX(std::clamp<double>(std::nearbyint(v), std::numeric_limits<FIX>::min(), std::numeric_limits<FIX>::max()));
  }

  void move(double x, double y) {
    Figure f;
    f.start = POINTFIX{fix(x), fix(y)};
    f.closed = true;
    figures.push_back(std::move(f));
    last_x = x, last_y = y;
  }
  void line(double x, double y) {
    FigureSegment s;
    s.p[0] = POINTFIX{fix(x), fix(y)};
    figures.back().segments.push_back(s);
    last_x = x, last_y = y;
  }
  void cubic(double x1, double y1, double x2, double y2, double x, double y) {
    FigureSegment s;
    s.bezier = true;
    s.p[0] = POINTFIX{fix(x1), fix(y1)};
    s.p[1] = POINTFIX{fix(x2), fix(y2)};
    s.p[2] = POINTFIX{fix(x), fix(y)};
    figures.back().segments.push_back(s);
    last_x = x, last_y = y;
  }

  static Decomposer& of(void* user) { return *static_cast<Decomposer*>(user); }
  static int move_to(const FT_Vector* to, void* user) {
    Decomposer& d = of(user);
    d.move(d.dx(to), d.dy(to));
    return 0;
  }
  static int line_to(const FT_Vector* to, void* user) {
    Decomposer& d = of(user);
    if (!d.figures.empty()) d.line(d.dx(to), d.dy(to));
    return 0;
  }
  // The quadratic (p0, c, p) is the cubic (p0, p0 + 2/3 (c - p0), p + 2/3 (c - p), p).
  static int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    Decomposer& d = of(user);
    if (d.figures.empty()) return 0;
    double cx = d.dx(control), cy = d.dy(control), x = d.dx(to), y = d.dy(to);
    d.cubic(d.last_x + 2 * (cx - d.last_x) / 3, d.last_y + 2 * (cy - d.last_y) / 3, x + 2 * (cx - x) / 3,
            y + 2 * (cy - y) / 3, x, y);
    return 0;
  }
  static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Decomposer& d = of(user);
    if (!d.figures.empty()) d.cubic(d.dx(c1), d.dy(c1), d.dx(c2), d.dy(c2), d.dx(to), d.dy(to));
    return 0;
  }
};

}  // namespace

bool glyph_outline(FontImpl& font, HGLYPH hg, POINTL origin, std::vector<Figure>& out) {
  if (font.is_device()) return false;
  Decomposer d;
  d.ox = double(origin.x) * 16 - 8;
  d.oy = double(origin.y) * 16 - 8;
  {
    std::lock_guard lock(font.mutex);
    FT_Face face = font.face;
    if (hg >= ULONG(face->num_glyphs)) return false;
    // As the glyph's bitmap is made: hinted upright, then turned by the escapement.
    bool turned = font.sin_a != 0 || font.cos_a != 1;
    if (turned) {
      FT_Matrix m{FT_Fixed(std::lround(font.cos_a * 65536)), FT_Fixed(std::lround(-font.sin_a * 65536)),
                  FT_Fixed(std::lround(font.sin_a * 65536)), FT_Fixed(std::lround(font.cos_a * 65536))};
      FT_Set_Transform(face, &m, nullptr);
    }
    FT_Error e = FT_Load_Glyph(face, hg, FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP);
    FT_Set_Transform(face, nullptr, nullptr);
    if (e || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &Decomposer::move_to;
    funcs.line_to = &Decomposer::line_to;
    funcs.conic_to = &Decomposer::conic_to;
    funcs.cubic_to = &Decomposer::cubic_to;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d)) return false;
  }
  for (Figure& f : d.figures)
    if (!f.segments.empty()) out.push_back(std::move(f));
  return true;
}

int64_t glyph_advance(FontImpl& font, HGLYPH hg) {
  std::lock_guard lock(font.mutex);
  if (auto it = font.glyphs.find(hg); it != font.glyphs.end()) return it->second->advance;
  FT_Face face = font.face;
  if (hg >= ULONG(face->num_glyphs)) return -1;
  FT_Set_Transform(face, nullptr, nullptr);
  if (FT_Load_Glyph(face, hg, FT_LOAD_TARGET_NORMAL)) return -1;
  return face->glyph->advance.x;
}

}  // namespace engine
