// The shared steps of the drawing calls: the device context and its bitmap, logical to device
// coordinates, the clip object for the engine, and the mix of a binary raster operation.
#pragma once

#include <win/winddi.h>

#include "platform/gdi/objects.h"

namespace gdi {

// A device context with a bitmap to draw into. Call with the table lock held.
struct Target {
  Object* dc = nullptr;
  Bitmap* bitmap = nullptr;
  DcState& state() const { return dc->dc.state; }
  Attributes& attributes() const { return dc->dc.state.attributes; }
  SIZEL size() const { return bitmap->so->sizlBitmap; }
};

// False (last error ERROR_INVALID_HANDLE) for a handle that names no device context.
bool find_target(HDC hdc, Target& out);
// The device context alone, for calls that do not draw; null with the last error set.
Object* find_dc(HDC hdc);

// Logical units to device pixels under MM_TEXT: the window origin maps to the viewport origin.
// Computed wide; results beyond the 32-bit range are clamped.
POINT to_device(const Attributes& a, int64_t x, int64_t y);
// The same in 28.4 fixed point, clamped to what 28.4 can hold.
POINTFIX to_device_fix(const Attributes& a, int64_t x, int64_t y);

// The part of the bitmap drawing may touch: the bitmap, cut by the clip region and, when given,
// by one more device rectangle. Empty when nothing can be drawn.
RECTL drawable(const Target& t, const RECTL* also = nullptr);
bool is_empty(const RECTL& r);
// The common part of two rectangles; the empty rectangle at 0 when they do not meet.
RECTL intersect(const RECTL& a, const RECTL& b);

// An engine clip object for a rectangle, released with the guard.
class EngineClip {
 public:
  explicit EngineClip(const RECTL& r);
  ~EngineClip();
  EngineClip(const EngineClip&) = delete;
  EngineClip& operator=(const EngineClip&) = delete;
  CLIPOBJ* get() const { return clip_; }

 private:
  CLIPOBJ* clip_ = nullptr;
};

// The engine's mix for a binary raster operation: the same code in both bytes.
inline MIX mix_of(int rop2) { return MIX(rop2 & 0xFF) | (MIX(rop2 & 0xFF) << 8); }

// The brush object for a colour on the target bitmap.
inline BRUSHOBJ solid_brush(const Target& t, COLORREF colour) {
  return BRUSHOBJ{colour_to_pixel(*t.bitmap, colour), nullptr, 0};
}

}  // namespace gdi
