// FONTOBJ and its services: realising a face at a size and angle, its metrics, its transform
// and its glyphs.
#include "platform/engine/font_object.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/engine/font_config.h"
#include "platform/engine/registry.h"

namespace engine {

namespace {

// One FreeType library for the process. Opening and closing faces goes through its mutex;
// work on one face goes through that font's own mutex.
struct Library {
  std::mutex mutex;
  FT_Library lib = nullptr;
  Library() {
    if (FT_Init_FreeType(&lib)) lib = nullptr;
  }
};

Library& library() {
  static Library* l = new Library;  // kept to exit: fonts may be released by static destructors
  return *l;
}

Registry<FONTOBJ, FontImpl>& registry() {
  static Registry<FONTOBJ, FontImpl> r;
  return r;
}

std::atomic<ULONG> next_uniq{1};

FWORD fword(long v) {
  return FWORD(std::clamp<long>(v, std::numeric_limits<FWORD>::min(), std::numeric_limits<FWORD>::max()));
}

// Cosine and sine of an angle in degrees, exact at the multiples of 90 degrees.
void direction(double degrees, double& c, double& s) {
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360.0;
  if (a == 0) c = 1, s = 0;
  else if (a == 90) c = 0, s = 1;
  else if (a == 180) c = -1, s = 0;
  else if (a == 270) c = 0, s = -1;
  else c = std::cos(a * M_PI / 180.0), s = std::sin(a * M_PI / 180.0);
}

// Names in IFIMETRICS are UTF-16 strings after the record; face names are ASCII in practice,
// other bytes become '?'.
std::u16string widen(const char* s) {
  std::u16string out;
  for (; s && *s; ++s) out.push_back(static_cast<unsigned char>(*s) < 0x80 ? char16_t(*s) : u'?');
  return out;
}

void fill_metrics(FontImpl& f, FT_Face face) {
  std::u16string family = widen(face->family_name), style = widen(face->style_name);
  std::u16string full = family + (style.empty() ? u"" : u" " + style);
  const char* ps = FT_Get_Postscript_Name(face);
  std::u16string unique = widen(ps ? ps : "");
  const std::u16string* names[] = {&family, &style, &full, &unique};
  size_t bytes = sizeof(IFIMETRICS);
  for (auto* n : names) bytes += (n->size() + 1) * sizeof(char16_t);
  f.ifi.reset(new uint64_t[(bytes + 7) / 8]());
  auto* base = reinterpret_cast<uint8_t*>(f.ifi.get());
  IFIMETRICS& m = *f.metrics();
  PTRDIFF* offsets[] = {&m.dpwszFamilyName, &m.dpwszStyleName, &m.dpwszFaceName, &m.dpwszUniqueName};
  size_t at = sizeof(IFIMETRICS);
  for (int i = 0; i < 4; ++i) {
    *offsets[i] = PTRDIFF(at);
    std::memcpy(base + at, names[i]->c_str(), (names[i]->size() + 1) * sizeof(char16_t));
    at += (names[i]->size() + 1) * sizeof(char16_t);
  }
  m.cjThis = ULONG(bytes);

  m.fwdUnitsPerEm = fword(face->units_per_EM);
  m.fwdMacAscender = fword(face->ascender);
  m.fwdMacDescender = fword(face->descender);
  m.fwdMacLineGap = fword(face->height - face->ascender + face->descender);
  m.fwdMaxCharInc = fword(face->max_advance_width);
  m.fwdUnderscoreSize = fword(face->underline_thickness);
  m.fwdUnderscorePosition = fword(face->underline_position);
  m.rclFontBox = RECTL{LONG(face->bbox.xMin), LONG(face->bbox.yMax), LONG(face->bbox.xMax), LONG(face->bbox.yMin)};
  m.usWinWeight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  m.fwdWinAscender = m.fwdMacAscender;
  m.fwdWinDescender = fword(-face->descender);
  m.fwdTypoAscender = m.fwdMacAscender;
  m.fwdTypoDescender = m.fwdMacDescender;
  m.fwdTypoLineGap = m.fwdMacLineGap;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    m.usWinWeight = os2->usWeightClass;
    m.fsSelection = os2->fsSelection;
    m.fsType = os2->fsType;
    m.fwdWinAscender = fword(os2->usWinAscent);
    m.fwdWinDescender = fword(os2->usWinDescent);
    m.fwdTypoAscender = fword(os2->sTypoAscender);
    m.fwdTypoDescender = fword(os2->sTypoDescender);
    m.fwdTypoLineGap = fword(os2->sTypoLineGap);
    m.fwdAveCharWidth = fword(os2->xAvgCharWidth);
    m.fwdSubscriptXSize = fword(os2->ySubscriptXSize);
    m.fwdSubscriptYSize = fword(os2->ySubscriptYSize);
    m.fwdSubscriptXOffset = fword(os2->ySubscriptXOffset);
    m.fwdSubscriptYOffset = fword(os2->ySubscriptYOffset);
    m.fwdSuperscriptXSize = fword(os2->ySuperscriptXSize);
    m.fwdSuperscriptYSize = fword(os2->ySuperscriptYSize);
    m.fwdSuperscriptXOffset = fword(os2->ySuperscriptXOffset);
    m.fwdSuperscriptYOffset = fword(os2->ySuperscriptYOffset);
    m.fwdStrikeoutSize = fword(os2->yStrikeoutSize);
    m.fwdStrikeoutPosition = fword(os2->yStrikeoutPosition);
    if (os2->version >= 2) {
      m.fwdCapHeight = fword(os2->sCapHeight);
      m.fwdXHeight = fword(os2->sxHeight);
    }
    m.wcFirstChar = WCHAR(os2->usFirstCharIndex);
    m.wcLastChar = WCHAR(os2->usLastCharIndex);
    std::memcpy(m.achVendId, os2->achVendID, 4);
    std::memcpy(&m.panose, os2->panose, sizeof(m.panose));
  }
  if (auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD))) m.fwdLowestPPEm = fword(head->Lowest_Rec_PPEM);
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
    m.lItalicAngle = LONG(std::lround(post->italicAngle / 65536.0 * 10));  // tenths of a degree
  m.chFirstChar = BYTE(std::min<unsigned>(m.wcFirstChar, 0xFF));
  m.chLastChar = BYTE(std::min<unsigned>(m.wcLastChar, 0xFF));
  m.wcDefaultChar = m.chDefaultChar = '?';
  m.wcBreakChar = m.chBreakChar = ' ';
  m.ptlBaseline = POINTL{1, 0};
  m.ptlAspect = POINTL{1, 1};
  m.ptlCaret = POINTL{0, 1};
  m.jWinPitchAndFamily = FT_IS_FIXED_WIDTH(face) ? 1 : 2;  // FIXED_PITCH or VARIABLE_PITCH
}

