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
};

// floor(n / d) and its remainder, for d > 0.
struct Quotient {
  Wide q, r;
  static Quotient of(Wide n, Wide d) {
    Quotient v{n / d, n % d};
    if (v.r < 0) v.q -= 1, v.r += d;
    return v;
  }
  void add(const Quotient& step, Wide d) {
    q += step.q, r += step.r;
    if (r >= d) q += 1, r -= d;
  }
};

// The source column or row of the pixels of a target row, walked one pixel at a time with
// additions only: n (the coordinate's numerator) and floor(n * size / d) move by fixed steps, so
// every pixel gets the exact value: with Q - P0 = (dx, dy) in 28.4, u = (dx by - dy bx) / det and
// v = (ax dy - ay dx) / det, and the pixel shows source pixel (floor(u w), floor(v h)).
struct Walk {
  Wide n, step_n;
  Quotient at, step;
  Walk(Wide n0, Wide step_n, int64_t size, Wide d)
      : n(n0), step_n(step_n), at(Quotient::of(n0 * size, d)), step(Quotient::of(step_n * size, d)) {}
  void next(Wide d) {
    n += step_n;
    at.add(step, d);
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
    const Wide d = pg.det < 0 ? -pg.det : pg.det, sign = pg.det < 0 ? -1 : 1;
    for (LONG y = p.top; y < p.bottom; ++y) {
      drawn.assign(size_t(n) / 8 + 2, 0);
      const int64_t dx = 16 * int64_t(p.left) + 8 - pg.x0, dy = 16 * int64_t(y) + 8 - pg.y0;
      Walk u(sign * (Wide(dx) * pg.by - Wide(dy) * pg.bx), sign * 16 * Wide(pg.by), w, d);
      Walk v(sign * (Wide(pg.ax) * dy - Wide(pg.ay) * dx), sign * -16 * Wide(pg.ay), h, d);
      for (LONG k = 0; k < n; ++k, u.next(d), v.next(d)) {
        if (u.n < 0 || u.n >= d || v.n < 0 || v.n >= d) continue;
        const int64_t sx = int64_t(u.at.q), sy = int64_t(v.at.q);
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
