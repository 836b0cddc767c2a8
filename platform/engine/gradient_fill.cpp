// EngGradientFill: rectangles shaded from left to right (GRADIENT_FILL_RECT_H) or top to bottom
// (GRADIENT_FILL_RECT_V), and Gouraud-shaded triangles.
//
// Vertex colours are 16 bits a channel; a pixel's 8-bit channel is the interpolated 16-bit value
// shifted right by 8. Rectangles: column x of a horizontal gradient between vertices a and b gets
// c_a + (c_b - c_a) (x - x_a) / (x_b - x_a), rounded down, over the columns [min x, max x) and
// the rows [min y, max y); vertical gradients likewise by rows. Triangles: a pixel belongs to a
// triangle when its centre lies inside, or on a top or left edge, and gets the barycentric mix
// of the three colours, rounded down. Vertex alpha is not used. The colour becomes a pixel
// through the translation object when it is one of the engine's, else by the target's format:
// nearest level (grey >= 128 is white) on 1-bit targets, grey on 8-bit targets, the colour on
// 24 and 32-bit targets; other formats need a translation object. No dithering: the dither
// origin is accepted and not used. Triangle vertices must lie within +-2^27 pixels.
#include <algorithm>

#include "platform/engine/formats.h"
#include "platform/engine/objects.h"
#include "platform/engine/scaling.h"
#include "platform/engine/transfer.h"
#include "platform/testing/call_log.h"
#include "platform/testing/faults.h"

