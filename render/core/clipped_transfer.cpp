// The edges are worked out in 64 bits: the caller's rectangle and points may be anywhere in
// the 32-bit range, and moving one by another must not overflow. Whatever survives clipping
// lies inside the surfaces and so fits 32 bits again.
#include "clipped_transfer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

struct Rect {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
  int64_t x = 0, y = 0;
};

Rect wide(const RECTL& r) { return {r.left, r.top, r.right, r.bottom}; }
Point wide(const POINTL& p) { return {p.x, p.y}; }

LONG narrow(int64_t v) {
  return LONG(std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}
RECTL narrow(const Rect& r) { return {narrow(r.left), narrow(r.top), narrow(r.right), narrow(r.bottom)}; }
POINTL narrow(const Point& p) { return {narrow(p.x), narrow(p.y)}; }

bool empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

void clip_to_surface(Rect& rect, Point& point, SIZEL size) {
  if (point.x < 0) {
    rect.left -= point.x;
    point.x = 0;
  }
  if (point.y < 0) {
    rect.top -= point.y;
    point.y = 0;
  }
  int64_t excess = point.x + (rect.right - rect.left) - size.cx;
  if (excess > 0) rect.right -= excess;
  excess = point.y + (rect.bottom - rect.top) - size.cy;
  if (excess > 0) rect.bottom -= excess;
}

// One edge of the source and mask rectangles: the later start wins, and the point of the side
// that started earlier moves on by the difference.
void combine_edge(int64_t source_edge, int64_t mask_edge, int64_t& edge, int64_t& source_coord,
                  int64_t& mask_coord) {
  if (source_edge < mask_edge)
    source_coord += mask_edge - source_edge;
  else
    mask_coord += source_edge - mask_edge;
  edge = std::max(source_edge, mask_edge);
}

}  // namespace

void ClipRectToSurface(RECTL& rect, POINTL& point, SIZEL size) {
  Rect r = wide(rect);
  Point p = wide(point);
  clip_to_surface(r, p, size);
  rect = narrow(r);
  point = narrow(p);
}

BOOL ClippedBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, const RECTL* rect,
                   const POINTL* sourcePoint, const POINTL* maskPoint, BRUSHOBJ* brush, ROP4 rop4) {
  POINTL brush_origin{0, 0};
  POINTL* origin = brush != nullptr ? &brush_origin : nullptr;
  if (rect == nullptr)
    return EngBitBlt(target, source, mask, nullptr, nullptr, nullptr, const_cast<POINTL*>(sourcePoint),
                     const_cast<POINTL*>(maskPoint), brush, origin, rop4);

  Point sp = sourcePoint ? wide(*sourcePoint) : Point{};
  Point mp = maskPoint ? wide(*maskPoint) : Point{};
  Rect r = wide(*rect);
  if (r.left < 0) {
    if (sourcePoint) sp.x -= r.left;
    if (maskPoint) mp.x -= r.left;
    r.left = 0;
  }
  if (r.top < 0) {
    if (sourcePoint) sp.y -= r.top;
    if (maskPoint) mp.y -= r.top;
    r.top = 0;
  }
  r.right = std::min<int64_t>(r.right, target->sizlBitmap.cx);
  r.bottom = std::min<int64_t>(r.bottom, target->sizlBitmap.cy);

  Rect rs, rm;
  if (sourcePoint && source) {
    rs = r;
    clip_to_surface(rs, sp, source->sizlBitmap);
  }
  if (maskPoint && mask) {
    rm = r;
    clip_to_surface(rm, mp, mask->sizlBitmap);
  }
  if (sourcePoint && source && maskPoint && mask) {
    combine_edge(rs.top, rm.top, r.top, sp.y, mp.y);
    combine_edge(rs.left, rm.left, r.left, sp.x, mp.x);
    r.right = std::min(rs.right, rm.right);
    r.bottom = std::min(rs.bottom, rm.bottom);
  } else if (sourcePoint) {
    r = rs;  // a source point without a source leaves nothing to draw
  } else if (maskPoint) {
    r = rm;
  }
  if (empty(r)) return TRUE;

  RECTL target_rect = narrow(r);
  POINTL source_at = narrow(sp), mask_at = narrow(mp);
  return EngBitBlt(target, source, mask, nullptr, nullptr, &target_rect,
                   sourcePoint ? &source_at : nullptr, maskPoint ? &mask_at : nullptr, brush, origin,
                   rop4);
}

BOOL OrBlitShifted(SURFOBJ* target, SURFOBJ* source, const RECTL& rect, LONG dx, LONG dy) {
  const RECTL moved = narrow(Rect{int64_t{rect.left} + dx, int64_t{rect.top} + dy,
                                  int64_t{rect.right} + dx, int64_t{rect.bottom} + dy});
  const POINTL from{rect.left, rect.top};
  return ClippedBitBlt(target, source, nullptr, &moved, &from, nullptr, nullptr, 0xEEEE);
}
