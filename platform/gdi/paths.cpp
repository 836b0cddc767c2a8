// Paths: figures gathered between BeginPath and EndPath in device space, then stroked with the
// selected pen or filled with the selected brush through the engine's stroker and filler, so
// that their pixels follow the engine's rules.
//
// Decisions where the platform leaves room:
// - In GM_COMPATIBLE a rectangle added to a path has its right and bottom edges one pixel in,
//   the figure a one-pixel pen would trace round the pixels Rectangle covers; in GM_ADVANCED
//   the rectangle is taken as given. It runs counter-clockwise on the page, from the top right.
// - A pen of width 1 or less is a cosmetic one-pixel line (dashed for the dash styles); a wider
//   one is a geometric line with round joins and round ends, width in pixels.
// - StrokePath, FillPath and StrokeAndFillPath need a path ended by EndPath; they discard the
//   path when they have drawn it, and keep it when they fail.
#include "platform/gdi/path_build.h"

#include <win/winbase.h>
#include <win/winerror.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/engine/path_engine.h"

namespace gdi {

void path_start_figure(PathState& p, POINTFIX start) {
  PathFigure f;
  f.start = start;
  p.figures.push_back(std::move(f));
  p.figure_open = true;
}

namespace {

struct PathGuard {
  engine::PathImpl* p;
  ~PathGuard() {
    if (p) engine::delete_path(&p->po);
  }
};

// The dash patterns of the cosmetic pen styles, in pixels.
const std::vector<FLOAT_LONG>& dashes(UINT style) {
  static const std::vector<FLOAT_LONG> dash{{.l = 18}, {.l = 6}}, dot{{.l = 3}, {.l = 3}},
      dash_dot{{.l = 9}, {.l = 6}, {.l = 3}, {.l = 6}},
      dash_dot_dot{{.l = 9}, {.l = 3}, {.l = 3}, {.l = 3}, {.l = 3}, {.l = 3}}, none;
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dash_dot;
    case PS_DASHDOTDOT: return dash_dot_dot;
    default: return none;
  }
}

BOOL stroke_figures(const Target& t, const std::vector<PathFigure>& figures) {
  Object* pen = find(t.state().pen, Kind::Pen);
  if (!pen) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const Pen& p = pen->pen;
  RECTL area = drawable(t);
  if (p.style == PS_NULL || is_empty(area)) return TRUE;
  PathGuard path{engine::path_from_figures(figures)};
  EngineClip clip(area);
  if (!path.p || !clip.get()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  LINEATTRS la{};
  const std::vector<FLOAT_LONG>& style = dashes(p.style);
  if (p.width > 1) {
    la.fl = LA_GEOMETRIC;
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_ROUND;
    la.elWidth.e = FLOATL(p.width);
    la.eMiterLimit = 10;
  } else {
    la.elWidth.l = 1;
    if (!style.empty()) {
      la.fl = LA_STYLED;
      la.cstyle = ULONG(style.size());
      la.pstyle = const_cast<FLOAT_LONG*>(style.data());
    }
  }
  BRUSHOBJ brush = solid_brush(t, p.colour);
  return EngStrokePath(t.bitmap->so, &path.p->po, clip.get(), nullptr, &brush, nullptr, &la,
                       mix_of(t.attributes().rop2));
}

BOOL fill_with_brush(const Target& t, const std::vector<PathFigure>& figures) {
  Object* brush = find(t.state().brush, Kind::Brush);
  if (!brush) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (brush->brush.hollow) return TRUE;
  const Attributes& a = t.attributes();
  return fill_figures(t, figures, drawable(t), brush->brush.colour, mix_of(a.rop2), a.poly_fill_mode == WINDING);
}

// The target of a call that needs an ended path.
bool ended_path(HDC hdc, Target& t) {
  if (!find_target(hdc, t)) return false;
  if (t.state().path.phase != PathState::Phase::Closed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

void discard(PathState& p) { p = PathState{}; }

// The open path of a device context, or null (last error set) when there is none.
PathState* open_path(HDC hdc) {
  Object* o = find_dc(hdc);
  if (!o) return nullptr;
  if (!path_open(o->dc.state)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &o->dc.state.path;
}

}  // namespace

BOOL fill_figures(const Target& t, const std::vector<PathFigure>& figures, const RECTL& area, COLORREF colour,
                  MIX mix, bool winding) {
  if (is_empty(area)) return TRUE;
  PathGuard path{engine::path_from_figures(figures)};
  EngineClip clip(area);
  if (!path.p || !clip.get()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  BRUSHOBJ brush = solid_brush(t, colour);
  return EngFillPath(t.bitmap->so, &path.p->po, clip.get(), &brush, nullptr, mix,
                     winding ? FP_WINDINGMODE : FP_ALTERNATEMODE);
}

}  // namespace gdi

using namespace gdi;

BOOL WINAPI BeginPath(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return FALSE;
  PathState& p = o->dc.state.path;
  discard(p);
  p.phase = PathState::Phase::Open;
  return TRUE;
}

BOOL WINAPI EndPath(HDC hdc) {
  std::lock_guard lock(table_mutex());
  PathState* p = open_path(hdc);
  if (!p) return FALSE;
  p->phase = PathState::Phase::Closed;
  p->figure_open = false;
  return TRUE;
}

BOOL WINAPI AbortPath(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return FALSE;
  discard(o->dc.state.path);
  return TRUE;
}

// Closes the figure being drawn; the next line starts a new one where this one began.
BOOL WINAPI CloseFigure(HDC hdc) {
  std::lock_guard lock(table_mutex());
  PathState* p = open_path(hdc);
  if (!p) return FALSE;
  if (!p->figure_open || p->figures.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  p->figures.back().closed = true;
  p->figure_open = false;
  return TRUE;
}

BOOL WINAPI StrokePath(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Target t;
  if (!ended_path(hdc, t)) return FALSE;
  if (!stroke_figures(t, t.state().path.figures)) return FALSE;
  discard(t.state().path);
  return TRUE;
}

BOOL WINAPI FillPath(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Target t;
  if (!ended_path(hdc, t)) return FALSE;
  if (!fill_with_brush(t, t.state().path.figures)) return FALSE;
  discard(t.state().path);
  return TRUE;
}

BOOL WINAPI StrokeAndFillPath(HDC hdc) {
  std::lock_guard lock(table_mutex());
  Target t;
  if (!ended_path(hdc, t)) return FALSE;
  if (!fill_with_brush(t, t.state().path.figures) || !stroke_figures(t, t.state().path.figures)) return FALSE;
  discard(t.state().path);
  return TRUE;
}

// In a path, a move ends the figure being drawn; the next line starts a new one here.
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return FALSE;
  Attributes& a = o->dc.state.attributes;
  if (lppt) *lppt = a.position;
  a.position = POINT{x, y};
  o->dc.state.path.figure_open = false;
  return TRUE;
}

namespace {

// The figure that takes the next segment: the open one, or a new one from the current position.
PathFigure& current_figure(DcState& s) {
  PathState& p = s.path;
  if (!p.figure_open || p.figures.empty()) {
    const Attributes& a = s.attributes;
    path_start_figure(p, to_device_fix(a, a.position.x, a.position.y));
  }
  return p.figures.back();
}

}  // namespace

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return FALSE;
  DcState& s = o->dc.state;
  if (!path_open(s)) {
    Target t;
    if (!find_target(hdc, t)) return FALSE;
    const Attributes& a = s.attributes;
    try {
      PathFigure line;
      line.start = to_device_fix(a, a.position.x, a.position.y);
      line.segments.push_back(PathSegment{false, {to_device_fix(a, x, y)}});
      if (!stroke_figures(t, {line})) return FALSE;
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    s.attributes.position = POINT{x, y};
    return TRUE;
  }
  try {
    PathFigure& f = current_figure(s);
    f.segments.push_back(PathSegment{false, {to_device_fix(s.attributes, x, y)}});
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  s.attributes.position = POINT{x, y};
  return TRUE;
}

// Cubic Béziers from the current position, three points each; a count that is not a multiple of
// three fails and adds nothing.
BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return FALSE;
  if (cpt % 3 != 0 || (cpt && !apt)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (cpt == 0) return TRUE;
  DcState& s = o->dc.state;
  const Attributes& a = s.attributes;
  try {
    std::vector<PathSegment> curves;
    for (DWORD i = 0; i < cpt; i += 3)
      curves.push_back(PathSegment{true, {to_device_fix(a, apt[i].x, apt[i].y), to_device_fix(a, apt[i + 1].x, apt[i + 1].y),
                                          to_device_fix(a, apt[i + 2].x, apt[i + 2].y)}});
    if (path_open(s)) {
      PathFigure& f = current_figure(s);
      f.segments.insert(f.segments.end(), curves.begin(), curves.end());
    } else {
      Target t;
      if (!find_target(hdc, t)) return FALSE;
      PathFigure figure;
      figure.start = to_device_fix(a, a.position.x, a.position.y);
      figure.segments = std::move(curves);
      if (!stroke_figures(t, {figure})) return FALSE;
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  s.attributes.position = apt[cpt - 1];
  return TRUE;
}

// Outside a path: the inside filled with the brush and the edge drawn with the pen, covering
// the pixels from (left, top) up to but not including (right, bottom) in GM_COMPATIBLE.
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return FALSE;
  DcState& s = o->dc.state;
  const Attributes& a = s.attributes;
  int64_t l = std::min(left, right), r = std::max(left, right), tp = std::min(top, bottom), b = std::max(top, bottom);
  if (a.graphics_mode == GM_COMPATIBLE) --r, --b;
  PathFigure figure;
  figure.start = to_device_fix(a, r, tp);
  figure.closed = true;
  try {
    for (auto [x, y] : {std::pair{l, tp}, {l, b}, {r, b}})
      figure.segments.push_back(PathSegment{false, {to_device_fix(a, x, y)}});
    if (path_open(s)) {
      s.path.figures.push_back(std::move(figure));
      s.path.figure_open = false;
      return TRUE;
    }
    Target t;
    if (!find_target(hdc, t)) return FALSE;
    if (r <= l || b <= tp) return TRUE;
    // The brush fills the inside up to the edge the pen draws on.
    return fill_with_brush(t, {figure}) && stroke_figures(t, {figure});
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

namespace {

// A closed figure drawn outside a path: the inside filled with the brush by the polygon fill
// mode, then the edge drawn with the pen; inside a path it is added as a closed figure.
BOOL closed_shape(HDC hdc, Object* o, PathFigure figure) {
  DcState& s = o->dc.state;
  figure.closed = true;
  if (path_open(s)) {
    s.path.figures.push_back(std::move(figure));
    s.path.figure_open = false;
    return TRUE;
  }
  Target t;
  if (!find_target(hdc, t)) return FALSE;
  return fill_with_brush(t, {figure}) && stroke_figures(t, {figure});
}

}  // namespace

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return FALSE;
  if (cpt < 2 || !apt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Attributes& a = o->dc.state.attributes;
  try {
    PathFigure figure;
    figure.start = to_device_fix(a, apt[0].x, apt[0].y);
    for (int i = 1; i < cpt; ++i) figure.segments.push_back(PathSegment{false, {to_device_fix(a, apt[i].x, apt[i].y)}});
    return closed_shape(hdc, o, std::move(figure));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

// The ellipse inscribed in the rectangle (in GM_COMPATIBLE its right and bottom edges one pixel
// in, as for Rectangle), as four cubic quarter arcs, counter-clockwise on the page from the
// rightmost point. The control points lie at 0.5523 of the radius, which keeps the curve within
// 0.03 % of the radius of the true ellipse.
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  std::lock_guard lock(table_mutex());
  Object* o = find_dc(hdc);
  if (!o) return FALSE;
  const Attributes& a = o->dc.state.attributes;
  double l = std::min(left, right), r = std::max(left, right), t = std::min(top, bottom), b = std::max(top, bottom);
  if (a.graphics_mode == GM_COMPATIBLE) --r, --b;
  if (r <= l || b <= t) return TRUE;
  constexpr double k = 0.5522847498307936;
  double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  POINT origin = to_device(a, 0, 0);
  auto fix = [&](double x, double y) {
    return POINTFIX{FIX(std::clamp(std::nearbyint((origin.x + x) * 16), -2147483647.0, 2147483647.0)),
                    FIX(std::clamp(std::nearbyint((origin.y + y) * 16), -2147483647.0, 2147483647.0))};
  };
  try {
    PathFigure figure;
    figure.start = fix(cx + rx, cy);
    // Quarter by quarter: (ux, uy) is the arc's start direction from the centre, (vx, vy) its end.
    const double quarters[4][4] = {{1, 0, 0, -1}, {0, -1, -1, 0}, {-1, 0, 0, 1}, {0, 1, 1, 0}};
    for (const auto& q : quarters) {
      double sx = cx + q[0] * rx, sy = cy + q[1] * ry, ex = cx + q[2] * rx, ey = cy + q[3] * ry;
      figure.segments.push_back(PathSegment{true, {fix(sx + q[2] * k * rx, sy + q[3] * k * ry),
                                                   fix(ex + q[0] * k * rx, ey + q[1] * k * ry), fix(ex, ey)}});
    }
    return closed_shape(hdc, o, std::move(figure));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
