// Text output: ExtTextOutW into the selected bitmap through the engine's glyphs (or, inside an
// open path, as the glyphs' outlines), and DrawTextW's formatting in a rectangle.
//
// Placement: the reference point (x, y), or the current position with TA_UPDATECP, is where the
// alignment puts the text: TA_LEFT, TA_CENTER, TA_RIGHT along the baseline, TA_TOP, TA_BASELINE,
// TA_BOTTOM across it (the cell's top, the baseline, the cell's bottom), all turned with the
// escapement. The baseline's start is rounded to a whole pixel once; the glyphs follow at their
// hinted advances, or at the caller's spacing.
//
// Decisions where the platform leaves room:
// - The opaque background (OPAQUE mode) is the text's cell, from the start to the end of the
//   advances and from the ascent to the descent, turned with the text; ETO_OPAQUE fills the
//   rectangle in either mode, before the cell.
// - Text is drawn with the text colour alone; the binary raster operation does not apply to it.
// - With TA_UPDATECP the current position moves to the end of the text for TA_LEFT, to its start
//   for TA_RIGHT, and stays for TA_CENTER.
#include <win/winbase.h>
#include <win/winerror.h>
#include <win/winuser.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "platform/engine/font_object.h"
#include "platform/engine/glyph_outline.h"
#include "platform/engine/text_string.h"
#include "platform/gdi/path_build.h"
#include "platform/gdi/text_layout.h"
#include "platform/text/unicode.h"

