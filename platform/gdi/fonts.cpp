// Logical fonts: CreateFontIndirectW, their realisation through the engine, text metrics and
// extents, and GetObjectW for every kind of object.
//
// Sizes: a negative height is the em (character height) in pixels; a positive one is the cell,
// the face's Windows ascent plus descent, so the em is height * units per em / (ascent +
// descent); 0 asks for a default, taken as a 16-pixel cell (12 points on the 96-dpi display).
// The cell metrics are the face's Windows ascent and descent scaled to the em and rounded; for
// a positive height the descent is what remains of the cell, so the cell is exactly the height
// asked for. The width (lfWidth) and orientation are not used: glyphs keep their proportions and
// turn with the escapement.
#include "platform/gdi/text_layout.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/engine/font_object.h"
#include "platform/engine/glyph_outline.h"
#include "platform/engine/text_string.h"

namespace gdi {

namespace {

constexpr LONG kDefaultCell = 16;

// The face name of a logical font, up to its terminator or the end of the field.
std::u16string face_name(const WCHAR* name) {
  size_t n = 0;
  while (n < LF_FACESIZE && name[n]) ++n;
  return n ? std::u16string(name, n) : std::u16string(u"Arial");
}

engine::FontImpl* make(const LOGFONTW& lf, double em) {
  engine::FontRequest r;
  r.family = face_name(lf.lfFaceName);
  r.em_pixels = em;
  r.weight = lf.lfWeight;
  r.italic = lf.lfItalic != 0;
  r.angle_degrees = lf.lfEscapement / 10.0;
  return engine::create_font(r);
}

void release(engine::FontImpl* f) {
  if (f) engine::delete_font(&f->fo);
}

}  // namespace

Font::~Font() { release(realised); }

bool realise(Font& f) {
  if (f.realised) return true;
  if (f.failed) return false;
  f.failed = true;
  const LOGFONTW& lf = f.log;
  LONG height = lf.lfHeight == 0 ? kDefaultCell : lf.lfHeight;
  // A cell height needs the face's proportions first: a realisation at a nominal size.
  engine::FontImpl* font = height < 0 ? make(lf, -double(height)) : make(lf, 64);
  if (!font) return false;
  const IFIMETRICS& m = *font->metrics();
  double units = m.fwdUnitsPerEm > 0 ? m.fwdUnitsPerEm : 2048;
  double ascender = m.fwdWinAscender, descender = m.fwdWinDescender;
  if (ascender + descender <= 0) ascender = units * 0.8, descender = units * 0.2;
  double em = height < 0 ? -double(height) : double(height) * units / (ascender + descender);
  if (height > 0) {
    release(font);
    font = make(lf, em);
    if (!font) return false;
  }
  double scale = em / units;
  f.realised = font;
  f.failed = false;
  f.em = LONG(std::lround(em));
  f.ascent = LONG(std::lround(ascender * scale));
  f.descent = height > 0 ? height - f.ascent : LONG(std::lround(descender * scale));
  return true;
}

Font* selected_font(const DcState& s) {
  Object* o = find(s.font, Kind::Font);
  if (!o || !realise(o->font)) {
    SetLastError(o ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &o->font;
}

std::vector<HGLYPH> text_glyphs(Font& f, const std::u16string& text) {
  std::vector<HGLYPH> out;
  out.reserve(text.size());
  for (char32_t c : engine::glyph_codes(text)) out.push_back(engine::glyph_index(*f.realised, c));
  return out;
}

int64_t advance_of(Font& f, HGLYPH& hg) {
  if (auto it = f.advances.find(hg); it != f.advances.end()) return it->second;
  int64_t a = engine::glyph_advance(*f.realised, hg);
  if (a < 0 && hg != 0) a = engine::glyph_advance(*f.realised, hg = 0);
  if (a >= 0) f.advances.emplace(hg, a);
  return a;
}

int64_t text_advance(Font& f, const std::u16string& text) {
  int64_t total = 0;
  for (HGLYPH hg : text_glyphs(f, text)) {
    int64_t a = advance_of(f, hg);
    if (a < 0) return -1;
    total += a;
  }
  return total;
}

LONG external_leading(const Font& f) {
  const IFIMETRICS& m = *f.realised->metrics();
  double scale = f.realised->em_pixels / std::max<double>(m.fwdUnitsPerEm, 1);
  double hhea_line = double(m.fwdMacAscender) - m.fwdMacDescender + m.fwdMacLineGap;
  return std::max<LONG>(0, LONG(std::lround((hhea_line - (double(m.fwdWinAscender) + m.fwdWinDescender)) * scale)));
}

}  // namespace gdi

using namespace gdi;

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (fault_injected("CreateFontIndirectW")) return nullptr;
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::unique_ptr<Object>(new (std::nothrow) Object(Kind::Font));
  if (!o) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  o->font.log = *lplf;
  std::lock_guard lock(table_mutex());
  HFONT h = static_cast<HFONT>(add(std::move(o)));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  std::lock_guard lock(table_mutex());
  Object* dc = find(hdc, Kind::Dc);
  if (!dc || !lptm) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Font* f = selected_font(dc->dc.state);
  if (!f) return FALSE;
  const IFIMETRICS& m = *f->realised->metrics();
  double scale = f->realised->em_pixels / std::max<double>(m.fwdUnitsPerEm, 1);
  auto scaled = [scale](double units) { return LONG(std::lround(units * scale)); };
  TEXTMETRICW tm{};
  tm.tmAscent = f->ascent;
  tm.tmDescent = f->descent;
  tm.tmHeight = f->ascent + f->descent;
  tm.tmInternalLeading = tm.tmHeight - f->em;
  tm.tmExternalLeading = external_leading(*f);
  tm.tmAveCharWidth = scaled(m.fwdAveCharWidth);
  tm.tmMaxCharWidth = LONG(f->realised->fo.cxMax);
  tm.tmWeight = m.usWinWeight;
  tm.tmDigitizedAspectX = dc->dc.caps.dpi_x;
  tm.tmDigitizedAspectY = dc->dc.caps.dpi_y;
  tm.tmFirstChar = m.wcFirstChar;
  tm.tmLastChar = m.wcLastChar;
  tm.tmDefaultChar = m.wcDefaultChar;
  tm.tmBreakChar = m.wcBreakChar;
  tm.tmItalic = (m.fsSelection & 1) ? 255 : 0;
  tm.tmUnderlined = f->log.lfUnderline ? 255 : 0;
  tm.tmStruckOut = f->log.lfStrikeOut ? 255 : 0;
  bool fixed = m.jWinPitchAndFamily == FIXED_PITCH;
  tm.tmPitchAndFamily = BYTE((f->log.lfPitchAndFamily & 0xF0) | TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = f->log.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : f->log.lfCharSet;
  *lptm = tm;
  return TRUE;
}

// The extent is the sum of the advances by the cell height, in logical units, whatever the
// escapement. A negative count fails; 0 gives the width 0 and the cell height.
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  std::lock_guard lock(table_mutex());
  Object* dc = find(hdc, Kind::Dc);
  if (!dc || !psizl || c < 0 || (c > 0 && !lpString)) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Font* f = selected_font(dc->dc.state);
  if (!f) return FALSE;
  int64_t advance = 0;
  try {
    advance = text_advance(*f, std::u16string(lpString ? lpString : u"", size_t(c)));
  } catch (const std::bad_alloc&) {
    advance = -1;
  }
  if (advance < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *psizl = SIZE{whole_pixels(advance), f->ascent + f->descent};
  return TRUE;
}

// A null buffer asks for the record's size. A font copies as much of its LOGFONTW as the buffer
// holds; the other kinds need room for their whole record. Regions and device contexts have no
// record: 0.
int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  std::lock_guard lock(table_mutex());
  auto give = [&](const void* record, int size, bool partial) {
    if (!pv) return size;
    if (c <= 0 || (!partial && c < size)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    int n = std::min(c, size);
    std::memcpy(pv, record, size_t(n));
    return n;
  };
  if (Object* o = find(h, Kind::Font)) return give(&o->font.log, int(sizeof(LOGFONTW)), true);
  if (Object* o = find(h, Kind::Pen)) {
    LOGPEN lp{o->pen.style, POINT{o->pen.width, 0}, o->pen.colour};
    return give(&lp, int(sizeof lp), false);
  }
  if (Object* o = find(h, Kind::Brush)) {
    LOGBRUSH lb{UINT(o->brush.hollow ? BS_NULL : BS_SOLID), o->brush.colour, 0};
    return give(&lb, int(sizeof lb), false);
  }
  if (Object* o = find(h, Kind::Bitmap)) {
    const SURFOBJ& so = *o->bitmap.so;
    BITMAP bm{0, so.sizlBitmap.cx, so.sizlBitmap.cy, std::abs(so.lDelta), 1, WORD(o->bitmap.bpp),
              o->stock ? nullptr : o->bitmap.bits.get()};
    return give(&bm, int(sizeof bm), false);
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}
