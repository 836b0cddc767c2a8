#include "platform/engine/fill_spans.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/engine/exact_step.h"

namespace engine {

namespace {

LONG clamp_long(int64_t v) {
  return LONG(std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// First pixel row whose centre is at or below a 28.4 y.
int64_t first_row_at(int64_t y) { return int64_t(ceil_div(y, 16)); }

// One edge while it crosses rows. Its crossing of row y is at x = x0 + (16y - y0) dx / dy in
// 28.4, so the first pixel at or right of it is ceil(N / (16 dy)) with N = x0 dy + (16y - y0) dx;
// from row to row N grows by 16 dx.
struct Active {
  CeilStepper x;
  int64_t last_row;  // exclusive
  int dir;
};

Active start_edge(const EdgeList::Edge& e, int64_t row, int64_t last_row) {
  int64_t dy = e.bottom.y - e.top.y, dx = e.bottom.x - e.top.x;
  i128 n = i128(e.top.x) * dy + (i128(16) * row - e.top.y) * dx;
  return Active{CeilStepper(n, 16 * dy, i128(16) * dx), last_row, e.dir};
}

}  // namespace

bool CoverageMask::init(const RECTL& r) {
  if (r.left >= r.right || r.top >= r.bottom) return false;
  area = r;
  int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  stride = ((w + 31) / 32) * 4;
  try {
    bits.assign(size_t(stride * h), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  so = SURFOBJ{};
  so.sizlBitmap = SIZEL{LONG(w), LONG(h)};
  so.cjBits = ULONG(stride * h);
  so.pvBits = so.pvScan0 = bits.data();
  so.lDelta = LONG(stride);
  so.iBitmapFormat = BMF_1BPP;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = BMF_TOPDOWN;
  return true;
}

void CoverageMask::set_span(LONG y, LONG x0, LONG x1) {
  if (x0 >= x1) return;
  uint8_t* p = row(y);
  int64_t a = int64_t(x0) - area.left, b = int64_t(x1) - area.left;  // [a, b)
  int64_t ba = a >> 3, bb = (b - 1) >> 3;
  uint8_t first = uint8_t(0xFFu >> (a & 7)), last = uint8_t(0xFFu << (7 - ((b - 1) & 7)));
  if (ba == bb) {
    p[ba] |= uint8_t(first & last);
    return;
  }
  p[ba] |= first;
  if (bb > ba + 1) std::memset(p + ba + 1, 0xFF, size_t(bb - ba - 1));
  p[bb] |= last;
}

void EdgeList::add(FixPoint a, FixPoint b) {
  if (a.y == b.y) return;
  if (a.y < b.y) edges_.push_back(Edge{a, b, +1});
  else edges_.push_back(Edge{b, a, -1});
}

void EdgeList::add_polylines(const std::vector<Polyline>& figures) {
  for (const Polyline& f : figures) {
    if (f.points.size() < 2) continue;
    for (size_t i = 1; i < f.points.size(); ++i) add(f.points[i - 1], f.points[i]);
    add(f.points.back(), f.points.front());
  }
}

// Edges enter in order of their first row and leave after their last; each row's crossings are
// sorted by pixel and swept with the winding count.
bool EdgeList::fill(CoverageMask& mask, FillRule rule) const {
  const int64_t top = mask.area.top, bottom = mask.area.bottom;
  const int64_t left = mask.area.left, right = mask.area.right;
  struct Pending {
    int64_t first, last;
    const Edge* e;
  };
  std::vector<Pending> pending;
  std::vector<Active> active;
  try {
    pending.reserve(edges_.size());
    for (const Edge& e : edges_) {
      int64_t first = std::max(first_row_at(e.top.y), top), last = std::min(first_row_at(e.bottom.y), bottom);
      if (first < last) pending.push_back({first, last, &e});
    }
    std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.first < b.first; });
    size_t next = 0;
    for (int64_t y = pending.empty() ? bottom : pending[0].first; y < bottom; ++y) {
      for (; next < pending.size() && pending[next].first == y; ++next)
        active.push_back(start_edge(*pending[next].e, y, pending[next].last));
      active.erase(std::remove_if(active.begin(), active.end(), [y](const Active& a) { return a.last_row <= y; }),
                   active.end());
      if (active.empty()) {
        if (next == pending.size()) break;
        y = pending[next].first - 1;  // nothing to do until the next edge starts
        continue;
      }
      // The active edges stay sorted by crossing from row to row; edges change places only
      // where they cross, so an insertion sort does little work.
      for (size_t i = 1; i < active.size(); ++i) {
        if (active[i - 1].x.k <= active[i].x.k) continue;
        Active moving = active[i];
        size_t j = i;
        for (; j > 0 && active[j - 1].x.k > moving.x.k; --j) active[j] = active[j - 1];
        active[j] = moving;
      }
      int64_t wind = 0, start = 0;
      const int64_t parity_mask = rule == FillRule::Winding ? -1 : 1;
      for (Active& a : active) {
        bool was = (wind & parity_mask) != 0;
        wind += a.dir;
        bool is = (wind & parity_mask) != 0;
        if (!was && is) start = a.x.k;
        if (was && !is) {
          int64_t l = std::max(start, left), r = std::min(a.x.k, right);
          if (l < r) mask.set_span(LONG(y), LONG(l), LONG(r));
        }
        a.x.advance();
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

RECTL pixel_bounds(const std::vector<Polyline>& figures) {
  int64_t x0 = std::numeric_limits<int64_t>::max(), y0 = x0, x1 = std::numeric_limits<int64_t>::min(), y1 = x1;
  for (const Polyline& f : figures)
    for (const FixPoint& p : f.points) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  if (x0 > x1) return RECTL{0, 0, 0, 0};
  // Pixels whose centres lie in [x0, x1] x [y0, y1]: from ceil(v0 / 16) to floor(v1 / 16).
  return RECTL{clamp_long(int64_t(ceil_div(x0, 16))), clamp_long(int64_t(ceil_div(y0, 16))),
               clamp_long(int64_t(floor_div(x1, 16)) + 1), clamp_long(int64_t(floor_div(y1, 16)) + 1)};
}

}  // namespace engine
