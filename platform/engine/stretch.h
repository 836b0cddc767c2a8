// The stretched transfer's core, shared by EngStretchBlt, EngStretchBltROP, EngAlphaBlend and
// EngTransparentBlt: the checked geometry of a source rectangle scaled onto a (possibly
// inverted) target rectangle, and the row producers of the stretch modes.
#pragma once

#include <vector>

#include <win/winddi.h>

#include "platform/engine/halftone.h"
#include "platform/engine/scaling.h"
#include "platform/engine/surface.h"

namespace engine {

struct StretchGeometry {
  RECTL norm{};            // the target rectangle with left <= right and top <= bottom
  int64_t W = 0, H = 0;    // its size (up to 2^32 - 1 each)
  bool mirror_x = false, mirror_y = false;
  RECTL src{};             // the source rectangle, inside the source surface
  std::vector<RECTL> pieces;  // visible parts of norm (target surface and clip)
  RECTL bounds{};          // their union

  // Column and row of the normalised target rectangle for a target pixel.
  int64_t column(LONG x) const { return int64_t(x) - norm.left; }
  int64_t line(LONG y) const { return int64_t(y) - norm.top; }
};

// Checks the rectangles: the target may be inverted (mirror) when `allow_mirror`, never empty;
// the source must be well-ordered, not empty and inside the source surface.
bool stretch_geometry(const SurfaceView& trg, const SurfaceView& src, const CLIPOBJ* clip,
                      const RECTL& target, const RECTL& source, bool allow_mirror,
                      StretchGeometry& g);

// A scaled copy of a source (already checked) into the visible pieces of a geometry, in one of
// the stretch modes, optionally through a 1-bit mask that is scaled with the source.
struct StretchJob {
  SurfaceView trg, src;
  const SurfaceView* mask = nullptr;  // the mask; its pixel (mask_at) matches the source rect's top-left
  POINTL mask_at{};
  PixelMap map;
  ULONG mode = COLORONCOLOR;
  // HALFTONE onto a 1-bit target: the smoothed grey is screened (halftone.h) in this phase.
  bool screened = false;
  ScreenPhase screen;
};

void run_stretch(const StretchJob& job, const StretchGeometry& g);

// Absolute source coordinates of the target pixels in the visible bounds, by the nearest rule.
class NearestMap {
 public:
  explicit NearestMap(const StretchGeometry& g);
  LONG x(LONG target_x) const { return left_ + ax_.first[size_t(target_x - bounds_.left)]; }
  LONG y(LONG target_y) const { return top_ + ay_.first[size_t(target_y - bounds_.top)]; }

 private:
  AxisTaps ax_, ay_;
  RECTL bounds_;
  LONG left_, top_;
};

// The mask scaled with the source: bit k of a row is the mask pixel that target pixel
// (x0 + k, y) reads.
class MaskSampler {
 public:
  MaskSampler(const SurfaceView& mask, POINTL at, const StretchGeometry& g);
  const uint8_t* row(LONG y, LONG x0, LONG n);

 private:
  const SurfaceView& mask_;
  LONG dx_, dy_;  // from source coordinates to mask coordinates
  NearestMap map_;
  std::vector<uint8_t> bits_;
};

// A source that shares memory with the target is replaced by a private copy of its rectangle,
// so that rows may be written in any order; `rect` then describes the copy.
void detach_from_target(const SurfaceView& trg, SurfaceView& src, RECTL& rect);

}  // namespace engine
