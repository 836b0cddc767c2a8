/*
 * Cuts a target rectangle down to the parts a transfer may touch on a surface through an optional
 * clip, and holds the process-wide switch for fast paths.
 */
#include <algorithm>
#include <atomic>

#include "platform/engine/objects.h"
#include "platform/engine/transfer.h"

namespace engine {

namespace {
std::atomic<bool> fast_paths{true};
}

void set_fast_paths_enabled(bool enabled) { fast_paths.store(enabled); }
bool fast_paths_enabled() { return fast_paths.load(std::memory_order_relaxed); }

// Disjoint inputs give an inverted rectangle rather than a zero one: {0,0,5,5} with {10,0,20,5}
// gives left 10, right 5, so callers test it with is_empty.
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
  // Only DC_COMPLEX clips the engine made are walked rectangle by rectangle; DC_RECT and foreign
  // complex clips fall back to their bounds.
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

}  // namespace engine