// Copies a rendered monochrome bitmap into a GLYPHBITS: rows of whole bytes, first row on top,
// pixel x under bit 0x80 >> (x mod 8); the origin is the top-left pixel's offset from the
// glyph's position. An empty glyph (a space) is one clear pixel, as the platform hands it out.
bool copy_bitmap(Glyph& g, FT_GlyphSlot slot) {
  const FT_Bitmap& bm = slot->bitmap;
  bool empty = bm.width == 0 || bm.rows == 0;
  if (!empty && bm.pixel_mode != FT_PIXEL_MODE_MONO) return false;
  LONG w = empty ? 1 : LONG(bm.width), h = empty ? 1 : LONG(bm.rows);
  size_t stride = size_t(w + 7) / 8;
  size_t bytes = offsetof(GLYPHBITS, aj) + stride * size_t(h);
  bytes = std::max(bytes, sizeof(GLYPHBITS));
  g.bits.reset(new (std::nothrow) uint64_t[(bytes + 7) / 8]());
  if (!g.bits) return false;
  auto* gb = reinterpret_cast<GLYPHBITS*>(g.bits.get());
  gb->sizlBitmap = SIZEL{w, h};
  gb->ptlOrigin = empty ? POINTL{0, 0} : POINTL{slot->bitmap_left, -slot->bitmap_top};
  if (!empty) {
    int pitch = bm.pitch;
    const uint8_t* top = pitch >= 0 ? bm.buffer : bm.buffer + int64_t(h - 1) * -pitch;
    uint8_t tail = (w & 7) ? uint8_t(0xFF00u >> (w & 7)) : 0xFF;
    for (LONG y = 0; y < h; ++y) {
      uint8_t* dst = gb->aj + size_t(y) * stride;
      std::memcpy(dst, top + int64_t(y) * pitch, stride);
      dst[stride - 1] &= tail;
    }
  }
  g.def.pgb = gb;
  g.rendered = true;
  return true;
}

}  // namespace

FontImpl::~FontImpl() {
  if (xform) delete_xform(&xform->xo);
  if (face) {
    std::lock_guard lock(library().mutex);
    FT_Done_Face(face);
  }
}

