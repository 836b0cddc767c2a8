// Text operations in PDF: the renderer's layout and its font files embedded (see page_pdf_parts.h).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "page_pdf_parts.h"
#include "platform/engine/font_object.h"
#include "platform/host/host.h"
#include "platform/text/unicode.h"

namespace riprender {

namespace {

// A PDF name from a font's PostScript name: regular characters kept, the rest as #xx.
std::string pdf_name(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c > 32 && c < 127 && std::string_view("()<>[]{}/%#").find(char(c)) == std::string_view::npos) {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "#%02X", c);
      out += hex;
    }
  }
  return out.empty() ? "Font" : out;
}

}  // namespace

// A font file and the glyphs the page shows from it.
struct PdfFonts::Face {
  std::string file;
  std::string bytes;  // the whole file
  std::set<unsigned> glyphs;
};

// A font realised as the renderer realises it, for laying out strings.
struct PdfFonts::Realised {
  explicit Realised(const host::FontSpec& spec) : font(spec) {}
  host::Font font;
};

PdfFonts::PdfFonts() = default;
PdfFonts::~PdfFonts() = default;

bool PdfFonts::lay_out(const Operation& op, int dpi, LaidText& out, std::string& error) {
  const std::string where = op_where(op) + ".font: ";
  host::FontSpec spec;
  spec.family = op.font;
  spec.em_pixels = op.size_points * dpi / 72.0;
  spec.weight = op.weight;
  spec.italic = op.italic;
  spec.angle_degrees = op.angle;
  const std::string key = platform::text::utf16_to_utf8(op.font) + "\n" + std::to_string(op.weight) + "\n" + (op.italic ? "i" : "r") + "\n" +
                          pdf_number(spec.em_pixels) + "\n" + pdf_number(op.angle);
  auto& realised = fonts_[key];
  if (!realised) realised = std::make_unique<Realised>(spec);
  const engine::FontImpl* font = realised->font ? engine::find_font(realised->font.get()) : nullptr;
  if (!font) {
    error = where + "cannot make the font \"" + platform::text::utf16_to_utf8(op.font) + "\"";
    return false;
  }
  auto& face = faces_[font->file];
  if (!face) {
    face = std::make_unique<Face>();
    face->file = font->file;
    std::ifstream in(face->file, std::ios::binary);
    face->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A single TrueType or OpenType-TrueType font; a collection cannot be a FontFile2.
  if (face->bytes.size() < 12 || (face->bytes.compare(0, 4, std::string("\0\1\0\0", 4)) != 0 &&
                                  face->bytes.compare(0, 4, "true") != 0)) {
    error = where + "cannot embed the font file " + face->file + " (not a single TrueType font)";
    return false;
  }
  out.font_key = font->file;

  // The renderer's baseline origin: the point rounded to device pixels.
  const POINTL at{LONG(std::lround(op.at.x * dpi / 25.4)), LONG(std::lround(op.at.y * dpi / 25.4))};
  host::GlyphString glyphs(realised->font, op.text, at);
  const STROBJ* so = glyphs.get();
  if (!so) {
    error = where + "cannot lay out the string";
    return false;
  }
  const RECTL box = glyphs.bounds();
  out.box_left = box.left, out.box_top = box.top, out.box_right = box.right, out.box_bottom = box.bottom;
  out.empty = so->cGlyphs == 0;
  if (out.empty) return true;

  // Text space: one unit an em, the baseline along (cos a, -sin a) in device pixels and the em's
  // up vector along (-sin a, -cos a).
  const double em = font->em_pixels, c = font->cos_a, s = font->sin_a;
  const IFIMETRICS* metrics = font->metrics();
  const double units = metrics && metrics->fwdUnitsPerEm > 0 ? metrics->fwdUnitsPerEm : 2048;
  out.show = pdf_number(em * c) + " " + pdf_number(-em * s) + " " + pdf_number(-em * s) + " " + pdf_number(-em * c) + " " +
             pdf_number(so->pgp[0].ptl.x) + " " + pdf_number(so->pgp[0].ptl.y) + " Tm\n[";
  // Each glyph's place along the baseline in ems from the first; after a glyph the reader moves
  // by its width (W), and the TJ number after it corrects the move to the next glyph's place.
  auto along = [&](const GLYPHPOS& g) {
    return ((g.ptl.x - so->pgp[0].ptl.x) * c - (g.ptl.y - so->pgp[0].ptl.y) * s) / em;
  };
  FT_Face ft = font->face;
  for (ULONG i = 0; i < so->cGlyphs; ++i) {
    const unsigned gid = unsigned(so->pgp[i].hg) & 0xFFFF;
    face->glyphs.insert(gid);
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%04X>", gid);
    out.show += hex;
    if (i + 1 == so->cGlyphs) break;
    FT_Fixed advance = 0;
    if (!ft || FT_Get_Advance(ft, gid, FT_LOAD_NO_SCALE, &advance)) advance = 0;
    const double width = std::round(advance * 1000.0 / units);
    const double adjust = 1000 * (along(so->pgp[i]) - along(so->pgp[i + 1])) + width;
    if (std::fabs(adjust) >= 0.0005) out.show += pdf_number(std::round(adjust * 1000) / 1000);
  }
  out.show += "] TJ";
  return true;
}

std::string PdfFonts::content(const LaidText& text, const std::string& name) {
  return "BT " + name + " 1 Tf " + text.show + " ET\n";
}

std::string PdfFonts::font_dictionary(const std::string& font_key, const Add& add, const AddStream& add_stream) {
  auto it = faces_.find(font_key);
  if (it == faces_.end()) return {};
  const Face& face = *it->second;
  const std::string& bytes = face.bytes;  // checked by lay_out

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) return {};
  std::unique_ptr<FT_LibraryRec_, void (*)(FT_Library)> library_guard(library, [](FT_Library l) { FT_Done_FreeType(l); });
  FT_Face ft = nullptr;
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &ft))
    return {};
  const double units = ft->units_per_EM ? ft->units_per_EM : 2048;
  auto scaled = [&](double v) { return pdf_number(std::round(v * 1000 / units)); };
  const char* postscript = FT_Get_Postscript_Name(ft);
  const std::string name = pdf_name(postscript ? postscript : "");

  std::string widths;
  for (unsigned gid : face.glyphs) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(ft, gid, FT_LOAD_NO_SCALE, &advance)) advance = 0;
    widths += ' ';
    widths += std::to_string(gid);
    widths += " [";
    widths += scaled(double(advance));
    widths += ']';
  }
  double cap_height = ft->ascender;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version >= 2 && os2->sCapHeight)
    cap_height = os2->sCapHeight;
  double italic_angle = 0;
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST)))
    italic_angle = post->italicAngle / 65536.0;
  // Nonsymbolic (32), and italic (64) when the face slants.
  const int flags = 32 | (italic_angle != 0 ? 64 : 0);
  const std::string descriptor =
      "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) + " /FontBBox [" +
      scaled(double(ft->bbox.xMin)) + " " + scaled(double(ft->bbox.yMin)) + " " + scaled(double(ft->bbox.xMax)) + " " +
      scaled(double(ft->bbox.yMax)) + "] /ItalicAngle " + pdf_number(italic_angle) + " /Ascent " +
      scaled(double(ft->ascender)) + " /Descent " + scaled(double(ft->descender)) + " /CapHeight " + scaled(cap_height) +
      " /StemV 80";
  FT_Done_Face(ft);

  uLongf size = compressBound(uLong(bytes.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                uLong(bytes.size()), 6) != Z_OK)
    return {};
  packed.resize(size);
  const std::string length = std::to_string(bytes.size());
  const int file = add_stream("/Length1 " + length + " /Filter /FlateDecode", packed);
  const int described = add(descriptor + " /FontFile2 " + std::to_string(file) + " 0 R >>");
  const int descendant =
      add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
          std::to_string(described) + " 0 R /DW 1000 /W [" + widths + " ] /CIDToGIDMap /Identity >>");
  return "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
         std::to_string(descendant) + " 0 R] >>";
}

}  // namespace riprender