namespace gdi {

namespace {

struct StringGuard {
  engine::StringImpl* s;
  ~StringGuard() {
    if (s) engine::delete_string(&s->so);
  }
};

int64_t round_wide(double v) { return std::llround(std::clamp(v, -4e18, 4e18)); }

// A point `along` pixels along the baseline and `down` pixels below it, from a device point.
POINT offset(POINT from, double along, double down, double c, double s) {
  return POINT{LONG(std::clamp<int64_t>(from.x + round_wide(along * c + down * s), INT32_MIN, INT32_MAX)),
               LONG(std::clamp<int64_t>(from.y + round_wide(-along * s + down * c), INT32_MIN, INT32_MAX))};
}

POINTFIX fix_offset(POINT from, double along, double down, double c, double s) {
  auto fix = [](double v) { return FIX(std::clamp<double>(std::nearbyint(v * 16), -2147483647.0, 2147483647.0)); };
  return POINTFIX{fix(from.x + along * c + down * s), fix(from.y - along * s + down * c)};
}

struct Placed {
  HGLYPH hg;
  POINTL at;
};

// Where each glyph goes: glyph i (one per character, a surrogate pair one glyph) at the sum of
// the advances before it, the font's hinted ones or the caller's spacing, rounded as the
// engine's own layout rounds. False when a glyph cannot be loaded.
bool place_glyphs(Font& f, const std::u16string& text, const INT* dx, POINT origin, double c, double s,
                  std::vector<Placed>& out) {
  std::vector<HGLYPH> glyphs = text_glyphs(f, text);
  int64_t pen = 0;  // 26.6 pixels, or whole pixels with the caller's spacing
  size_t unit = 0;
  for (HGLYPH hg : glyphs) {
    double along = dx ? double(pen) : double(pen) / 64.0;
    POINT p = offset(origin, along, 0, c, s);
    int64_t advance = advance_of(f, hg);
    if (advance < 0) return false;
    out.push_back(Placed{hg, POINTL{p.x, p.y}});
    if (dx) {
      for (size_t units = platform::text::utf16_units_at(text, unit); units > 0; --units) pen += dx[unit++];
    } else {
      pen += advance;
    }
  }
  return true;
}

// The glyphs' outlines as closed figures of the path.
bool add_outlines(DcState& s, Font& f, const std::vector<Placed>& glyphs) {
  std::vector<PathFigure> outlines;
  for (const Placed& g : glyphs)
    if (!engine::glyph_outline(*f.realised, g.hg, g.at, outlines) && g.hg != 0) return false;
  for (PathFigure& o : outlines) s.path.figures.push_back(std::move(o));
  s.path.figure_open = false;
  return true;
}

// The underline and strike-out of the font, as closed figures along the text: bands of the
// face's thickness (at least a pixel), the underline centred on the face's underline position,
// the strike-out's top at its strike-out position.
std::vector<PathFigure> decorations(const Font& f, POINT origin, int64_t width, double c, double s) {
  std::vector<PathFigure> out;
  if (width <= 0) return out;
  const IFIMETRICS& m = *f.realised->metrics();
  double scale = f.realised->em_pixels / std::max<double>(m.fwdUnitsPerEm, 1);
  auto band = [&](double top, double thickness) {
    PathFigure b;
    b.closed = true;
    b.start = fix_offset(origin, 0, top, c, s);
    for (auto [u, v] : {std::pair{double(width), top}, {double(width), top + thickness}, {0.0, top + thickness}})
      b.segments.push_back(PathSegment{false, {fix_offset(origin, u, v, c, s)}});
    out.push_back(std::move(b));
  };
  if (f.log.lfUnderline) {
    double thickness = std::max(1.0, std::round(m.fwdUnderscoreSize * scale));
    band(std::round(-m.fwdUnderscorePosition * scale - thickness / 2), thickness);
  }
  if (f.log.lfStrikeOut) {
    double size = m.fwdStrikeoutSize > 0 ? m.fwdStrikeoutSize : m.fwdUnderscoreSize;
    double position = m.fwdStrikeoutPosition > 0 ? m.fwdStrikeoutPosition : m.fwdUnitsPerEm / 4.0;
    band(std::round(-position * scale), std::max(1.0, std::round(size * scale)));
  }
  return out;
}

// Draws or adds to the path; `align` is the text alignment to use. The reference point is in
// logical units.
BOOL text_out(const Target& t, int64_t x, int64_t y, UINT options, const RECT* rect, const std::u16string& text,
              const INT* dx, UINT align, const RECTL* clip_to = nullptr) {
  DcState& state = t.state();
  Attributes& a = state.attributes;
  Font* f = selected_font(state);
  if (!f) return FALSE;
  const double c = f->realised->cos_a, s = f->realised->sin_a;

  int64_t width = 0;
  if (dx) {
    for (size_t i = 0; i < text.size(); ++i) width += dx[i];
  } else {
    int64_t advance = text_advance(*f, text);
    if (advance < 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    width = whole_pixels(advance);
  }
  bool update = (align & TA_UPDATECP) != 0;
  POINT reference = to_device(a, update ? a.position.x : x, update ? a.position.y : y);
  double along = (align & TA_CENTER) == TA_CENTER ? -double(width) / 2 : (align & TA_RIGHT) ? -double(width) : 0;
  double down = (align & TA_BASELINE) == TA_BASELINE ? 0 : (align & TA_BOTTOM) ? -double(f->descent) : double(f->ascent);
  POINT origin = offset(reference, along, down, c, s);

  std::vector<Placed> placed;
  if (!place_glyphs(*f, text, dx, origin, c, s, placed)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }

  BOOL ok = TRUE;
  if (path_open(state)) {
    // Outlines only: no glyph bitmap is made.
    if (!add_outlines(state, *f, placed)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    for (PathFigure& d : decorations(*f, origin, width, c, s)) state.path.figures.push_back(std::move(d));
  } else {
    RECTL device_rect{};
    if (rect) {
      POINT p0 = to_device(a, rect->left, rect->top), p1 = to_device(a, rect->right, rect->bottom);
      device_rect = RECTL{p0.x, p0.y, p1.x, p1.y};
    }
    RECTL area = drawable(t, clip_to);
    if ((options & ETO_CLIPPED) && rect) area = intersect(area, device_rect);
    if ((options & ETO_OPAQUE) && rect) {
      PathFigure box;
      box.start = POINTFIX{device_rect.left * 16, device_rect.top * 16};
      for (auto [px, py] : {std::pair{device_rect.right, device_rect.top}, {device_rect.right, device_rect.bottom},
                            {device_rect.left, device_rect.bottom}})
        box.segments.push_back(PathSegment{false, {POINTFIX{px * 16, py * 16}}});
      ok = fill_figures(t, {box}, drawable(t, clip_to), a.bk_colour, mix_of(R2_COPYPEN), false) && ok;
    }
    if (a.bk_mode == OPAQUE && !text.empty()) {
      PathFigure cell;
      double up = -double(f->ascent), low = double(f->descent);
      cell.start = fix_offset(origin, 0, up, c, s);
      for (auto [u, v] : {std::pair{double(width), up}, {double(width), low}, {0.0, low}})
        cell.segments.push_back(PathSegment{false, {fix_offset(origin, u, v, c, s)}});
      ok = fill_figures(t, {cell}, area, a.bk_colour, mix_of(R2_COPYPEN), false) && ok;
    }
    if (!is_empty(area) && !text.empty()) {
      StringGuard str{engine::create_string(&f->realised->fo, text, POINTL{origin.x, origin.y})};
      if (!str.s || str.s->glyphs.size() != placed.size()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
      }
      for (size_t i = 0; i < placed.size(); ++i) str.s->glyphs[i].ptl = placed[i].at;
      EngineClip clip(area);
      BRUSHOBJ fore = solid_brush(t, a.text_colour);
      if (!clip.get()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
      }
      POINTL brush_origin{0, 0};
      ok = EngTextOut(t.bitmap->so, &str.s->so, &f->realised->fo, clip.get(), nullptr, nullptr, &fore, nullptr,
                      &brush_origin, mix_of(R2_COPYPEN)) && ok;
      std::vector<PathFigure> lines = decorations(*f, origin, width, c, s);
      if (!lines.empty()) ok = fill_figures(t, lines, area, a.text_colour, mix_of(R2_COPYPEN), true) && ok;
    }
  }
  if (update) {
    double moved = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_RIGHT) ? -double(width) : double(width);
    POINT p = offset(a.position, moved, 0, c, s);
    a.position = p;
  }
  if (!ok) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return ok;
}

// Prefix processing: "&x" shows x, "&&" shows one "&".
std::u16string without_prefixes(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    else if (text[i] == u'&') continue;
    out.push_back(text[i]);
  }
  return out;
}

// Lines end at CR LF, LF or CR.
std::vector<std::u16string> split_lines(const std::u16string& text) {
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(text[i]);
    }
  }
  return lines;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

// The spacing array, when given, holds one advance per character in logical units.
BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                        const INT* lpDx) {
  std::lock_guard lock(table_mutex());
  Target t;
  if (!find_target(hdc, t)) return FALSE;
  if ((c > 0 && !lpString) || c > (1u << 30)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    return text_out(t, x, y, options, lprect, std::u16string(lpString ? lpString : u"", c), lpDx,
                    t.attributes().text_align);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

// Lines are broken at line ends only (DT_WORDBREAK does not wrap), and a single line keeps line
// ends as characters. Each line is drawn from its left and top corner, whatever the device
// context's own text alignment, and clipped to the rectangle unless DT_NOCLIP. The result is
// the text's height; with DT_VCENTER or DT_BOTTOM (which apply to a single line only) it is the
// distance from the rectangle's top to the bottom of the text. DT_CALCRECT draws nothing and
// makes the rectangle as wide as the longest line and as high as the text, from its top left.
// An empty text draws nothing and is 0 high.
int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  std::lock_guard lock(table_mutex());
  Object* dc = find_dc(hdc);
  if (!dc) return 0;
  if (!lprc || (!lpchText && cchText != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    std::u16string text = cchText < 0 ? std::u16string(lpchText) : std::u16string(lpchText ? lpchText : u"", size_t(cchText));
    if (!(format & DT_NOPREFIX)) text = without_prefixes(text);
    std::vector<std::u16string> lines = (format & DT_SINGLELINE) ? std::vector<std::u16string>{text} : split_lines(text);
    if (text.empty()) lines.clear();
    Font* f = selected_font(dc->dc.state);
    if (!f) return 0;
    LONG line_height = f->ascent + f->descent;
    if (format & DT_EXTERNALLEADING) line_height += external_leading(*f);
    std::vector<LONG> widths;
    LONG widest = 0;
    for (const std::u16string& line : lines) {
      int64_t advance = text_advance(*f, line);
      if (advance < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
      }
      widths.push_back(whole_pixels(advance));
      widest = std::max(widest, widths.back());
    }
    int64_t height64 = int64_t(line_height) * int64_t(lines.size());
    LONG height = LONG(std::min<int64_t>(height64, INT32_MAX));
    if (format & DT_CALCRECT) {
      lprc->right = LONG(std::min<int64_t>(int64_t(lprc->left) + widest, INT32_MAX));
      lprc->bottom = LONG(std::min<int64_t>(int64_t(lprc->top) + height, INT32_MAX));
      return height;
    }
    int64_t top = lprc->top;
    bool single = (format & DT_SINGLELINE) != 0;
    if (single && (format & DT_VCENTER)) top = lprc->top + (int64_t(lprc->bottom) - lprc->top - height) / 2;
    else if (single && (format & DT_BOTTOM)) top = int64_t(lprc->bottom) - height;
    if (lines.empty()) return 0;
    Target t;
    if (!find_target(hdc, t)) return 0;
    const Attributes& a = t.attributes();
    POINT p0 = to_device(a, lprc->left, lprc->top), p1 = to_device(a, lprc->right, lprc->bottom);
    RECTL box{p0.x, p0.y, p1.x, p1.y};
    const RECTL* clip = (format & DT_NOCLIP) ? nullptr : &box;
    for (size_t i = 0; i < lines.size(); ++i) {
      int64_t room = int64_t(lprc->right) - lprc->left;
      int64_t x = lprc->left;
      if (format & DT_CENTER) x += (room - widths[i]) / 2;
      else if (format & DT_RIGHT) x += room - widths[i];
      int64_t y = top + int64_t(i) * line_height;
      if (!text_out(t, x, y, 0, nullptr, lines[i], nullptr, TA_LEFT | TA_TOP, clip)) return 0;
    }
    int64_t result = (single && (format & (DT_VCENTER | DT_BOTTOM))) ? top - lprc->top + height : height;
    return int(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}
