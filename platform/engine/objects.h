// The engine's objects behind the public BRUSHOBJ, XLATEOBJ and CLIPOBJ records. The operating
// system's side (platform/host) builds them; the transfer code reads them. A public record the
// engine did not make is still accepted where its public fields say enough (a solid colour, a
// translation table, a rectangle clip).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <win/winddi.h>

namespace engine {

// ---- Translation ----------------------------------------------------------------------------

struct SourcePalette {
  ULONG type = PAL_RGB;            // PAL_INDEXED, PAL_BITFIELDS, PAL_RGB or PAL_BGR
  std::vector<ULONG> colours;      // PAL_INDEXED: colours with red in the low byte
  ULONG masks[3] = {0, 0, 0};      // PAL_BITFIELDS: red, green, blue
};

enum class TargetKind {
  Mono,     // 1-bit: 0 black, 1 white, chosen by grey >= 128
  Grey,     // 8-bit grey by the luminance weights 30, 59, 11
  Rgb,      // red in the low byte: the byte order of 24-bit and 32-bit bands
  Palette,  // nearest entry of an indexed target palette
};

struct XlateImpl {
  XLATEOBJ xo{};
  SourcePalette source;
  TargetKind target = TargetKind::Rgb;
  std::vector<ULONG> target_palette;
  std::vector<ULONG> table;  // indexed sources: the translation vector behind pulXlate

  ULONG colour_of(ULONG value) const;  // source pixel value to a colour, red in the low byte
  ULONG encode(ULONG colour) const;    // colour to a target pixel value
  ULONG translate(ULONG value) const {
    if (!table.empty()) return value < table.size() ? table[value] : 0;
    return encode(colour_of(value));
  }
};

XlateImpl* create_xlate(const SourcePalette& source, TargetKind target,
                        std::vector<ULONG> target_palette = {});
void delete_xlate(XLATEOBJ* xo);
const XlateImpl* find_xlate(const XLATEOBJ* xo);

// Grey by the luminance weights with integer truncation.
inline ULONG grey_of(ULONG colour) {
  return (30 * (colour & 0xFF) + 59 * ((colour >> 8) & 0xFF) + 11 * ((colour >> 16) & 0xFF)) / 100;
}

// ---- Brushes --------------------------------------------------------------------------------

// The driver's realisation callback: asked once, through BRUSHOBJ_pvGetRbrush, to fill memory it
// takes from BRUSHOBJ_pvAllocRbrush. Returns TRUE when it realised the brush.
using RealiseBrushFn = BOOL (*)(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                                XLATEOBJ* xlate, void* context);

struct BrushImpl {
  BRUSHOBJ bo{};
  ULONG colour = 0;               // logical colour, red in the low byte
  SURFOBJ* pattern = nullptr;     // pattern brushes: the pattern bitmap (caller keeps it alive)
  XLATEOBJ* pattern_xlate = nullptr;
  SURFOBJ* mask = nullptr;        // optional implicit 1-bit mask of the pattern's size
  SURFOBJ* target = nullptr;      // the surface the brush is realised for
  RealiseBrushFn realise = nullptr;
  void* realise_context = nullptr;
  bool realise_asked = false;
  std::unique_ptr<uint8_t[]> rbrush;

  // The pattern translated into a target format, made on first use for that format.
  int cached_bpp = 0;
  std::vector<uint8_t> cached_rows;
  int64_t cached_stride = 0;
};

BrushImpl* create_solid_brush(ULONG pixel, ULONG colour);
BrushImpl* create_pattern_brush(SURFOBJ* pattern, XLATEOBJ* pattern_xlate, SURFOBJ* mask,
                                SURFOBJ* target, RealiseBrushFn realise, void* context);
void delete_brush(BRUSHOBJ* bo);
BrushImpl* find_brush(const BRUSHOBJ* bo);

// ---- Clipping -------------------------------------------------------------------------------

struct ClipImpl {
  CLIPOBJ co{};
  std::vector<RECTL> rects;  // disjoint rectangles of a DC_COMPLEX clip
  std::vector<RECTL> enumeration;
  size_t next = 0;
};

// complexity DC_TRIVIAL ignores rects; DC_RECT uses the first; DC_COMPLEX takes the union of
// all of them, made disjoint.
ClipImpl* create_clip(BYTE complexity, const std::vector<RECTL>& rects);
void delete_clip(CLIPOBJ* co);
const ClipImpl* find_clip(const CLIPOBJ* co);

// Splits a union of rectangles into disjoint ones, row band by row band.
std::vector<RECTL> disjoint_rectangles(const std::vector<RECTL>& rects);

}  // namespace engine