namespace engine {

namespace {

constexpr int64_t kMaxCoordinate = int64_t(1) << 27;

struct Painter {
  SurfaceView trg;
  const CLIPOBJ* clip = nullptr;
  RECTL extents{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  XlateImpl by_format;
  const XlateImpl* encoder = nullptr;
  std::vector<uint8_t> row, inside;

  uint32_t pixel(const int64_t c[3]) const {
    ULONG colour = ULONG(c[0] >> 8) | ULONG(c[1] >> 8) << 8 | ULONG(c[2] >> 8) << 16;
    return encoder->encode(colour) & format_value_mask(trg.bpp);
  }

  // Calls colour(x, y, c) for every visible pixel of `area`; it answers whether the pixel is
  // drawn and fills c with the 16-bit channels.
  template <class Colour>
  void paint(const RECTL& area, Colour colour) {
    for (const RECTL& p : visible_rectangles(intersect(area, extents), trg, clip)) {
      LONG n = p.right - p.left;
      row.assign(size_t((int64_t(n) * trg.bpp + 7) / 8) + 8, 0);
      for (LONG y = p.top; y < p.bottom; ++y) {
        inside.assign(size_t(n) / 8 + 2, 0);
        for (LONG k = 0; k < n; ++k) {
          int64_t c[3];
          if (!colour(p.left + k, y, c)) continue;
          inside[size_t(k) >> 3] |= uint8_t(0x80 >> (k & 7));
          write_pixel(row.data(), trg.bpp, k, pixel(c));
        }
        store_row(trg, y, p.left, n, row.data(), inside.data());
      }
    }
  }
};

int64_t channel(const TRIVERTEX& v, int c) { return c == 0 ? v.Red : c == 1 ? v.Green : v.Blue; }

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

void fill_rect(Painter& painter, const TRIVERTEX& a, const TRIVERTEX& b, bool horizontal) {
  RECTL area{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  int64_t from = horizontal ? a.x : a.y, span = horizontal ? int64_t(b.x) - a.x : int64_t(b.y) - a.y;
  painter.paint(area, [&](LONG x, LONG y, int64_t c[3]) {
    int64_t t = (horizontal ? x : y) - from;
    for (int k = 0; k < 3; ++k) c[k] = channel(a, k) + floor_div((channel(b, k) - channel(a, k)) * t, span);
    return true;
  });
}

// Edge function of p against the edge a -> b, in doubled coordinates (pixel centres are odd).
int64_t edge(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

void fill_triangle(Painter& painter, const TRIVERTEX* v0, const TRIVERTEX* v1, const TRIVERTEX* v2) {
  int64_t area2 = edge(2 * v0->x, 2 * v0->y, 2 * v1->x, 2 * v1->y, 2 * v2->x, 2 * v2->y);
  if (area2 == 0) return;
  if (area2 < 0) std::swap(v1, v2), area2 = -area2;
  const TRIVERTEX* v[3] = {v0, v1, v2};
  // Edge k runs from v[k+1] to v[k+2] and weighs v[k]. A centre on an edge counts for top and
  // left edges only, so triangles sharing an edge never both draw a pixel.
  bool top_left[3];
  for (int k = 0; k < 3; ++k) {
    int64_t dx = v[(k + 2) % 3]->x - int64_t(v[(k + 1) % 3]->x), dy = v[(k + 2) % 3]->y - int64_t(v[(k + 1) % 3]->y);
    top_left[k] = (dy == 0 && dx > 0) || dy < 0;
  }
  RECTL area{std::min({v0->x, v1->x, v2->x}), std::min({v0->y, v1->y, v2->y}),
             std::max({v0->x, v1->x, v2->x}), std::max({v0->y, v1->y, v2->y})};
  painter.paint(area, [&](LONG x, LONG y, int64_t c[3]) {
    int64_t w[3];
    for (int k = 0; k < 3; ++k) {
      const TRIVERTEX *a = v[(k + 1) % 3], *b = v[(k + 2) % 3];
      w[k] = edge(2 * a->x, 2 * a->y, 2 * b->x, 2 * b->y, 2 * int64_t(x) + 1, 2 * int64_t(y) + 1);
      if (w[k] < 0 || (w[k] == 0 && !top_left[k])) return false;
    }
    for (int k = 0; k < 3; ++k) {
      __int128 sum = 0;
      for (int i = 0; i < 3; ++i) sum += __int128(w[i]) * channel(*v[i], k);
      c[k] = int64_t(sum / area2);
    }
    return true;
  });
}

BOOL gradient_fill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                   PVOID pMesh, ULONG nMesh, RECTL* prclExtents, ULONG ulMode) {
  Painter painter;
  if (!view_surface(psoDest, painter.trg) || !pVertex || nVertex == 0 || (nMesh && !pMesh) ||
      ulMode > GRADIENT_FILL_TRIANGLE)
    return FALSE;
  painter.clip = pco;
  if (prclExtents) painter.extents = *prclExtents;
  int bpp = painter.trg.bpp;
  if (!(painter.encoder = find_xlate(pxlo))) {
    if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) return FALSE;
    painter.by_format.target = bpp == 1 ? TargetKind::Mono : bpp == 8 ? TargetKind::Grey : TargetKind::Rgb;
    painter.encoder = &painter.by_format;
  }
  // Every index and coordinate is checked before anything is drawn.
  if (ulMode == GRADIENT_FILL_TRIANGLE) {
    for (ULONG i = 0; i < nVertex; ++i)
      if (std::abs(int64_t(pVertex[i].x)) > kMaxCoordinate || std::abs(int64_t(pVertex[i].y)) > kMaxCoordinate)
        return FALSE;
    auto* mesh = static_cast<const GRADIENT_TRIANGLE*>(pMesh);
    for (ULONG m = 0; m < nMesh; ++m)
      if (mesh[m].Vertex1 >= nVertex || mesh[m].Vertex2 >= nVertex || mesh[m].Vertex3 >= nVertex) return FALSE;
    for (ULONG m = 0; m < nMesh; ++m)
      fill_triangle(painter, &pVertex[mesh[m].Vertex1], &pVertex[mesh[m].Vertex2], &pVertex[mesh[m].Vertex3]);
    return TRUE;
  }
  auto* mesh = static_cast<const GRADIENT_RECT*>(pMesh);
  for (ULONG m = 0; m < nMesh; ++m)
    if (mesh[m].UpperLeft >= nVertex || mesh[m].LowerRight >= nVertex) return FALSE;
  for (ULONG m = 0; m < nMesh; ++m)
    fill_rect(painter, pVertex[mesh[m].UpperLeft], pVertex[mesh[m].LowerRight], ulMode == GRADIENT_FILL_RECT_H);
  return TRUE;
}

}  // namespace

}  // namespace engine

using namespace engine;

BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                     ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                     POINTL* /*pptlDitherOrg*/, ULONG ulMode) {
  BOOL ok = FALSE;
  if (!platform::testing::fault_armed("EngGradientFill"))
    ok = gradient_fill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, ulMode);
  if (platform::testing::call_log_active())
    log_scaled_call("EngGradientFill", nullptr, nullptr, pco, pxlo, prclExtents, nullptr, ulMode, nullptr, 0, ok);
  return ok;
}
