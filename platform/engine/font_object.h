// The engine's realised font behind the public FONTOBJ: one FreeType face at one em size and
// one escapement angle, its metrics as IFIMETRICS, its notional-to-device transform and a cache
// of its glyphs (hinted advances and monochrome bitmaps).
//
// Spaces: notional space is the face's design grid, y up, fwdUnitsPerEm units to the em. Device
// space is pixels, y down. The font's transform takes notional to device: the baseline runs
// along (cos a, -sin a) and the em's up vector along (-sin a, -cos a), where a is the
// counter-clockwise escapement angle, scaled by em pixels / units per em.
//
// A font is opened from a file that the font configuration resolves for a family name, or from
// the bytes of a font program the caller hands over (any format FreeType opens); the bytes are
// kept with the font for as long as its face lives.
//
// A font made with a glyph matrix instead of a size and angle: a glyph point (u, v) in ems (v up)
// lands at the glyph origin plus (m0 u + m2 v, m1 u + m3 v) device pixels. Its transform is that
// matrix over the units per em, so notional (0, units per em) goes to (m2, m3), the em's up
// vector; its glyphs are unhinted outlines under the whole matrix (hinting assumes an upright
// grid that such a matrix does not keep), and its advances are the transformed design advances
// measured along the baseline direction (m0, m1).
//
// Other glyphs are hinted (FreeType's TrueType hinting, which keeps the design advances; see
// font_glyph) and rendered one bit per pixel. Each glyph is loaded once upright for its advance
// (the hinted advance, whole pixels) and, unless the font is a device font, rendered once with
// the rotation applied after hinting. A device font (FO_TYPE_DEVICE) has metrics, a transform
// and advances but no glyph bitmaps: the device draws it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <win/winddi.h>

#include "platform/engine/xform.h"

struct FT_FaceRec_;

namespace engine {

struct FontRequest {
  std::u16string family = u"Arial";  // resolved through the platform's font configuration
  double em_pixels = 0;
  int weight = 400;
  bool italic = false;
  double angle_degrees = 0;
  bool device = false;
  // The bytes of a font file; when set, family, weight and italic are not used.
  std::shared_ptr<const std::vector<uint8_t>> program;
  int face_index = 0;
  // The glyph matrix (see above); when set, em_pixels and angle_degrees are not used.
  bool has_matrix = false;
  double matrix[4] = {0, 0, 0, 0};
};

// Em sizes the engine realises: above 0, up to this many pixels (about 980 points at 600 dots
// per inch). A glyph bitmap of the largest size stays below 10 MB.
constexpr double kMaxEmPixels = 8192;

struct Glyph {
  int64_t advance = 0;                 // hinted advance along the baseline, 26.6 pixels
  bool rendered = false;               // bitmap made (never for device fonts)
  GLYPHDEF def{};                      // def.pgb points into bits
  std::unique_ptr<uint64_t[]> bits;    // GLYPHBITS with its rows
};

struct FontImpl {
  FONTOBJ fo{};
  FT_FaceRec_* face = nullptr;
  std::shared_ptr<const std::vector<uint8_t>> program;  // the face reads these bytes
  std::string file;                    // empty for a font made from a program
  std::string family;
  bool transformed = false;            // made with a glyph matrix: unhinted, transformed glyphs
  long char_size = 0;                  // 26.6 em the face is set to
  long matrix[4] = {0, 0, 0, 0};       // 16.16: the glyph matrix over the char size, y up
  double em_pixels = 0;
  double cos_a = 1, sin_a = 0;         // escapement direction: device (cos a, -sin a)
  double angle_degrees = 0;
  LONG ascent = 0, descent = 0;        // whole pixels above and below the baseline
  XformImpl* xform = nullptr;
  std::unique_ptr<uint64_t[]> ifi;     // IFIMETRICS followed by its name strings
  std::mutex mutex;                    // the face and the cache are one caller's at a time
  std::unordered_map<HGLYPH, std::unique_ptr<Glyph>> glyphs;

  ~FontImpl();
  bool is_device() const { return (fo.flFontType & FO_TYPE_DEVICE) != 0; }
  IFIMETRICS* metrics() const { return reinterpret_cast<IFIMETRICS*>(ifi.get()); }
};

// Null when the request cannot be realised: a size out of range, a glyph matrix that is singular,
// not finite or whose em vectors are longer than kMaxEmPixels, no font configuration, a face
// FreeType cannot open.
FontImpl* create_font(const FontRequest& request);
void delete_font(FONTOBJ* fo);
FontImpl* find_font(const FONTOBJ* fo);

// The glyph of a character (0, the face's missing glyph, when it has none).
HGLYPH glyph_index(FontImpl& font, char32_t code);
// Whether the face has a glyph of that index.
bool has_glyph(const FontImpl& font, HGLYPH hg);
// The glyph with its advance and, for outline fonts, its bitmap; null when FreeType cannot load
// it. The pointer stays valid while the font lives. Takes the font's mutex.
const Glyph* font_glyph(FontImpl& font, HGLYPH hg);

}  // namespace engine
