// Clip regions from paths and from the intersection of two clips.
#include "platform/engine/clip_region.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/engine/fill_spans.h"
#include "platform/engine/path_engine.h"
#include "platform/engine/transfer.h"

namespace engine {

namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;

// Builds rectangles from rows of spans given top to bottom: a row whose spans equal the row
// above's, and that touches it, extends that row's rectangles down instead of starting new ones.
class BandBuilder {
 public:
  void add_row(LONG top, LONG bottom, Spans spans) {
    if (!spans.empty() && top == bottom_ && spans == spans_) {
      for (size_t i = first_; i < out_.size(); ++i) out_[i].bottom = bottom;
    } else {
      first_ = out_.size();
      for (auto [l, r] : spans) out_.push_back(RECTL{l, top, r, bottom});
      spans_ = std::move(spans);
    }
    bottom_ = bottom;  // an empty row breaks the run: no row of spans equals it
  }
  std::vector<RECTL> take() { return std::move(out_); }

 private:
  std::vector<RECTL> out_;
  Spans spans_;
  size_t first_ = 0;
  LONG bottom_ = 0;
};

// The runs of set bits in one row of a coverage mask, as target x ranges.
Spans row_spans(const CoverageMask& m, LONG y) {
  Spans out;
  const uint8_t* row = m.bits.data() + int64_t(y - m.area.top) * m.stride;
  LONG width = m.area.right - m.area.left;
  for (LONG x = 0; x < width;) {
    uint8_t byte = row[x >> 3];
    if ((x & 7) == 0 && (byte == 0 || byte == 0xFF) && x + 8 <= width) {
      // Whole bytes skip or extend without looking at bits.
      if (byte == 0xFF) {
        if (!out.empty() && out.back().second == m.area.left + x) out.back().second += 8;
        else out.emplace_back(m.area.left + x, m.area.left + x + 8);
      }
      x += 8;
      continue;
    }
    if ((byte >> (7 - (x & 7))) & 1) {
      if (!out.empty() && out.back().second == m.area.left + x) ++out.back().second;
      else out.emplace_back(m.area.left + x, m.area.left + x + 1);
    }
    ++x;
  }
  return out;
}

// The rectangles a clip lets through, or false for a trivial clip (everything).
bool clip_rectangles(const CLIPOBJ* c, std::vector<RECTL>& out) {
  if (c->iDComplexity == DC_TRIVIAL) return false;
  const ClipImpl* impl = c->iDComplexity == DC_COMPLEX ? find_clip(c) : nullptr;
  if (impl) out = impl->rects;
  else if (!is_empty(c->rclBounds)) out = {c->rclBounds};
  return true;
}

}  // namespace

std::vector<RECTL> canonical_rectangles(const std::vector<RECTL>& rects) {
  // disjoint_rectangles gives row bands top to bottom, spans sorted and touching ones joined.
  std::vector<RECTL> banded = disjoint_rectangles(rects);
  BandBuilder bands;
  for (size_t i = 0; i < banded.size();) {
    LONG top = banded[i].top, bottom = banded[i].bottom;
    Spans spans;
    for (; i < banded.size() && banded[i].top == top; ++i) spans.emplace_back(banded[i].left, banded[i].right);
    bands.add_row(top, bottom, std::move(spans));
  }
  return bands.take();
}

ClipImpl* create_region_clip(std::vector<RECTL> rects) {
  if (rects.empty()) return create_clip(DC_RECT, {RECTL{0, 0, 0, 0}});
  if (rects.size() == 1) return create_clip(DC_RECT, rects);
  ClipImpl* c = create_clip(DC_COMPLEX, {});
  if (!c) return nullptr;
  RECTL b = rects.front();
  for (const RECTL& r : rects)
    b = RECTL{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
  c->rects = std::move(rects);
  c->co.rclBounds = b;
  return c;
}

ClipImpl* create_path_clip(PATHOBJ* ppo, bool even_odd, const RECTL& within) {
  const PathImpl* path = find_path(ppo);
  if (!path) return nullptr;
  try {
    std::vector<Polyline> figures = flattened(*path);
    RECTL area = intersect(within, pixel_bounds(figures));
    BandBuilder bands;
    if (!is_empty(area)) {
      EdgeList edges;
      edges.add_polylines(figures);
      CoverageMask mask;
      if (!edges.empty()) {
        if (!mask.init(area) || !edges.fill(mask, even_odd ? FillRule::Alternate : FillRule::Winding)) return nullptr;
        for (LONG y = area.top; y < area.bottom; ++y) bands.add_row(y, y + 1, row_spans(mask, y));
      }
    }
    return create_region_clip(bands.take());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ClipImpl* intersect_clips(const CLIPOBJ* a, const CLIPOBJ* b) {
  if (!a || !b) return nullptr;
  try {
    std::vector<RECTL> ra, rb;
    bool a_cuts = clip_rectangles(a, ra), b_cuts = clip_rectangles(b, rb);
    if (!a_cuts && !b_cuts) return create_clip(DC_TRIVIAL, {});
    if (!a_cuts) return create_region_clip(canonical_rectangles(rb));
    if (!b_cuts) return create_region_clip(canonical_rectangles(ra));
    // Pieces of disjoint rectangles cut by disjoint rectangles are disjoint.
    std::sort(rb.begin(), rb.end(), [](const RECTL& p, const RECTL& q) { return p.top < q.top; });
    std::vector<RECTL> pieces;
    for (const RECTL& p : ra) {
      for (const RECTL& q : rb) {
        if (q.top >= p.bottom) break;
        RECTL v = intersect(p, q);
        if (!is_empty(v)) pieces.push_back(v);
      }
    }
    return create_region_clip(canonical_rectangles(pieces));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace engine
