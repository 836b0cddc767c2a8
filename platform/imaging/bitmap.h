// The bitmap object behind GpBitmap: pixels in one storable format (owned, or a view of the
// caller's memory), resolution, palette and the state of a pixel lock.
#pragma once

#include "platform/imaging/pixels.h"

#include <win/gdiplus.h>

#include <memory>

namespace platform::imaging {

struct Lock {
  bool active = false;
  Gdiplus::Rect rect{};
  unsigned flags = 0;
  PixelFormat format = 0;
  Palette palette;                      // of an indexed lock
  std::unique_ptr<uint8_t[]> buffer;    // null when the caller gave the buffer
  uint8_t* scan0 = nullptr;
  int32_t stride = 0;
};

class Bitmap : public Gdiplus::GpBitmap {
 public:
  uint32_t width = 0;
  uint32_t height = 0;
  PixelFormat format = 0;
  int32_t stride = 0;
  uint8_t* scan0 = nullptr;
  std::unique_ptr<uint8_t[]> owned;  // null for a view of caller memory
  float dpi_x = 0;
  float dpi_y = 0;
  Palette palette;  // indexed formats only
  Lock lock;
  uint64_t serial = 0;  // given on publishing, never reused: tells a bitmap from a successor at its address

  PixelView view() const { return PixelView{scan0, stride, format, &palette}; }
};

// Hands a new bitmap to the caller: it becomes known to the library until disposed.
Gdiplus::GpBitmap* publish(std::unique_ptr<Bitmap> bitmap);
// The bitmap behind a handle the library handed out and that is not disposed yet; null for
// anything else.
Bitmap* lookup(Gdiplus::GpImage* image);
// Forgets a published bitmap and gives it back for destruction; null when unknown.
std::unique_ptr<Bitmap> withdraw(Gdiplus::GpImage* image);

}  // namespace platform::imaging
