// The engine's path object behind the public PATHOBJ: figures of lines and cubic Béziers in
// 28.4 fixed point, kept as the records PATHOBJ_bEnum hands out. The operating system's side
// (platform/host) builds them; the fill and stroke code walks the figures directly, so a
// driver's own enumeration of the same path is never disturbed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <win/winddi.h>

namespace engine {

// One enumeration record: a run of lines or of Béziers inside one figure. The first record of a
// figure carries PD_BEGINSUBPATH and starts with the figure's first point; a later record of the
// same figure continues from the last point of the one before. Bézier records hold whole
// triples (two control points and an end point) after that start point.
struct PathRecord {
  FLONG flags = 0;
  size_t first = 0;  // index of the record's first point
  ULONG count = 0;
};

struct PathImpl {
  PATHOBJ po{};
  std::vector<POINTFIX> points;
  std::vector<PathRecord> records;
  size_t next = 0;  // the enumeration's next record
};

// A figure as the operating system gathers it before it makes the path: a start point, then
// lines and cubic Béziers from it, in 28.4 fixed point, open or closed.
struct FigureSegment {
  bool bezier = false;
  POINTFIX p[3]{};  // a line: p[0]; a Bézier: controls p[0], p[1], end p[2]
};

struct Figure {
  POINTFIX start{};
  std::vector<FigureSegment> segments;
  bool closed = false;
};

// The path of the figures, figures without segments left out: one record per run of lines or of
// Béziers, the first beginning the subpath with the start point, the last ending it (and
// closing it when the figure is closed). Null when memory runs out.
PathImpl* path_from_figures(const std::vector<Figure>& figures);

// Takes the records and points (already consistent); fills PATHOBJ's flags and curve count.
PathImpl* create_path(std::vector<POINTFIX> points, std::vector<PathRecord> records);
void delete_path(PATHOBJ* po);
const PathImpl* find_path(const PATHOBJ* po);

// A point of a flattened figure, in 28.4 fixed point. Kept 64 bits wide so that sums and
// differences of any two coordinates never overflow.
struct FixPoint {
  int64_t x, y;
};

// The segments of one figure: its points after flattening, and whether it was closed.
struct Polyline {
  std::vector<FixPoint> points;
  bool closed = false;
};

// Calls visit(begin, line_to or bezier_to, end) for each figure, in order. The visitor is a
// class with begin(POINTFIX), line(POINTFIX), bezier(POINTFIX, POINTFIX, POINTFIX) and
// end(bool closed).
template <class Visitor>
void walk_figures(const PathImpl& path, Visitor& v) {
  bool open = false;
  for (const PathRecord& r : path.records) {
    const POINTFIX* p = path.points.data() + r.first;
    ULONG n = r.count;
    if (r.flags & PD_BEGINSUBPATH) {
      if (open) v.end(false);
      if (n == 0) continue;
      v.begin(p[0]);
      open = true;
      ++p, --n;
    }
    if (!open) continue;
    if (r.flags & PD_BEZIERS) {
      for (ULONG i = 0; i + 3 <= n; i += 3) v.bezier(p[i], p[i + 1], p[i + 2]);
    } else {
      for (ULONG i = 0; i < n; ++i) v.line(p[i]);
    }
    if (r.flags & PD_ENDSUBPATH) {
      v.end((r.flags & PD_CLOSEFIGURE) != 0);
      open = false;
    }
  }
  if (open) v.end(false);
}

// Flattening: every Bézier is replaced by chords that stay within `tolerance` (28.4 units) of
// the curve before the chord ends are rounded to 28.4, which adds at most half a unit in each
// axis. A curve is cut into at most kMaxBezierPieces chords, so that absurd control points
// cannot exhaust memory; below that bound the tolerance holds.
// The chords of all curves of a path are limited too: past kMaxFlattenedPoints flattening gives
// up with std::bad_alloc, as if memory had run out, and the drawing call fails cleanly.
constexpr int kMaxBezierPieces = 4096;
constexpr size_t kMaxFlattenedPoints = size_t(1) << 21;
std::vector<Polyline> flatten_path(const PathImpl& path, double tolerance);

// The chords of one cubic from p0 (exclusive) to p3 (inclusive), appended to out.
void flatten_bezier(FixPoint p0, FixPoint p1, FixPoint p2, FixPoint p3, double tolerance,
                    std::vector<FixPoint>& out);

}  // namespace engine
