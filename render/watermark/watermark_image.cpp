/*
 * Image-library helpers: a watermark picture is loaded, its fully transparent pixels are turned
 * white, and it is kept locked as 24-bit pixels until its LockedWatermarkImage is destroyed. Other
 * helpers lighten a DIB or an image in place, fill an indexed image with MarkerValue, turn 24-bit
 * rows into grey band rows, and build temporary images over caller-kept byte vectors, optionally
 * filled from a band rectangle.
 */
#include "watermark/watermark_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/band_pixels.h"
#include "watermark/watermark_geometry.h"

namespace gp = Gdiplus;

namespace {

// Locks the whole image in `format`; false when the library refuses.
bool lock_whole(gp::GpBitmap* image, UINT mode, gp::PixelFormat format, gp::BitmapData& data) {
  // The lock spans the image's own size and must be released with GdipBitmapUnlockBits.
  UINT w = 0, h = 0;
  if (gpx::GdipGetImageWidth(image, &w) != gp::Ok || gpx::GdipGetImageHeight(image, &h) != gp::Ok) return false;
  const gp::Rect rect{0, 0, INT(w), INT(h)};
  return gpx::GdipBitmapLockBits(image, &rect, mode, format, &data) == gp::Ok;
}

ImageRef clone_whole(gp::GpBitmap* image, gp::PixelFormat format) {
  UINT w = 0, h = 0;
  ImageRef copy;
  if (gpx::GdipGetImageWidth(image, &w) != gp::Ok || gpx::GdipGetImageHeight(image, &h) != gp::Ok) return copy;
  if (gpx::GdipCloneBitmapAreaI(0, 0, INT(w), INT(h), format, image, copy.out()) != gp::Ok) copy.reset();
  return copy;
}

}  // namespace

LockedWatermarkImage::~LockedWatermarkImage() {
  // pixels is valid only after LoadWatermarkImage has locked it.
  if (locked) gpx::GdipBitmapUnlockBits(image.get(), &pixels);
}

bool FlattenTransparency(ImageRef& image) {
  // The work is done on a 32-bit copy and `image` is replaced only at the end, so a failure leaves
  // it as it was.
  ImageRef argb = clone_whole(image.get(), PixelFormat32bppARGB);
  if (!argb) return false;
  gp::BitmapData data{};
  if (!lock_whole(argb.get(), gp::ImageLockModeRead | gp::ImageLockModeWrite, PixelFormat32bppARGB, data)) return false;
  // Only pixels with zero alpha turn white; partly transparent ones keep their colour.
  for (UINT y = 0; y < data.Height; ++y) {
    BYTE* p = static_cast<BYTE*>(data.Scan0) + int64_t(y) * data.Stride;
    for (UINT x = 0; x < data.Width; ++x, p += 4)
      if (p[3] == 0) p[0] = p[1] = p[2] = kWhite;
  }
  gpx::GdipBitmapUnlockBits(argb.get(), &data);
  ImageRef flat = clone_whole(argb.get(), PixelFormat24bppRGB);
  if (!flat) return false;
  image = std::move(flat);
  return true;
}

bool LoadWatermarkImage(LPCWSTR path, LockedWatermarkImage& out) {
  if (path == nullptr) return false;
  ImageRef loaded;
  if (gpx::GdipCreateBitmapFromFile(path, loaded.out()) != gp::Ok || !loaded) return false;
  UINT w = 0, h = 0;
  gp::PixelFormat format = 0;
  if (gpx::GdipGetImageHorizontalResolution(loaded.get(), &out.horizontalResolution) != gp::Ok ||
      gpx::GdipGetImageVerticalResolution(loaded.get(), &out.verticalResolution) != gp::Ok ||
      gpx::GdipGetImageWidth(loaded.get(), &w) != gp::Ok || gpx::GdipGetImageHeight(loaded.get(), &h) != gp::Ok ||
      gpx::GdipGetImagePixelFormat(loaded.get(), &format) != gp::Ok)
    return false;
  // A picture of direct colours without alpha has no transparency to flatten: its 24-bit view
  // is the flattened picture. Every other picture (alpha, or a palette that may hold
  // transparent entries) is flattened through a 32-bit copy.
  const bool opaque = format == PixelFormat24bppRGB || format == PixelFormat32bppRGB ||
                      format == PixelFormat48bppRGB || format == PixelFormat16bppRGB555 ||
                      format == PixelFormat16bppRGB565;
  if (!opaque && !FlattenTransparency(loaded)) return false;
  // The lock stays held in out.pixels until the destructor, while out.image keeps its bitmap
  // alive.
  if (!lock_whole(loaded.get(), gp::ImageLockModeRead | gp::ImageLockModeWrite, PixelFormat24bppRGB, out.pixels))
    return false;
  out.image = std::move(loaded);
  out.locked = true;
  return true;
}

