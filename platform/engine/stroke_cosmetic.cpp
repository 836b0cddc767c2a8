// Cosmetic lines: one pixel wide, whatever the transform.
//
// The rule, which depends on the line's coordinates alone: the major axis is x when
// |dx| >= |dy|, else y. The line takes one pixel per step along the major axis, from the pixel
// nearest its start to the pixel nearest its end, that last one left out; in each step the minor
// coordinate is the line's at that pixel centre, rounded to the nearest pixel. Every rounding
// sends a tie to the smaller coordinate. A polyline is drawn segment by segment, each without
// its last pixel; a closed figure also draws its closing segment. The minor coordinate is
// stepped exactly (no rational value is rounded on the way), and pixels outside the surface are
// counted but not drawn, so a band of a page shows exactly the pixels the whole page would.
#include "platform/engine/stroke.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/exact_step.h"

namespace engine {

namespace {

// Nearest integer to n / 16, halves going down: ceil((2n - 16) / 32).
int64_t round_fix(int64_t n) { return int64_t(ceil_div(i128(2) * n - 16, 32)); }

struct Segment {
  int64_t ma, mb, na, nb;  // major and minor coordinates of the ends, 28.4
  bool x_major;
};

// The steps m in [s, e) (or (e, s] going down) whose pixels can land in the area: the minor
// coordinate moves at most one pixel per step, so steps farther than that from the area in the
// minor direction are cut with a pixel of margin.
void visible_steps(const Segment& g, int64_t s, int64_t e, const RECTL& area, int64_t& lo, int64_t& hi) {
  int64_t major_lo = g.x_major ? area.left : area.top, major_hi = g.x_major ? area.right : area.bottom;
  int64_t minor_lo = g.x_major ? area.top : area.left, minor_hi = g.x_major ? area.bottom : area.right;
  lo = std::max(std::min(s, e + 1), major_lo);
  hi = std::min(std::max(s, e - 1) + 1, major_hi);
  if (lo >= hi || g.mb == g.ma) return;
  // The line's minor coordinate (in pixels) at major pixel m is na/16 + (16m - ma)(nb - na)/(16 (mb - ma)).
  double slope = double(g.nb - g.na) / double(g.mb - g.ma);
  if (slope == 0) return;
  double m_at_lo = (double(g.ma) + (16.0 * double(minor_lo) - 16 - double(g.na)) / slope) / 16;
  double m_at_hi = (double(g.ma) + (16.0 * double(minor_hi) + 16 - double(g.na)) / slope) / 16;
  double a = std::min(m_at_lo, m_at_hi) - 2, b = std::max(m_at_lo, m_at_hi) + 2;
  if (a > double(lo)) lo = int64_t(std::min(a, double(hi)));
  if (b < double(hi)) hi = int64_t(std::max(b, double(lo)));
}

}  // namespace

// Draws one segment; `counted` is the number of style steps taken before it, and grows by the
// segment's pixel count.
void cosmetic_segment(CoverageMask& mask, FixPoint a, FixPoint b, const LineStyle& style, int64_t& counted) {
  Segment g;
  g.x_major = std::llabs(b.x - a.x) >= std::llabs(b.y - a.y);
  g.ma = g.x_major ? a.x : a.y, g.mb = g.x_major ? b.x : b.y;
  g.na = g.x_major ? a.y : a.x, g.nb = g.x_major ? b.y : b.x;
  int64_t s = round_fix(g.ma), e = round_fix(g.mb);
  if (s == e) return;
  int64_t dir = e > s ? 1 : -1;
  int64_t lo, hi;
  visible_steps(g, s, e, mask.area, lo, hi);
  if (lo < hi) {
    // Minor pixel at step m: round(M / (16 D)) with M = na D + (16 m - ma)(nb - na), D = mb - ma,
    // taken with D > 0; the rounding is ceil((2M - 16 D) / (32 D)).
    i128 d = g.mb - g.ma, dn = g.nb - g.na;
    if (d < 0) d = -d, dn = -dn;
    int64_t first = dir > 0 ? lo : hi - 1;
    i128 big_m = i128(g.na) * d + (i128(16) * first - g.ma) * dn;
    CeilStepper minor(2 * big_m - 16 * d, int64_t(32 * d), i128(2) * 16 * dir * dn);
    int64_t minor_lo = g.x_major ? mask.area.top : mask.area.left;
    int64_t minor_hi = g.x_major ? mask.area.bottom : mask.area.right;
    for (int64_t m = first; m >= lo && m < hi; m += dir, minor.advance()) {
      int64_t n = minor.k;
      if (n < minor_lo || n >= minor_hi) continue;
      if (style.styled && !style.on(double(counted + (m - s) * dir))) continue;
      if (g.x_major) mask.set_pixel(LONG(m), LONG(n));
      else mask.set_pixel(LONG(n), LONG(m));
    }
  }
  counted += (e - s) * dir;
}

void cosmetic_coverage(CoverageMask& mask, const std::vector<Polyline>& figures, const LineStyle& style) {
  int64_t counted = 0;
  for (const Polyline& f : figures) {
    for (size_t i = 1; i < f.points.size(); ++i) cosmetic_segment(mask, f.points[i - 1], f.points[i], style, counted);
    if (f.closed && f.points.size() > 2) cosmetic_segment(mask, f.points.back(), f.points.front(), style, counted);
  }
}

}  // namespace engine