namespace {

// The size and direction a request asks for: from the glyph matrix when it has one, else from
// its em size and escapement angle. False when they cannot be realised.
struct Geometry {
  double em_pixels = 0;           // length of the em's up vector
  double cos_a = 1, sin_a = 0;    // baseline direction, device (cos a, -sin a)
  double angle_degrees = 0;
  long char_size = 0;             // 26.6
};

bool geometry_of(const FontRequest& r, Geometry& g) {
  if (!r.has_matrix) {
    if (!(r.em_pixels > 0) || !(r.em_pixels <= kMaxEmPixels) || !std::isfinite(r.angle_degrees)) return false;
    g.em_pixels = r.em_pixels;
    g.angle_degrees = r.angle_degrees;
    direction(r.angle_degrees, g.cos_a, g.sin_a);
    g.char_size = std::lround(r.em_pixels * 64);
    return g.char_size > 0;
  }
  const double* m = r.matrix;
  double det = m[0] * m[3] - m[1] * m[2];
  double across = std::hypot(m[0], m[1]), up = std::hypot(m[2], m[3]);
  if (!std::isfinite(det) || det == 0 || !(across <= kMaxEmPixels) || !(up <= kMaxEmPixels)) return false;
  g.em_pixels = up;
  g.cos_a = m[0] / across;
  g.sin_a = -m[1] / across;
  g.angle_degrees = std::atan2(g.sin_a, g.cos_a) * 180.0 / M_PI;
  // The face is scaled to the longer em vector and the matrix over that size, entries of at most
  // one, goes to FreeType in 16.16: the outline keeps 26.6 precision at the em.
  g.char_size = std::max(1L, std::lround(std::max(across, up) * 64));
  return true;
}

// The glyph matrix over the char size, as FreeType applies it to outlines in y-up space:
// device y is down, so the rows that give y are negated.
void normalised_matrix(const double m[4], long char_size, long out[4]) {
  double s = char_size / 64.0;
  double rows[4] = {m[0] / s, m[2] / s, -m[1] / s, -m[3] / s};  // xx, xy, yx, yy
  for (int i = 0; i < 4; ++i) out[i] = std::lround(rows[i] * 65536.0);
}

bool open_face(const FontRequest& r, FontImpl& f, int& index) {
  FontFile file;
  if (r.program) {
    if (r.program->empty() || r.face_index < 0) return false;
    f.program = r.program;
    index = r.face_index;
  } else {
    if (!resolve_font(r.family, r.weight, r.italic, file)) return false;
    f.file = file.path;
    index = file.index;
  }
  Library& lib = library();
  std::lock_guard lock(lib.mutex);
  if (!lib.lib) return false;
  FT_Error e = f.program ? FT_New_Memory_Face(lib.lib, f.program->data(), FT_Long(f.program->size()), index, &f.face)
                         : FT_New_Face(lib.lib, file.path.c_str(), index, &f.face);
  if (e) {
    f.face = nullptr;
    return false;
  }
  f.family = f.face->family_name ? f.face->family_name : file.family;
  return true;
}

}  // namespace

FontImpl* create_font(const FontRequest& r) {
  Geometry geo;
  if (!geometry_of(r, geo)) return nullptr;
  auto f = std::unique_ptr<FontImpl>(new (std::nothrow) FontImpl);
  if (!f) return nullptr;
  int index = 0;
  if (!open_face(r, *f, index)) return nullptr;
  FT_Face face = f->face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 || FT_Set_Char_Size(face, 0, geo.char_size, 72, 72))
    return nullptr;
  f->transformed = r.has_matrix;
  f->char_size = geo.char_size;
  f->em_pixels = geo.em_pixels;
  f->angle_degrees = geo.angle_degrees;
  f->cos_a = geo.cos_a, f->sin_a = geo.sin_a;
  fill_metrics(*f, face);

  double s = geo.em_pixels / face->units_per_EM;
  XFORML xf{FLOATL(s * f->cos_a), FLOATL(-s * f->sin_a), FLOATL(-s * f->sin_a), FLOATL(-s * f->cos_a), 0, 0};
  if (r.has_matrix) {
    const double* m = r.matrix;
    const double u = face->units_per_EM;
    xf = XFORML{FLOATL(m[0] / u), FLOATL(m[1] / u), FLOATL(m[2] / u), FLOATL(m[3] / u), 0, 0};
    normalised_matrix(m, geo.char_size, f->matrix);
    f->ascent = LONG(std::ceil(face->ascender * s));
    f->descent = LONG(std::ceil(-face->descender * s));
  } else {
    f->ascent = LONG((face->size->metrics.ascender + 63) >> 6);
    f->descent = LONG((-face->size->metrics.descender + 63) >> 6);
  }
  f->xform = create_xform(xf);
  if (!f->xform) return nullptr;

  FONTOBJ& fo = f->fo;
  fo.iUniq = next_uniq++;
  fo.iFace = ULONG(index) + 1;
  fo.cxMax = r.has_matrix ? ULONG(std::ceil(face->max_advance_width * std::hypot(r.matrix[0], r.matrix[1]) /
                                            face->units_per_EM))
                          : ULONG((face->size->metrics.max_advance + 63) >> 6);
  fo.flFontType = r.device ? FO_TYPE_DEVICE : FO_TYPE_TRUETYPE;
  fo.iTTUniq = fo.iUniq;
  fo.pvProducer = f.get();

  FontImpl* impl = f.release();
  return registry().add(&impl->fo, impl);
}

