// EngAlphaBlend: the source rectangle, scaled onto the target rectangle by the nearest rule,
// composited over the target with AC_SRC_OVER.
//
// Levels: 1 and 8-bit targets blend one grey level; 24 and 32-bit targets blend red, green and
// blue and a 32-bit target keeps its top byte. A 1-bit pixel is level 0 or 255, and the blended
// level comes back screened with the engine's ordered screen (halftone.h). The call carries no
// halftone origin, so the screen's entry (0, 0) lies on the target rectangle's top-left corner:
// the dots are fixed to the picture, and a driver that draws a page in bands (passing the same
// rectangle moved with each band and clipping to the band) gets the same dots for any band
// height. Pixels that blend to 0 or 255 stay black or white. Source pixels are brought to these levels through the
// translation object (an engine translation gives the colour, and its grey on grey targets) or
// are taken as target values. Other target formats are refused.
//
// With constant alpha A = SourceConstantAlpha alone:  out = (s A + d (255 - A) + 127) / 255.
// With AC_SRC_ALPHA the source is premultiplied and carries its alpha in the top byte of each
// 32-bit pixel:  a = (alpha A + 127) / 255,  s' = (s A + 127) / 255,
//                out = min(255, s' + (d (255 - a) + 127) / 255).
// The target rectangle must be well-ordered: blending does not mirror.
#include <algorithm>

#include "platform/engine/formats.h"
#include "platform/engine/halftone.h"
#include "platform/engine/stretch.h"
#include "platform/engine/transfer.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

struct Blender {
  PixelMap map;
  int levels = 0;  // 1 grey, 3 colour
  int bpp = 0;
  uint32_t constant = 255;
  bool per_pixel = false;

  void source_levels(uint32_t v, uint8_t* out) const {
    if (map.mode == PixelMap::Object) {
      ULONG colour = map.impl->colour_of(v);
      if (levels == 1) out[0] = uint8_t(grey_of(colour));
      else out[0] = uint8_t(colour), out[1] = uint8_t(colour >> 8), out[2] = uint8_t(colour >> 16);
      return;
    }
    map.target_levels(map.value(v), out);
  }

  ScreenPhase screen;

  uint32_t blend(uint32_t source, uint32_t dest, LONG x, LONG y) const {
    uint8_t s[4] = {}, d[4] = {};
    source_levels(source, s);
    map.target_levels(dest, d);
    uint32_t a = per_pixel ? ((source >> 24) * constant + 127) / 255 : constant;
    for (int c = 0; c < levels; ++c) {
      uint32_t v;
      if (per_pixel) v = std::min<uint32_t>(255, (s[c] * constant + 127) / 255 + (d[c] * (255 - a) + 127) / 255);
      else v = (s[c] * constant + d[c] * (255 - constant) + 127) / 255;
      d[c] = uint8_t(v);
    }
    switch (bpp) {
      case 1: return screen.light(d[0], x, y) ? 1 : 0;
      case 8: return d[0];
      case 24: return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16;
      default: return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | (dest & 0xFF000000u);
    }
  }
};

BOOL alpha_blend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  SurfaceView trg, src;
  StretchGeometry g;
  if (!pBlendObj || !prclDest || !prclSrc || !view_surface(psoDest, trg) || !view_surface(psoSrc, src))
    return FALSE;
  const BLENDFUNCTION& f = pBlendObj->BlendFunction;
  Blender b;
  b.bpp = trg.bpp;
  b.levels = trg.bpp == 1 || trg.bpp == 8 ? 1 : trg.bpp == 24 || trg.bpp == 32 ? 3 : 0;
  b.per_pixel = (f.AlphaFormat & AC_SRC_ALPHA) != 0;
  b.constant = f.SourceConstantAlpha;
  if (f.BlendOp != AC_SRC_OVER || b.levels == 0 || (b.per_pixel && src.bpp != 32)) return FALSE;
  if (!stretch_geometry(trg, src, pco, *prclDest, *prclSrc, false, g)) return FALSE;
  if (g.pieces.empty()) return TRUE;
  b.map = PixelMap::make(pxlo, trg.bpp);
  b.screen = ScreenPhase(POINTL{g.norm.left, g.norm.top});
  detach_from_target(trg, src, g.src);
  NearestMap near(g);
  std::vector<uint8_t> row(size_t((int64_t(g.bounds.right - g.bounds.left) * trg.bpp + 7) / 8) + 8);
  for (const RECTL& p : g.pieces) {
    LONG n = p.right - p.left;
    for (LONG y = p.top; y < p.bottom; ++y) {
      const uint8_t* s = src.row(near.y(y));
      const uint8_t* d = trg.row(y);
      for (LONG k = 0; k < n; ++k)
        write_pixel(row.data(), trg.bpp, k,
                    b.blend(read_pixel(s, src.bpp, near.x(p.left + k)), read_pixel(d, trg.bpp, p.left + k), p.left + k, y));
      store_row(trg, y, p.left, n, row.data(), nullptr);
    }
  }
  return TRUE;
}

}  // namespace

}  // namespace engine

using namespace engine;

BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngAlphaBlend"))
    ok = alpha_blend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
  if (platform::testing::call_log_active())
    log_scaled_call("EngAlphaBlend", psoSrc, nullptr, pco, pxlo, prclDest, prclSrc, 0, nullptr, 0, ok);
  return ok;
}
