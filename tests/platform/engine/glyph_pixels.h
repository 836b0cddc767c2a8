// A glyph's bitmap as the font hands it out, and its set pixels relative to the glyph position.
#pragma once

#include <set>
#include <utility>

#include <win/winddi.h>

namespace glyph_pixels {

using Pixels = std::set<std::pair<long, long>>;

inline const GLYPHBITS* bits_of(FONTOBJ* fo, HGLYPH hg) {
  PVOID out = nullptr;
  if (FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &hg, &out) != 1 || !out) return nullptr;
  return static_cast<GLYPHDEF*>(out)->pgb;
}

inline Pixels ink_of(const GLYPHBITS* gb) {
  Pixels out;
  LONG stride = (gb->sizlBitmap.cx + 7) / 8;
  for (LONG y = 0; y < gb->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < gb->sizlBitmap.cx; ++x)
      if (gb->aj[y * stride + x / 8] & (0x80 >> (x % 8))) out.insert({gb->ptlOrigin.x + x, gb->ptlOrigin.y + y});
  return out;
}

}  // namespace glyph_pixels