void delete_font(FONTOBJ* fo) { registry().remove(fo); }

FontImpl* find_font(const FONTOBJ* fo) {
  return registry().find(fo);
}

HGLYPH glyph_index(FontImpl& f, char32_t code) {
  std::lock_guard lock(f.mutex);
  return HGLYPH(FT_Get_Char_Index(f.face, FT_ULong(code)));
}

bool has_glyph(const FontImpl& f, HGLYPH hg) { return hg < ULONG(f.face->num_glyphs); }

namespace {

// A glyph of a font made with a glyph matrix: the unhinted outline under the whole matrix; the
// advance is the transformed one, measured along the baseline.
bool load_transformed(FontImpl& f, HGLYPH hg, Glyph& g) {
  FT_Face face = f.face;
  FT_Matrix m{f.matrix[0], f.matrix[1], f.matrix[2], f.matrix[3]};
  FT_Set_Transform(face, &m, nullptr);
  FT_Error e = FT_Load_Glyph(face, hg, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  FT_Set_Transform(face, nullptr, nullptr);
  if (e) return false;
  // FreeType's advance is y up; the baseline runs along device (cos a, -sin a).
  const FT_Vector& a = face->glyph->advance;
  g.advance = std::llround(double(a.x) * f.cos_a + double(a.y) * f.sin_a);
  return true;
}

// A glyph of a font made with a size and angle: hinted upright for its advance, turned after.
bool load_hinted(FontImpl& f, HGLYPH hg, Glyph& g) {
  FT_Face face = f.face;
  // FreeType's default TrueType hinting fits outlines to the pixel grid but keeps each design
  // advance, scaled to the whole-pixel em and rounded: advance = round(hmtx * ppem / units per
  // em), halves up, ppem the em rounded to whole pixels. That keeps the metrics of the faces
  // the configuration maps to (the full hinting of FT_LOAD_TARGET_MONO moves advances by up to
  // five pixels at print sizes). The instructions run upright; a rotation is applied to the
  // hinted outline afterwards, and the outline is rendered to one bit per pixel.
  const FT_Int32 flags = FT_LOAD_TARGET_NORMAL;
  FT_Set_Transform(face, nullptr, nullptr);
  if (FT_Load_Glyph(face, hg, flags)) return false;
  g.advance = face->glyph->advance.x;
  if (!f.is_device() && (f.sin_a != 0 || f.cos_a != 1)) {
    FT_Matrix m{FT_Fixed(std::lround(f.cos_a * 65536)), FT_Fixed(std::lround(-f.sin_a * 65536)),
                FT_Fixed(std::lround(f.sin_a * 65536)), FT_Fixed(std::lround(f.cos_a * 65536))};
    FT_Set_Transform(face, &m, nullptr);
    FT_Error e = FT_Load_Glyph(face, hg, flags);
    FT_Set_Transform(face, nullptr, nullptr);
    if (e) return false;
  }
  return true;
}

}  // namespace

const Glyph* font_glyph(FontImpl& f, HGLYPH hg) {
  std::lock_guard lock(f.mutex);
  if (auto it = f.glyphs.find(hg); it != f.glyphs.end()) return it->second.get();
  FT_Face face = f.face;
  if (!has_glyph(f, hg)) return nullptr;
  auto g = std::make_unique<Glyph>();
  if (!(f.transformed ? load_transformed(f, hg, *g) : load_hinted(f, hg, *g))) return nullptr;
  if (!f.is_device()) {
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO))
      return nullptr;
    if (!copy_bitmap(*g, face->glyph)) return nullptr;
  }
  Glyph* out = g.get();
  f.glyphs.emplace(hg, std::move(g));
  return out;
}

}  // namespace engine

using namespace engine;

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  FontImpl* f = find_font(pfo);
  return f ? f->metrics() : nullptr;
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  FontImpl* f = find_font(pfo);
  return f && f->xform ? &f->xform->xo : nullptr;
}

// FO_GLYPHBITS: the first of the cGlyph handles. *ppvGlyph receives a record that starts with
// the glyph's GLYPHDEF (whose pgb is the bitmap), as the platform's glyph data does; the record
// belongs to the font. Returns 1, or 0 for a device font, an unknown glyph, another mode or bad
// arguments. Outlines (FO_PATHOBJ) are not handed out.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  FontImpl* f = find_font(pfo);
  if (ppvGlyph) *ppvGlyph = nullptr;
  if (!f || iMode != FO_GLYPHBITS || cGlyph == 0 || !phg || !ppvGlyph || f->is_device()) return 0;
  const Glyph* g = font_glyph(*f, phg[0]);
  if (!g || !g->rendered) return 0;
  *ppvGlyph = const_cast<GLYPHDEF*>(&g->def);
  return 1;
}
