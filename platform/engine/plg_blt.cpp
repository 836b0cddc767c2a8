// EngPlgBlt: a source rectangle mapped onto the parallelogram of three corners in 28.4 fixed
// point: pptfx[0] receives the source rectangle's top-left corner, pptfx[1] its top-right and
// pptfx[2] its bottom-left; the fourth corner follows.
//
// A target pixel is drawn when its centre Q lies in the parallelogram: with A = P1 - P0 and
// B = P2 - P0, Q - P0 = u A + v B with 0 <= u < 1 and 0 <= v < 1 (the edges through P0 belong
// to it, the opposite ones do not). It shows source pixel (floor(u w), floor(v h)) of the w x h
// source rectangle, translated, in every stretch mode; where the mask (scaled with the source,
// its pixel at the mask point matching the source rectangle's top-left) is 0 the target keeps its
// pixel. u and v are exact fractions of 128-bit integers, so an axis-aligned parallelogram gives
// the same pixels as EngStretchBlt with COLORONCOLOR. Collinear corners draw nothing.
#include <algorithm>

#include "platform/engine/formats.h"
#include "platform/engine/stretch.h"
#include "platform/engine/transfer.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

using Wide = __int128;

struct Parallelogram {
  int64_t x0, y0, ax, ay, bx, by;
  Wide det;

  // Source pixel of the target pixel (x, y), or false when its centre is outside.
  bool source_of(LONG x, LONG y, int64_t w, int64_t h, int64_t& sx, int64_t& sy) const {
    int64_t dx = 16 * int64_t(x) + 8 - x0, dy = 16 * int64_t(y) + 8 - y0;
    Wide nu = Wide(dx) * by - Wide(dy) * bx, nv = Wide(ax) * dy - Wide(ay) * dx;
    if (det < 0) nu = -nu, nv = -nv;
    Wide d = det < 0 ? -det : det;
    if (nu < 0 || nu >= d || nv < 0 || nv >= d) return false;
    sx = int64_t(nu * w / d);
    sy = int64_t(nv * h / d);
    return true;
  }
};

// The pixels whose centres may fall inside: the corners' bounding box.
RECTL pixel_bounds(const POINTFIX* p) {
  int64_t xs[4] = {p[0].x, p[1].x, p[2].x, int64_t(p[1].x) + p[2].x - p[0].x};
  int64_t ys[4] = {p[0].y, p[1].y, p[2].y, int64_t(p[1].y) + p[2].y - p[0].y};
  auto clamp = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {clamp((*std::min_element(xs, xs + 4) >> 4) - 1), clamp((*std::min_element(ys, ys + 4) >> 4) - 1),
          clamp((*std::max_element(xs, xs + 4) >> 4) + 2), clamp((*std::max_element(ys, ys + 4) >> 4) + 2)};
}

BOOL plg_blt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
             POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
  SurfaceView trg, src, mask;
  if (!pptfx || !prcl || iMode < BLACKONWHITE || iMode > HALFTONE || !view_surface(psoTrg, trg) ||
      !view_surface(psoSrc, src) || !rect_inside(*prcl, src))
    return FALSE;
  RECTL rect = *prcl;
  int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.bottom) - rect.top;
  POINTL at = pptl ? *pptl : POINTL{0, 0};
  RECTL area{at.x, at.y, LONG(std::min<int64_t>(INT32_MAX, at.x + w)), LONG(std::min<int64_t>(INT32_MAX, at.y + h))};
  if (psoMsk && (!view_surface(psoMsk, mask) || mask.bpp != 1 || !rect_inside(area, mask) ||
                 area.right - area.left != w || area.bottom - area.top != h))
    return FALSE;
  Parallelogram pg{pptfx[0].x, pptfx[0].y, int64_t(pptfx[1].x) - pptfx[0].x, int64_t(pptfx[1].y) - pptfx[0].y,
                   int64_t(pptfx[2].x) - pptfx[0].x, int64_t(pptfx[2].y) - pptfx[0].y, 0};
  pg.det = Wide(pg.ax) * pg.by - Wide(pg.ay) * pg.bx;
  if (pg.det == 0) return TRUE;
  std::vector<RECTL> pieces = visible_rectangles(pixel_bounds(pptfx), trg, pco);
  if (pieces.empty()) return TRUE;
  PixelMap map = PixelMap::make(pxlo, trg.bpp);
  detach_from_target(trg, src, rect);
  if (psoMsk) detach_from_target(trg, mask, area);
  std::vector<uint8_t> row, drawn;
  for (const RECTL& p : pieces) {
    LONG n = p.right - p.left;
    row.assign(size_t((int64_t(n) * trg.bpp + 7) / 8) + 8, 0);
    for (LONG y = p.top; y < p.bottom; ++y) {
      drawn.assign(size_t(n) / 8 + 2, 0);
      for (LONG k = 0; k < n; ++k) {
        int64_t sx, sy;
        if (!pg.source_of(p.left + k, y, w, h, sx, sy)) continue;
        if (psoMsk && !read_pixel(mask.row(LONG(area.top + sy)), 1, area.left + sx)) continue;
        drawn[size_t(k) >> 3] |= uint8_t(0x80 >> (k & 7));
        write_pixel(row.data(), trg.bpp, k, map.value(read_pixel(src.row(LONG(rect.top + sy)), src.bpp, rect.left + sx)));
      }
      store_row(trg, y, p.left, n, row.data(), drawn.data());
    }
  }
  return TRUE;
}

}  // namespace

}  // namespace engine

using namespace engine;

BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT* /*pca*/, POINTL* /*pptlBrushOrg*/, POINTFIX* pptfx, RECTL* prcl,
               POINTL* pptl, ULONG iMode) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngPlgBlt"))
    ok = plg_blt(psoTrg, psoSrc, psoMsk, pco, pxlo, pptfx, prcl, pptl, iMode);
  if (platform::testing::call_log_active())
    log_scaled_call("EngPlgBlt", psoSrc, psoMsk, pco, pxlo, nullptr, prcl, iMode, nullptr, 0, ok);
  return ok;
}
