// Geometric wide lines through FreeType's stroker.
//
// The pen is a circle of the line's width in world space; the transform's matrix A carries world
// to device. The figures are stroked in world space scaled by s = sqrt|det A| (so that its units
// are about a device pixel and FreeType's 26.6 coordinates keep their precision), where the pen
// is round, and the outline is carried back by A / s: under a shear or an uneven scale the pen
// becomes the ellipse it is on the page. Without a transform, or with a singular one, the width
// is in device pixels. Curves are flattened first (within a twentieth of a pixel), so joins and
// caps come from FreeType and the outline's own arcs are flattened again on the way back.
//
// Only what can reach the drawing area is stroked: segments are cut to the area grown by the
// stroke's reach (half the width times the miter limit, through the matrix) and a wide margin,
// so a cut end's cap lies where it cannot be seen. Dashes are measured along the whole figure first,
// so cutting never moves them.
//
// Bands: every step from the path's 28.4 points to the outline's is either exact or rounds a
// value measured from a point of the path, and halves always round up, so a path moved by whole
// pixels (as each band of a page receives it) strokes to the same outline moved alike. Under a
// transform whose inverse is not a whole-pixel grid this holds up to FreeType's 1/64 pixel.
#include "platform/engine/stroke.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "platform/engine/xform.h"

namespace engine {

namespace {

struct Pt {
  double x, y;
};

// FreeType's library and stroker, one per thread, made on first use.
struct FreeTypeStroker {
  FT_Library library = nullptr;
  FT_Stroker stroker = nullptr;
  FreeTypeStroker() {
    if (FT_Init_FreeType(&library)) library = nullptr;
    else if (FT_Stroker_New(library, &stroker)) stroker = nullptr;
  }
  ~FreeTypeStroker() {
    if (stroker) FT_Stroker_Done(stroker);
    if (library) FT_Done_FreeType(library);
  }
};

FreeTypeStroker& freetype() {
  static thread_local FreeTypeStroker ft;
  return ft;
}

// Normalised (stroking) space from device pixels and back: n = d T, d = n B, row vectors.
struct Spaces {
  double t[4] = {1, 0, 0, 1}, b[4] = {1, 0, 0, 1};
  double scale = 1;  // world units to normalised units
  Pt to_norm(Pt d) const { return {d.x * t[0] + d.y * t[2], d.x * t[1] + d.y * t[3]}; }
  Pt to_device(Pt n) const { return {n.x * b[0] + n.y * b[2], n.x * b[1] + n.y * b[3]}; }
  double device_gain() const { return std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2] + b[3] * b[3]); }
};

Spaces spaces_of(XFORMOBJ* xo) {
  Spaces s;
  const XformImpl* x = find_xform(xo);
  if (!x) return s;
  double a = x->m.eM11, b = x->m.eM12, c = x->m.eM21, d = x->m.eM22, det = a * d - b * c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return s;
  double k = std::sqrt(std::fabs(det));
  s.scale = k;
  // T = A^-1 k, B = A / k.
  s.t[0] = d / det * k, s.t[1] = -b / det * k, s.t[2] = -c / det * k, s.t[3] = a / det * k;
  s.b[0] = a / k, s.b[1] = b / k, s.b[2] = c / k, s.b[3] = d / k;
  return s;
}

// The part of segment a-b inside the window, as parameters [t0, t1]; false when none.
bool clip_segment(Pt a, Pt b, const double win[4], double& t0, double& t1) {
  t0 = 0, t1 = 1;
  double dx = b.x - a.x, dy = b.y - a.y;
  double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x - win[0], win[2] - a.x, a.y - win[1], win[3] - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double r = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
  }
  return t0 < t1;
}

// Cuts figures into the pieces that are stroked: dashes where the line is styled, parts inside
// the window where it leaves it. Pieces are open unless a whole closed figure survives.
struct Pieces {
  struct Piece {
    std::vector<Pt> points;  // normalised
    bool closed = false;
  };
  std::vector<Piece> out;
  bool open = false;
  size_t budget = 1 << 22;  // points in all pieces, against absurd dash patterns

  bool add(Pt p) {
    if (!budget--) return false;
    if (!open) {
      out.push_back({});
      open = true;
    }
    std::vector<Pt>& v = out.back().points;
    if (v.empty() || v.back().x != p.x || v.back().y != p.y) v.push_back(p);
    return true;
  }
  void lift() {
    if (open && out.back().points.size() < 2) out.pop_back();
    open = false;
  }
};

