// The graphics object behind GpGraphics: the bitmap it draws on and its drawing settings.
#pragma once

#include "platform/imaging/bitmap.h"

#include <win/gdiplus.h>

#include <memory>

namespace platform::imaging {

class Graphics : public Gdiplus::GpGraphics {
 public:
  Gdiplus::GpImage* target = nullptr;
  uint64_t target_serial = 0;
  Gdiplus::InterpolationMode interpolation = Gdiplus::InterpolationModeBilinear;
  Gdiplus::CompositingMode compositing = Gdiplus::CompositingModeSourceOver;

  // The bitmap drawn on, while it still exists; null once it was disposed.
  Bitmap* bitmap() const;
};

// The graphics object behind a handle the library handed out and that is not deleted yet;
// null for anything else.
Graphics* lookup_graphics(Gdiplus::GpGraphics* graphics);

// Draws `source` rectangle (sx, sy, sw, sh) scaled into (dx, dy, dw, dh) of the graphics'
// bitmap; sizes are positive and the source lies inside the picture.
Gdiplus::Status draw_scaled(const Graphics& g, Bitmap& target, const Bitmap& source, int64_t dx,
                            int64_t dy, int64_t dw, int64_t dh, int64_t sx, int64_t sy, int64_t sw,
                            int64_t sh);

}  // namespace platform::imaging
