// The watermark picture and the pixel passes both renderers share: flattening transparency to
// paper, lightening, the marker fill, grey conversion, and the round trips between band
// surfaces and the image library's 24-bit images (blue, green, red).
#pragma once

#include <vector>

#include <win/gdiplus.h>
#include <win/wingdi.h>
#include <win/winddi.h>

#include "core/band_pixels.h"

namespace gpx = Gdiplus::DllExports;

// An image of the library, disposed with the owner.
class ImageRef {
 public:
  ImageRef() = default;
  explicit ImageRef(Gdiplus::GpBitmap* image) : image_(image) {}
  ~ImageRef() { reset(); }
  ImageRef(const ImageRef&) = delete;
  ImageRef& operator=(const ImageRef&) = delete;
  ImageRef(ImageRef&& other) noexcept : image_(other.release()) {}
  ImageRef& operator=(ImageRef&& other) noexcept {
    if (this != &other) {
      reset();
      image_ = other.release();
    }
    return *this;
  }

  Gdiplus::GpBitmap* get() const { return image_; }
  Gdiplus::GpBitmap** out() {
    reset();
    return &image_;
  }
  Gdiplus::GpBitmap* release() {
    Gdiplus::GpBitmap* i = image_;
    image_ = nullptr;
    return i;
  }
  void reset() {
    if (image_ != nullptr) gpx::GdipDisposeImage(image_);
    image_ = nullptr;
  }
  explicit operator bool() const { return image_ != nullptr; }

 private:
  Gdiplus::GpBitmap* image_ = nullptr;
};

// A graphics object of the library, deleted with the owner.
class GraphicsRef {
 public:
  GraphicsRef() = default;
  ~GraphicsRef() {
    if (graphics_ != nullptr) gpx::GdipDeleteGraphics(graphics_);
  }
  GraphicsRef(const GraphicsRef&) = delete;
  GraphicsRef& operator=(const GraphicsRef&) = delete;
  Gdiplus::GpGraphics* get() const { return graphics_; }
  Gdiplus::GpGraphics** out() { return &graphics_; }

 private:
  Gdiplus::GpGraphics* graphics_ = nullptr;
};

// The flattened picture of the 1-bit renderer, locked as 24-bit pixels for the whole call.
struct LockedWatermarkImage {
  LockedWatermarkImage() = default;
  LockedWatermarkImage(const LockedWatermarkImage&) = delete;
  LockedWatermarkImage& operator=(const LockedWatermarkImage&) = delete;
  ~LockedWatermarkImage();

  ImageRef image;
  Gdiplus::BitmapData pixels{};
  bool locked = false;
  float verticalResolution = 0, horizontalResolution = 0;
};

// Loads the file, flattens it to 24 bits (transparent pixels become white) and locks it. False
// for a null path or when any step fails; nothing is left locked or loaded then.
bool LoadWatermarkImage(LPCWSTR path, LockedWatermarkImage& out);

// Adds lightening x 255 / 100 to each of the 3 x width colour bytes of every row (rows of
// ((3 x width + 3) / 4) x 4 bytes from `firstRow`), saturating at 255; padding is not touched.
void LightenDibPixels(const BITMAPINFOHEADER& header, BYTE* firstRow, BYTE lightening);

// The same on a picture of any format, locked as 32-bit ARGB; alpha is unchanged. A lock
// failure leaves the picture as it was.
void LightenImagePixels(Gdiplus::GpBitmap* image, BYTE lightening);

// Every pixel set to index MarkerValue of the picture's 8-bit view and written back: the picture
// becomes one solid colour. A lock failure leaves it as it was.
void FillMarkerIndex(Gdiplus::GpBitmap* image);

// Bytes per pixel of the bands the pictures are merged into, grey (1) and 24-bit colour (3);
// 0 for the other formats, which the colour renderer does not draw on.
inline int merged_pixel_bytes(const SURFOBJ* so) {
  const int bytes = pixel_bytes(so->iBitmapFormat);
  return bytes == 1 || bytes == 3 ? bytes : 0;
}

// Replaces `image` by a 24-bit copy in which every pixel of alpha 0 is white. False (the image
// kept) when a copy or the lock fails.
bool FlattenTransparency(ImageRef& image);

// Grey = (30 red + 59 green + 11 blue) / 100 of each source pixel (blue, green, red rows
// `sourceStride` apart) into the 8-bit surface, over the rectangle's width and height, both from
// their own (0, 0).
void RgbToGreyRows(SURFOBJ* destination, const BYTE* source, LONG sourceStride, const RECTL& size);

// The rectangle `part` of an 8 or 24-bit surface as a 24-bit image of its size over `memory`
// (grey g becomes (g, g, g)); `stride` tells its rows. Empty on failure.
ImageRef band_rect_to_image(SURFOBJ* surface, const RECTL& part, std::vector<BYTE>& memory, LONG& stride);

// Memory the colour renderer draws its tiles in, kept from band to band with the picture so
// that a band does not pay for fresh pages: `work` for the drawn tile or the band's pixels,
// `cover` for the picture's coverage.
struct TileMemory {
  std::vector<BYTE> work, cover;
};

// An image of `width` x `height` pixels in `format` (24-bit RGB or 32-bit ARGB) laid over
// `memory`, which grows as needed: row y starts at memory.data() + y x stride. The image only
// borrows the memory; it is empty when the memory cannot grow or the library refuses.
ImageRef image_over_memory(std::vector<BYTE>& memory, LONG width, LONG height, Gdiplus::PixelFormat format,
                         LONG& stride);