bool cut_figures(const std::vector<Polyline>& figures, const Spaces& sp, const LineStyle& style,
                 const double win[4], Pieces& pieces) {
  double pos = 0;  // along the path, normalised units
  for (const Polyline& f : figures) {
    std::vector<Pt> dev;
    for (const FixPoint& p : f.points) {
      Pt d{double(p.x) / 16, double(p.y) / 16};
      if (dev.empty() || dev.back().x != d.x || dev.back().y != d.y) dev.push_back(d);
    }
    if (f.closed && dev.size() > 1 && dev.front().x == dev.back().x && dev.front().y == dev.back().y) dev.pop_back();
    if (dev.size() < 2) continue;
    bool inside = std::all_of(dev.begin(), dev.end(), [&](Pt d) {
      return d.x >= win[0] && d.x <= win[2] && d.y >= win[1] && d.y <= win[3];
    });
    if (f.closed && inside && !style.styled) {
      Pieces::Piece piece;
      for (Pt d : dev) piece.points.push_back(sp.to_norm(d));
      piece.closed = true;
      pieces.out.push_back(std::move(piece));
      continue;
    }
    if (f.closed) {
      // Opened at a vertex outside the window, so that every end a piece gets is a cut at the
      // window's edge and every vertex inside keeps its join.
      size_t out = 0;
      while (out < dev.size() && dev[out].x >= win[0] && dev[out].x <= win[2] && dev[out].y >= win[1] &&
             dev[out].y <= win[3])
        ++out;
      if (out == dev.size()) out = 0;  // styled and inside: the dashes start where the figure does
      std::rotate(dev.begin(), dev.begin() + long(out), dev.end());
      dev.push_back(dev.front());
    }
    for (size_t i = 1; i < dev.size(); ++i) {
      Pt a = dev[i - 1], b = dev[i], na = sp.to_norm(a), nb = sp.to_norm(b);
      double len = std::hypot(nb.x - na.x, nb.y - na.y), t0, t1;
      // Points along the segment are moved from its start by whole 26.6 units, so that a figure
      // moved by whole pixels gives the same points moved by the same amount.
      auto at = [&](double t) {
        return Pt{na.x + std::round(t * (nb.x - na.x) * 64) / 64, na.y + std::round(t * (nb.y - na.y) * 64) / 64};
      };
      if (!clip_segment(a, b, win, t0, t1)) {
        pieces.lift();
        pos += len;
        continue;
      }
      if (t0 > 0) pieces.lift();
      if (!style.styled) {
        if (!pieces.add(at(t0)) || !pieces.add(at(t1))) return false;
      } else {
        // Runs are walked in order from the one holding the segment's first visible point, so
        // that every step ends one run or the segment.
        double run_end;
        size_t run = style.run_at(pos + t0 * len, &run_end);
        for (double t = t0; t < t1;) {
          if (!pieces.budget--) return false;
          double tn = len > 0 ? std::min(t1, std::max(t, (run_end - pos) / len)) : t1;
          if (style.on_run(run) && tn > t) {
            if (!pieces.add(at(t)) || !pieces.add(at(tn))) return false;
          }
          if (tn < t1 || !style.on_run(run)) pieces.lift();
          if (tn < t1) style.next_run(run, run_end);
          t = tn;
          if (tn >= t1) break;
        }
        if (run_end <= pos + t1 * len) pieces.lift();
      }
      if (t1 < 1) pieces.lift();
      pos += len;
    }
    pieces.lift();
  }
  return true;
}

// Outline contours from FreeType's 26.6 normalised points back to 28.4 device points.
struct Collector {
  const Spaces* sp;
  std::vector<Polyline>* out;
  FixPoint fix(const FT_Vector* v) const {
    // Halves round up whatever the sign, so that moving by whole pixels moves the result alike.
    Pt d = sp->to_device({double(v->x) / 64, double(v->y) / 64});
    return {int64_t(std::floor(d.x * 16 + 0.5)), int64_t(std::floor(d.y * 16 + 0.5))};
  }
  std::vector<FixPoint>& pts() { return out->back().points; }
};

int on_move(const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  c->out->push_back(Polyline{{c->fix(to)}, true});
  return 0;
}
int on_line(const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  c->pts().push_back(c->fix(to));
  return 0;
}
constexpr double kOutlineFlatness = 16.0 / 20;
int on_conic(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  FixPoint p0 = c->pts().back(), q = c->fix(control), p3 = c->fix(to);
  FixPoint p1{p0.x + (2 * (q.x - p0.x)) / 3, p0.y + (2 * (q.y - p0.y)) / 3};
  FixPoint p2{p3.x + (2 * (q.x - p3.x)) / 3, p3.y + (2 * (q.y - p3.y)) / 3};
  flatten_bezier(p0, p1, p2, p3, kOutlineFlatness, c->pts());
  return 0;
}
int on_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  flatten_bezier(c->pts().back(), c->fix(c1), c->fix(c2), c->fix(to), kOutlineFlatness, c->pts());
  return 0;
}

bool export_outline(FreeTypeStroker& ft, const Spaces& sp, std::vector<Polyline>& outline) {
  FT_UInt points = 0, contours = 0;
  if (FT_Stroker_GetCounts(ft.stroker, &points, &contours)) return false;
  if (points == 0) return true;
  FT_Outline o;
  if (FT_Outline_New(ft.library, points, contours, &o)) return false;
  o.n_points = o.n_contours = 0;
  FT_Stroker_Export(ft.stroker, &o);
  Collector c{&sp, &outline};
  FT_Outline_Funcs funcs{on_move, on_line, on_conic, on_cubic, 0, 0};
  FT_Error err = FT_Outline_Decompose(&o, &funcs, &c);
  FT_Outline_Done(ft.library, &o);
  FT_Stroker_Rewind(ft.stroker);
  return err == 0;
}

