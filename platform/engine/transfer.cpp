/*
 * Shared helpers for the engine's transfers: cutting a target rectangle into the pieces a clip
 * lets through, turning an XLATEOBJ into a pixel translator, spotting two views over the same
 * memory and copying an area out, building call-log entries, and the union of pieces. The
 * fast-path switch is one atomic flag for the whole process that starts on.
 */
#include <algorithm>
#include <atomic>

#include "platform/engine/formats.h"
#include "platform/engine/objects.h"
#include "platform/engine/transfer.h"

namespace engine {

namespace {
std::atomic<bool> fast_paths{true};
}

void set_fast_paths_enabled(bool enabled) { fast_paths.store(enabled); }
bool fast_paths_enabled() { return fast_paths.load(std::memory_order_relaxed); }

// Disjoint inputs give an inverted rectangle, not a zero one: {0,0,10,10} with {20,0,30,10} gives
// left 20, right 10, so callers test is_empty.
RECTL intersect(const RECTL& a, const RECTL& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

std::vector<RECTL> visible_rectangles(const RECTL& target, const SurfaceView& surface,
                                      const CLIPOBJ* clip) {
  RECTL r = intersect(target, RECTL{0, 0, surface.width, surface.height});
  std::vector<RECTL> out;
  if (is_empty(r)) return out;
  if (!clip || clip->iDComplexity == DC_TRIVIAL) {
    out.push_back(r);
    return out;
  }
  // Only a DC_COMPLEX clip the engine made has a rectangle list; DC_RECT and foreign complex clips
  // fall back to rclBounds.
  const ClipImpl* impl = clip->iDComplexity == DC_COMPLEX ? find_clip(clip) : nullptr;
  if (!impl) {
    RECTL v = intersect(r, clip->rclBounds);
    if (!is_empty(v)) out.push_back(v);
    return out;
  }
  for (const RECTL& c : impl->rects) {
    RECTL v = intersect(r, c);
    if (!is_empty(v)) out.push_back(v);
  }
  return out;
}

Translator Translator::make(const XLATEOBJ* xo, int target_bpp) {
  Translator t;
  t.target_mask = format_value_mask(target_bpp);
  // A foreign object without XO_TABLE or a table pointer also stays Identity.
  if (!xo || (xo->flXlate & XO_TRIVIAL)) return t;
  if ((t.impl = find_xlate(xo))) {
    t.mode = Object;
  } else if ((xo->flXlate & XO_TABLE) && xo->pulXlate) {
    t.mode = Table;
    t.table = xo->pulXlate;
    t.entries = xo->cEntries;
  }
  return t;
}

bool views_overlap(const SurfaceView& a, const SurfaceView& b) {
  auto range = [](const SurfaceView& v) {
    const uint8_t* first = v.row(0);
    const uint8_t* last = v.row(v.height - 1);
    // Taking min and max of the first and last rows covers bottom-up views, whose delta is
    // negative.
    return std::pair{std::min(first, last), std::max(first, last) + packed_row_bytes(v.width, v.bpp)};
  };
  auto [alo, ahi] = range(a);
  auto [blo, bhi] = range(b);
  return alo < bhi && blo < ahi;
}

SurfaceView copy_area(const SurfaceView& v, LONG x, LONG y, LONG w, LONG h) {
  SurfaceView out;
  out.width = w;
  out.height = h;
  out.bpp = v.bpp;
  out.format = v.format;
  out.delta = aligned_stride(w, v.bpp);
  auto rows = std::make_shared<std::vector<uint8_t>>(size_t(out.delta * h) + 8);
  // Each row is copied to bit 0 of its new row, so the area begins at x 0 of the copy.
  for (LONG k = 0; k < h; ++k)
    copy_bits(rows->data() + k * out.delta, 0, v.row(y + k), int64_t(x) * v.bpp, int64_t(w) * v.bpp);
  out.scan0 = rows->data();
  out.storage = std::move(rows);
  return out;
}

platform::testing::EngineCall engine_call(const char* fn, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco,
                                          XLATEOBJ* pxlo, BRUSHOBJ* pbo, ULONG rop4, BOOL result) {
  platform::testing::EngineCall c;
  c.function = fn;
  c.rop4 = rop4;
  c.has_source = src != nullptr;
  c.has_mask = mask != nullptr;
  c.has_brush = pbo != nullptr;
  c.has_clip = pco != nullptr;
  c.translation = pxlo != nullptr;
  c.result = result;
  return c;
}

RECTL bounds_of(const std::vector<RECTL>& pieces) {
  // Otherwise seeded with the first piece, so no sentinel values enter the union.
  if (pieces.empty()) return {0, 0, 0, 0};
  RECTL b = pieces.front();
  for (const RECTL& p : pieces)
    b = {std::min(b.left, p.left), std::min(b.top, p.top), std::max(b.right, p.right),
         std::max(b.bottom, p.bottom)};
  return b;
}

}  // namespace engine