void LightenDibPixels(const BITMAPINFOHEADER& header, BYTE* firstRow, BYTE lightening) {
  // Example: lightening 40 gives 102, so a byte of 200 becomes 255 and one of 100 becomes 202.
  const unsigned amount = unsigned(lightening) * 255 / 100;
  const int64_t width = header.biWidth;
  // Rows are 24-bit pixels padded to 4 bytes: width 5 takes 15 bytes in a stride of 16, and the
  // padding is left alone; a negative (top-down) height counts by its size.
  const size_t stride = size_t((3 * width + 3) / 4 * 4);
  const int64_t rows = header.biHeight < 0 ? -int64_t(header.biHeight) : header.biHeight;
  for (int64_t y = 0; y < rows; ++y) {
    BYTE* p = firstRow + size_t(y) * stride;
    for (int64_t i = 0; i < 3 * width; ++i) p[i] = BYTE(std::min(255u, p[i] + amount));
  }
}

void LightenImagePixels(gp::GpBitmap* image, BYTE lightening) {
  const unsigned amount = unsigned(lightening) * 255 / 100;
  gp::BitmapData data{};
  // A refused lock leaves the image unchanged; only blue, green and red rise, and alpha stays.
  if (!lock_whole(image, gp::ImageLockModeRead | gp::ImageLockModeWrite, PixelFormat32bppARGB, data)) return;
  for (UINT y = 0; y < data.Height; ++y) {
    BYTE* p = static_cast<BYTE*>(data.Scan0) + int64_t(y) * data.Stride;
    for (UINT x = 0; x < data.Width; ++x, p += 4)
      for (int k = 0; k < 3; ++k) p[k] = BYTE(std::min(255u, p[k] + amount));
  }
  gpx::GdipBitmapUnlockBits(image, &data);
}

void FillMarkerIndex(gp::GpBitmap* image) {
  gp::BitmapData data{};
  if (!lock_whole(image, gp::ImageLockModeRead | gp::ImageLockModeWrite, PixelFormat8bppIndexed, data)) return;
  for (UINT y = 0; y < data.Height; ++y)
    std::memset(static_cast<BYTE*>(data.Scan0) + int64_t(y) * data.Stride, MarkerValue, data.Width);
  gpx::GdipBitmapUnlockBits(image, &data);
}

void RgbToGreyRows(SURFOBJ* destination, const BYTE* source, LONG sourceStride, const RECTL& size) {
  // Only the size of `size` is used: destination rows start at row 0, column 0, and are filled
  // from 3-byte source pixels.
  const LONG w = size.right - size.left, h = size.bottom - size.top;
  for (LONG y = 0; y < h; ++y) {
    const BYTE* s = source + int64_t(y) * sourceStride;
    BYTE* d = row_at(destination, y);
    for (LONG x = 0; x < w; ++x, s += 3) d[x] = luminance_of_bgr(s);
  }
}

ImageRef image_over_memory(std::vector<BYTE>& memory, LONG width, LONG height, gp::PixelFormat format, LONG& stride) {
  if (width <= 0 || height <= 0) return ImageRef();
  const int64_t bytes_per_pixel = format == PixelFormat32bppARGB ? 4 : 3;
  // Rows round up to 4 bytes: 5 pixels of 3 bytes take a 16-byte stride; any format but 32bppARGB
  // counts as 3 bytes.
  const int64_t row = (bytes_per_pixel * width + 3) / 4 * 4;
  if (row > INT32_MAX) return ImageRef();
  stride = LONG(row);
  try {
    // The vector only grows and is reused between calls; the image points into it, so it must not
    // be resized or freed while the image lives.
    if (memory.size() < size_t(row) * size_t(height)) memory.resize(size_t(row) * size_t(height));
  } catch (const std::bad_alloc&) {
    return ImageRef();
  }
  ImageRef image;
  if (gpx::GdipCreateBitmapFromScan0(width, height, stride, format, memory.data(), image.out()) != gp::Ok) image.reset();
  return image;
}

ImageRef band_rect_to_image(SURFOBJ* surface, const RECTL& part, std::vector<BYTE>& memory, LONG& stride) {
  const int bytes = merged_pixel_bytes(surface);
  const LONG w = part.right - part.left, h = part.bottom - part.top;
  // A surface whose format gives no merged pixel size yields no image.
  if (bytes == 0) return ImageRef();
  ImageRef image = image_over_memory(memory, w, h, PixelFormat24bppRGB, stride);
  if (!image) return image;
  for (LONG y = 0; y < h; ++y) {
    const BYTE* s = row_at(surface, part.top + y) + int64_t(part.left) * bytes;
    BYTE* d = memory.data() + int64_t(y) * stride;
    // Grey bytes fill all three channels; three-byte band pixels are stored red first, so they are
    // reversed into the library's blue-first order.
    for (LONG x = 0; x < w; ++x, s += bytes, d += 3) {
      if (bytes == 1) d[0] = d[1] = d[2] = s[0];
      else d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
  }
  return image;
}
