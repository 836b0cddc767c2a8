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
//
// Colour targets with a 32-bit source whose bytes are the colour (no translation, or an engine
// translation from RGB, BGR or byte-aligned bit fields to colour) take a fast path: each row's
// source pixels are gathered once in red, green, blue, alpha order and blended by the SIMD
// kernels of blend_rows.h, which compute the same values.
#include <algorithm>
#include <cstring>

#include "platform/engine/blend_rows.h"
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

// Whether 32-bit source values map to the colour levels by their bytes, and if so whether red
// and blue change places on the way.
bool byte_order_of(const PixelMap& map, bool& swap) {
  if (map.mode == PixelMap::Identity) return !(swap = false);
  if (map.mode != PixelMap::Object || map.impl->target != TargetKind::Rgb) return false;
  const SourcePalette& p = map.impl->source;
  if (p.type == PAL_RGB) return !(swap = false);
  if (p.type == PAL_BGR) return swap = true;
  if (p.type != PAL_BITFIELDS || p.masks[1] != 0xFF00) return false;
  if (p.masks[0] == 0xFF && p.masks[2] == 0xFF0000) return !(swap = false);
  if (p.masks[0] == 0xFF0000 && p.masks[2] == 0xFF) return swap = true;
  return false;
}

// The fast path over 24 and 32-bit targets (see the top of the file).
void blend_colour_rows(const SurfaceView& trg, const SurfaceView& src, const StretchGeometry& g, bool swap,
                       uint32_t constant, bool per_pixel) {
  NearestMap near(g);
  const LONG widest = g.bounds.right - g.bounds.left;
  std::vector<LONG> columns(size_t(widest) + 1);
  std::vector<uint32_t> source(size_t(widest) + 8);
  std::vector<uint8_t> wide_row(trg.bpp == 24 ? 4 * size_t(widest) + 32 : 0);
  for (const RECTL& p : g.pieces) {
    const LONG n = p.right - p.left;
    bool contiguous = !swap;
    for (LONG k = 0; k < n; ++k) {
      columns[size_t(k)] = near.x(p.left + k);
      contiguous = contiguous && columns[size_t(k)] == columns[0] + k;
    }
    for (LONG y = p.top; y < p.bottom; ++y) {
      const uint32_t* s = reinterpret_cast<const uint32_t*>(src.row(near.y(y)));
      if (contiguous) {
        // Unscaled and in the target's byte order: the source row is read where it lies.
        std::memcpy(source.data(), s + columns[0], 4 * size_t(n));
      } else {
        for (LONG k = 0; k < n; ++k) {
          uint32_t v;
          std::memcpy(&v, s + columns[size_t(k)], 4);
          source[size_t(k)] = swap ? (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16 : v;
        }
      }
      uint8_t* d = trg.row(y) + 4 * int64_t(p.left);
      if (trg.bpp == 32) {
        blend_span(source.data(), d, size_t(n), constant, per_pixel);
        continue;
      }
      d = trg.row(y) + 3 * int64_t(p.left);
      for (LONG k = 0; k < n; ++k) std::memcpy(&wide_row[4 * size_t(k)], d + 3 * k, 3);
      blend_span(source.data(), wide_row.data(), size_t(n), constant, per_pixel);
      for (LONG k = 0; k < n; ++k) std::memcpy(d + 3 * k, &wide_row[4 * size_t(k)], 3);
    }
  }
}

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
  bool swap = false;
  if (fast_paths_enabled() && (trg.bpp == 24 || trg.bpp == 32) && src.bpp == 32 && byte_order_of(b.map, swap)) {
    blend_colour_rows(trg, src, g, swap, b.constant, b.per_pixel);
    return TRUE;
  }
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
