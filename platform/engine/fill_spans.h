// The engine's scanline filler and the 1-bit coverage it writes.
//
// Pixel geometry: device coordinates name pixel centres, so pixel (x, y) is lit when the point
// (x, y) is inside the path by the fill rule. An edge from (x0, y0) to (x1, y1) crosses row y
// when min(y0, y1) <= y < max(y0, y1): horizontal edges never count, and a point on the top
// edge of a shape is inside while one on its bottom edge is not. Along a row, a point exactly
// on an edge is inside when the edge is a left edge of the span and outside when it is a right
// edge. Shapes that share an edge therefore neither overlap nor leave a gap between them.
//
// The test is exact. With 28.4 vertices, edge e crosses row y at x_e = x0 + (16y - y0) (x1 - x0)
// / (y1 - y0), and pixel x lies right of (or on) that crossing exactly when
// x >= ceil(x_e / 16). Each crossing is kept as that integer, stepped from row to row by an
// integer quotient and remainder (the rational x_e is never rounded), and a row's spans come
// from sorting the integers: crossings with the same integer cover no pixel between them, so
// their order does not matter. Rows and crossings have no limit in number.
#pragma once

#include <cstdint>
#include <vector>

#include <win/winddi.h>

#include "platform/engine/path.h"

namespace engine {

enum class FillRule { Alternate, Winding };

// A 1-bit picture of an area of the target: bit set where the path covers the pixel. Row y of
// the mask is target row area.top + y. It doubles as a SURFOBJ so that it can go to the
// bit-block transfer as a mask.
struct CoverageMask {
  RECTL area{};
  int64_t stride = 0;
  std::vector<uint8_t> bits;
  SURFOBJ so{};

  bool init(const RECTL& r);  // false when the area is empty or memory runs out
  uint8_t* row(LONG y) { return bits.data() + int64_t(y - area.top) * stride; }
  bool test(LONG x, LONG y) const {
    int64_t i = int64_t(x - area.left);
    return (bits[size_t(int64_t(y - area.top) * stride + (i >> 3))] >> (7 - (i & 7))) & 1;
  }
  // Sets pixels [x0, x1) of target row y; the caller keeps them inside the area.
  void set_span(LONG y, LONG x0, LONG x1);
  void set_pixel(LONG x, LONG y) {
    int64_t i = int64_t(x - area.left);
    row(y)[i >> 3] |= uint8_t(0x80u >> (i & 7));
  }
};

// Non-horizontal edges of the figures to be filled.
class EdgeList {
 public:
  void add(FixPoint a, FixPoint b);
  // Every figure, closed or not, is filled as if closed.
  void add_polylines(const std::vector<Polyline>& figures);
  bool empty() const { return edges_.empty(); }
  size_t size() const { return edges_.size(); }

  // Sets the covered pixels of the mask's area; false when memory runs out.
  bool fill(CoverageMask& mask, FillRule rule) const;

  struct Edge {
    FixPoint top, bottom;  // top.y < bottom.y
    int dir;               // +1 when the edge ran downwards, -1 upwards
  };

 private:
  std::vector<Edge> edges_;
};

// Pixel bounds of points in 28.4: the pixels whose centres the points' box can reach.
RECTL pixel_bounds(const std::vector<Polyline>& figures);

}  // namespace engine
