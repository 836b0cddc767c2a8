#include "platform/engine/path.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/engine/registry.h"

namespace engine {

namespace {

Registry<PATHOBJ, PathImpl>& registry() {
  static Registry<PATHOBJ, PathImpl> r;
  return r;
}

PathImpl* find_mutable(const PATHOBJ* po) {
  return registry().find(po);
}

}  // namespace

PathImpl* create_path(std::vector<POINTFIX> points, std::vector<PathRecord> records) {
  auto* p = new (std::nothrow) PathImpl;
  if (!p) return nullptr;
  p->points = std::move(points);
  p->records = std::move(records);
  bool beziers = false, integers = true;
  ULONG curves = 0;
  for (const PathRecord& r : p->records) {
    ULONG n = r.count - ((r.flags & PD_BEGINSUBPATH) && r.count ? 1 : 0);
    if (r.flags & PD_BEZIERS) {
      beziers = true;
      curves += n / 3;
    } else {
      curves += n;
    }
  }
  for (const POINTFIX& q : p->points)
    if ((q.x & 15) || (q.y & 15)) integers = false;
  p->po.fl = (beziers ? PO_BEZIERS : 0) | (integers ? PO_ALL_INTEGERS : 0);
  p->po.cCurves = curves;
  return registry().add(&p->po, p);
}

PathImpl* path_from_figures(const std::vector<Figure>& figures) {
  try {
    std::vector<POINTFIX> points;
    std::vector<PathRecord> records;
    for (const Figure& f : figures) {
      if (f.segments.empty()) continue;
      for (size_t i = 0; i < f.segments.size(); ++i) {
        const FigureSegment& s = f.segments[i];
        if (i == 0 || f.segments[i - 1].bezier != s.bezier) {
          PathRecord r;
          r.flags = (s.bezier ? PD_BEZIERS : 0) | (i == 0 ? PD_BEGINSUBPATH : 0);
          r.first = points.size();
          if (i == 0) points.push_back(f.start);
          records.push_back(r);
        }
        if (s.bezier) points.insert(points.end(), s.p, s.p + 3);
        else points.push_back(s.p[0]);
        records.back().count = ULONG(points.size() - records.back().first);
      }
      records.back().flags |= PD_ENDSUBPATH | (f.closed ? PD_CLOSEFIGURE : 0);
    }
    return create_path(std::move(points), std::move(records));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void delete_path(PATHOBJ* po) { registry().remove(po); }

const PathImpl* find_path(const PATHOBJ* po) { return find_mutable(po); }

// For a uniform cut of a cubic into n pieces, each chord stays within h^2 / 8 * max|B''| of its
// arc (h = 1 / n). B'' is 6 times a blend of the two second differences of the control points,
// so the distance is at most 3 M / (4 n^2) with M the larger of their lengths; n is the least
// count that keeps that within the tolerance.
//
// The chord ends are computed relative to p0 from the differences of the control points, so a
// curve moved by whole units flattens to the same chords moved by the same units.
void flatten_bezier(FixPoint p0, FixPoint p1, FixPoint p2, FixPoint p3, double tolerance,
                    std::vector<FixPoint>& out) {
  double x1 = double(p1.x - p0.x), y1 = double(p1.y - p0.y);
  double x2 = double(p2.x - p0.x), y2 = double(p2.y - p0.y);
  double x3 = double(p3.x - p0.x), y3 = double(p3.y - p0.y);
  double m = std::max(std::hypot(-2 * x1 + x2, -2 * y1 + y2), std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
  double want = std::ceil(std::sqrt(3 * m / (4 * std::max(tolerance, 1e-3))));
  int n = std::isfinite(want) ? int(std::clamp(want, 1.0, double(kMaxBezierPieces))) : kMaxBezierPieces;
  for (int i = 1; i < n; ++i) {
    double t = double(i) / n, u = 1 - t;
    double b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({p0.x + std::llround(b * x1 + c * x2 + d * x3), p0.y + std::llround(b * y1 + c * y2 + d * y3)});
  }
  out.push_back(p3);
}

namespace {

struct Flattener {
  double tolerance;
  std::vector<Polyline> out;
  size_t points = 0;
  static FixPoint fp(POINTFIX p) { return {p.x, p.y}; }
  void begin(POINTFIX p) { out.push_back(Polyline{{fp(p)}, false}); }
  void line(POINTFIX p) { out.back().points.push_back(fp(p)); }
  void bezier(POINTFIX a, POINTFIX b, POINTFIX c) {
    std::vector<FixPoint>& pts = out.back().points;
    size_t before = pts.size();
    flatten_bezier(pts.back(), fp(a), fp(b), fp(c), tolerance, pts);
    points += pts.size() - before;
    if (points > kMaxFlattenedPoints) throw std::bad_alloc();
  }
  void end(bool closed) { out.back().closed = closed; }
};

}  // namespace

std::vector<Polyline> flatten_path(const PathImpl& path, double tolerance) {
  Flattener f{tolerance, {}, 0};
  walk_figures(path, f);
  return std::move(f.out);
}

}  // namespace engine

using namespace engine;

// The bounds of every point of the path, control points included, so that they hold the
// whole path; an empty path gives an empty rectangle at the origin.
VOID PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
  if (!prectfx) return;
  *prectfx = RECTFX{0, 0, 0, 0};
  const PathImpl* p = find_path(ppo);
  if (!p || p->points.empty()) return;
  RECTFX r{p->points[0].x, p->points[0].y, p->points[0].x, p->points[0].y};
  for (const POINTFIX& q : p->points) {
    r.xLeft = std::min(r.xLeft, q.x);
    r.yTop = std::min(r.yTop, q.y);
    r.xRight = std::max(r.xRight, q.x);
    r.yBottom = std::max(r.yBottom, q.y);
  }
  *prectfx = r;
}

VOID PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  if (PathImpl* p = find_mutable(ppo)) p->next = 0;
}

// Hands out one record per call; the answer says whether more records follow. A path the
// engine did not make, or one enumerated to its end, gives an empty record and FALSE.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  PathImpl* p = find_mutable(ppo);
  if (!ppd) return FALSE;
  *ppd = PATHDATA{0, 0, nullptr};
  if (!p || p->next >= p->records.size()) return FALSE;
  const PathRecord& r = p->records[p->next++];
  ppd->flags = r.flags;
  ppd->count = r.count;
  ppd->pptfx = p->points.data() + r.first;
  return p->next < p->records.size();
}