// FreeType's outlines count points in 16 bits: strokes are exported before they come near
// that, and a piece with more points than one export holds is stroked in overlapping parts.
constexpr FT_UInt kExportAt = 16000;
constexpr size_t kPiecePoints = 2000;
constexpr double kLimit26_6 = double(1 << 26);
constexpr double kCutMargin = 65536;  // pixels

bool stroke_piece(FreeTypeStroker& ft, const std::vector<Pt>& pts, bool closed) {
  auto v = [](Pt p) { return FT_Vector{FT_Pos(std::llround(p.x * 64)), FT_Pos(std::llround(p.y * 64))}; };
  for (Pt p : pts)
    if (!(std::fabs(p.x * 64) < kLimit26_6 && std::fabs(p.y * 64) < kLimit26_6)) return false;
  FT_Vector first = v(pts[0]);
  if (FT_Stroker_BeginSubPath(ft.stroker, &first, !closed)) return false;
  for (size_t i = 1; i < pts.size(); ++i) {
    FT_Vector to = v(pts[i]);
    if (FT_Stroker_LineTo(ft.stroker, &to)) return false;
  }
  return FT_Stroker_EndSubPath(ft.stroker) == 0;
}

}  // namespace

bool wide_outline(const std::vector<Polyline>& figures, const LINEATTRS& la, XFORMOBJ* xform,
                  const RECTL& area, std::vector<Polyline>& outline) {
  FreeTypeStroker& ft = freetype();
  if (!ft.stroker) return false;
  Spaces sp = spaces_of(xform);
  double width = double(la.elWidth.e) * sp.scale;  // normalised units
  if (!std::isfinite(width) || width < 0) return false;
  double miter = std::isfinite(la.eMiterLimit) ? std::max(double(la.eMiterLimit), 1.0) : 1.0;
  // Cuts are made far from the area, not just beyond the stroke's reach: FreeType treats the
  // inner side of a join by the lengths of the segments beside it, so a segment cut short near
  // the area could change a visible join from one band to the next.
  double reach = width / 2 * std::max(miter, 1.5) * sp.device_gain() + kCutMargin;
  double win[4] = {area.left - reach, area.top - reach, area.right + reach, area.bottom + reach};
  if (!(reach < kLimit26_6 / 128)) return false;

  LineStyle style = line_style(la, true, sp.scale);
  // A pattern finer than a sixteenth of a pixel cannot be seen as dashes: the line is solid.
  if (style.styled && style.period < 1.0 / 16) style.styled = false;
  Pieces pieces;
  try {
    if (!cut_figures(figures, sp, style, win, pieces)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  FT_Stroker_LineCap cap = la.iEndCap == ENDCAP_SQUARE ? FT_STROKER_LINECAP_SQUARE
                           : la.iEndCap == ENDCAP_BUTT ? FT_STROKER_LINECAP_BUTT
                                                       : FT_STROKER_LINECAP_ROUND;
  FT_Stroker_LineJoin join = la.iJoin == JOIN_BEVEL ? FT_STROKER_LINEJOIN_BEVEL
                             : la.iJoin == JOIN_MITER ? FT_STROKER_LINEJOIN_MITER_FIXED
                                                      : FT_STROKER_LINEJOIN_ROUND;
  FT_Stroker_Set(ft.stroker, FT_Fixed(std::llround(width * 32)), cap, join, FT_Fixed(std::llround(miter * 65536)));
  try {
    for (const Pieces::Piece& piece : pieces.out) {
      const std::vector<Pt>& pts = piece.points;
      if (pts.size() <= kPiecePoints) {
        if (!stroke_piece(ft, pts, piece.closed)) return FT_Stroker_Rewind(ft.stroker), false;
      } else {
        // Parts share a segment at each cut, so the join there is drawn by both.
        std::vector<Pt> ring = pts;
        if (piece.closed) ring.push_back(pts[0]), ring.push_back(pts[1]);
        for (size_t at = 0; at + 1 < ring.size(); at += kPiecePoints - 2) {
          std::vector<Pt> part(ring.begin() + long(at), ring.begin() + long(std::min(ring.size(), at + kPiecePoints)));
          if (!stroke_piece(ft, part, false)) return FT_Stroker_Rewind(ft.stroker), false;
          if (!export_outline(ft, sp, outline)) return false;
        }
      }
      FT_UInt points = 0, contours = 0;
      FT_Stroker_GetCounts(ft.stroker, &points, &contours);
      if (points > kExportAt && !export_outline(ft, sp, outline)) return false;
    }
    return export_outline(ft, sp, outline);
  } catch (const std::bad_alloc&) {
    FT_Stroker_Rewind(ft.stroker);
    return false;
  }
}

}  // namespace engine
