// Pixel locks and copies of areas.
//
// A lock hands out a copy of the rectangle in the asked format; a lock for writing converts it
// back on unlocking. An owned indexed bitmap that receives pixels of another format changes to a
// format that keeps them (8-bit indexed with its palette for indexes, 32-bit ARGB for colours)
// rather than snapping new colours to its palette; a bitmap over caller memory keeps its format,
// and colours are then matched to the nearest palette entry.
#include "platform/engine/formats.h"
#include "platform/imaging/api_guard.h"
#include "platform/imaging/bitmap.h"
#include "platform/testing/faults.h"

namespace platform::imaging {
namespace {

using Gdiplus::Status;

bool area_inside(const Bitmap& b, int64_t x, int64_t y, int64_t w, int64_t h) {
  return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= b.width && y + h <= b.height;
}

// The palette of pixels handed out in `format`: the bitmap's own when both are indexed,
// otherwise a grey ramp (the 8-bit view of a direct-colour picture shows its grey levels).
Palette palette_for(const Bitmap& b, PixelFormat format) {
  unsigned bits = Gdiplus::GetPixelFormatSize(format);
  if (!Gdiplus::IsIndexedPixelFormat(b.format)) return grey_ramp(bits);
  Palette p = b.palette;
  if (p.entries.size() > (size_t(1) << bits)) p.entries.resize(size_t(1) << bits);
  return p;
}

Status change_format(Bitmap& b, PixelFormat format) {
  int32_t stride = default_stride(b.width, format);
  if (stride == 0) return Gdiplus::OutOfMemory;
  auto pixels = allocate_pixels(size_t(stride) * b.height);
  if (!pixels) return Gdiplus::OutOfMemory;
  PixelView to{pixels.get(), stride, format, &b.palette};
  copy_pixels(b.view(), 0, 0, to, 0, 0, b.width, b.height);
  b.owned = std::move(pixels);
  b.scan0 = b.owned.get(), b.stride = stride, b.format = format;
  if (!Gdiplus::IsIndexedPixelFormat(format)) b.palette = Palette{};
  return Gdiplus::Ok;
}

Status write_back(Bitmap& b) {
  Lock& l = b.lock;
  if (b.owned && Gdiplus::IsIndexedPixelFormat(b.format) && l.format != b.format) {
    PixelFormat keeps = Gdiplus::IsIndexedPixelFormat(l.format) ? PixelFormat8bppIndexed : PixelFormat32bppARGB;
    if (keeps != b.format)
      if (Status s = change_format(b, keeps); s != Gdiplus::Ok) return s;
  }
  PixelView from{l.scan0, l.stride, l.format, &l.palette};
  copy_pixels(from, 0, 0, b.view(), uint32_t(l.rect.X), uint32_t(l.rect.Y), uint32_t(l.rect.Width),
              uint32_t(l.rect.Height));
  return Gdiplus::Ok;
}

}  // namespace
}  // namespace platform::imaging

namespace Gdiplus::DllExports {

using namespace platform::imaging;

GpStatus GDIPAPI GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags,
                                    PixelFormat format, BitmapData* locked) {
  return guarded_call([&] {
    Bitmap* b = lookup(bitmap);
    const UINT modes = ImageLockModeRead | ImageLockModeWrite;
    if (!b || !locked || !(flags & modes) || (flags & ~(modes | ImageLockModeUserInputBuf)) ||
        !storable_format(format))
      return InvalidParameter;
    Rect area = rect ? *rect : Rect{0, 0, INT(b->width), INT(b->height)};
    if (!area_inside(*b, area.X, area.Y, area.Width, area.Height)) return InvalidParameter;
    if (b->lock.active) return WrongState;
    if (platform::testing::fault_armed("GdipBitmapLockBits")) return OutOfMemory;

    Lock l;
    l.rect = area, l.flags = flags, l.format = format;
    int32_t row_bytes = default_stride(uint32_t(area.Width), format);
    if (row_bytes == 0) return OutOfMemory;
    if (flags & ImageLockModeUserInputBuf) {
      int64_t magnitude = locked->Stride < 0 ? -int64_t(locked->Stride) : locked->Stride;
      if (!locked->Scan0 || magnitude < engine::packed_row_bytes(area.Width, int(GetPixelFormatSize(format))))
        return InvalidParameter;
      l.scan0 = static_cast<uint8_t*>(locked->Scan0), l.stride = locked->Stride;
    } else {
      l.buffer = allocate_pixels(size_t(row_bytes) * size_t(area.Height));
      if (!l.buffer) return OutOfMemory;
      l.scan0 = l.buffer.get(), l.stride = row_bytes;
    }
    if (IsIndexedPixelFormat(format)) l.palette = palette_for(*b, format);
    // A caller's buffer locked for writing only holds the pixels it wants written: it is left
    // as it is. Every other lock starts from the picture, so that also a library buffer locked
    // for writing only gives back untouched pixels unchanged.
    bool callers_pixels = (flags & ImageLockModeUserInputBuf) && !(flags & ImageLockModeRead);
    if (!callers_pixels) {
      PixelView to{l.scan0, l.stride, format, &l.palette};
      copy_pixels(b->view(), uint32_t(area.X), uint32_t(area.Y), to, 0, 0, uint32_t(area.Width),
                  uint32_t(area.Height));
    }
    *locked = BitmapData{UINT(area.Width), UINT(area.Height), l.stride, format, l.scan0, 0};
    l.active = true;
    b->lock = std::move(l);
    return Ok;
  });
}

GpStatus GDIPAPI GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* locked) {
  return guarded_call([&] {
    Bitmap* b = lookup(bitmap);
    if (!b || !locked) return InvalidParameter;
    if (!b->lock.active) return WrongState;
    Status s = (b->lock.flags & ImageLockModeWrite) ? write_back(*b) : Ok;
    b->lock = Lock{};
    return s;
  });
}

GpStatus GDIPAPI GdipCloneBitmapAreaI(INT x, INT y, INT width, INT height, PixelFormat format,
                                      GpBitmap* source, GpBitmap** copy) {
  if (copy) *copy = nullptr;
  return guarded_call([&] {
    Bitmap* b = lookup(source);
    if (format == PixelFormatDontCare && b) format = b->format;
    if (!b || !copy || !storable_format(format) || !area_inside(*b, x, y, width, height))
      return InvalidParameter;
    if (platform::testing::fault_armed("GdipCloneBitmapAreaI")) return OutOfMemory;
    auto c = std::make_unique<Bitmap>();
    c->width = uint32_t(width), c->height = uint32_t(height), c->format = format;
    c->stride = default_stride(c->width, format);
    if (c->stride == 0) return OutOfMemory;
    c->owned = allocate_pixels(size_t(c->stride) * c->height);
    if (!c->owned) return OutOfMemory;
    c->scan0 = c->owned.get();
    c->dpi_x = b->dpi_x, c->dpi_y = b->dpi_y;
    if (IsIndexedPixelFormat(format)) c->palette = palette_for(*b, format);
    copy_pixels(b->view(), uint32_t(x), uint32_t(y), c->view(), 0, 0, c->width, c->height);
    *copy = publish(std::move(c));
    return *copy ? Ok : OutOfMemory;
  });
}

}  // namespace Gdiplus::DllExports
