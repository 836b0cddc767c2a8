#include "watermark/watermark_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "watermark/watermark_geometry.h"

namespace gp = Gdiplus;

namespace {

BYTE* Row(SURFOBJ* so, LONG y) { return static_cast<BYTE*>(so->pvScan0) + int64_t(y) * so->lDelta; }

BYTE Grey(const BYTE* bgr) { return BYTE((30u * bgr[2] + 59u * bgr[1] + 11u * bgr[0]) / 100); }

// Locks the whole image in `format`; false when the library refuses.
bool LockWhole(gp::GpBitmap* image, UINT mode, gp::PixelFormat format, gp::BitmapData& data) {
  UINT w = 0, h = 0;
  if (gpx::GdipGetImageWidth(image, &w) != gp::Ok || gpx::GdipGetImageHeight(image, &h) != gp::Ok) return false;
  const gp::Rect rect{0, 0, INT(w), INT(h)};
  return gpx::GdipBitmapLockBits(image, &rect, mode, format, &data) == gp::Ok;
}

ImageRef CloneWhole(gp::GpBitmap* image, gp::PixelFormat format) {
  UINT w = 0, h = 0;
  ImageRef copy;
  if (gpx::GdipGetImageWidth(image, &w) != gp::Ok || gpx::GdipGetImageHeight(image, &h) != gp::Ok) return copy;
  if (gpx::GdipCloneBitmapAreaI(0, 0, INT(w), INT(h), format, image, copy.out()) != gp::Ok) copy.reset();
  return copy;
}

}  // namespace

LockedWatermarkImage::~LockedWatermarkImage() {
  if (locked) gpx::GdipBitmapUnlockBits(image.get(), &pixels);
}

bool FlattenTransparency(ImageRef& image) {
  ImageRef argb = CloneWhole(image.get(), PixelFormat32bppARGB);
  if (!argb) return false;
  gp::BitmapData data{};
  if (!LockWhole(argb.get(), gp::ImageLockModeRead | gp::ImageLockModeWrite, PixelFormat32bppARGB, data)) return false;
  for (UINT y = 0; y < data.Height; ++y) {
    BYTE* p = static_cast<BYTE*>(data.Scan0) + int64_t(y) * data.Stride;
    for (UINT x = 0; x < data.Width; ++x, p += 4)
      if (p[3] == 0) p[0] = p[1] = p[2] = 255;
  }
  gpx::GdipBitmapUnlockBits(argb.get(), &data);
  ImageRef flat = CloneWhole(argb.get(), PixelFormat24bppRGB);
  if (!flat) return false;
  image = std::move(flat);
  return true;
}

bool LoadWatermarkImage(LPCWSTR path, LockedWatermarkImage& out) {
  if (path == nullptr) return false;
  ImageRef loaded;
  if (gpx::GdipCreateBitmapFromFile(path, loaded.out()) != gp::Ok || !loaded) return false;
  UINT w = 0, h = 0;
  if (gpx::GdipGetImageHorizontalResolution(loaded.get(), &out.horizontalResolution) != gp::Ok ||
      gpx::GdipGetImageVerticalResolution(loaded.get(), &out.verticalResolution) != gp::Ok ||
      gpx::GdipGetImageWidth(loaded.get(), &w) != gp::Ok || gpx::GdipGetImageHeight(loaded.get(), &h) != gp::Ok)
    return false;
  ImageRef copy = CloneWhole(loaded.get(), PixelFormat32bppARGB);
  if (!copy || !FlattenTransparency(copy)) return false;
  if (!LockWhole(copy.get(), gp::ImageLockModeRead | gp::ImageLockModeWrite, PixelFormat24bppRGB, out.pixels))
    return false;
  out.image = std::move(copy);
  out.locked = true;
  return true;
}

void LightenDibPixels(const BITMAPINFOHEADER& header, BYTE* firstRow, BYTE lightening) {
  const unsigned amount = unsigned(lightening) * 255 / 100;
  const int64_t width = header.biWidth;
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
  if (!LockWhole(image, gp::ImageLockModeRead | gp::ImageLockModeWrite, PixelFormat32bppARGB, data)) return;
  for (UINT y = 0; y < data.Height; ++y) {
    BYTE* p = static_cast<BYTE*>(data.Scan0) + int64_t(y) * data.Stride;
    for (UINT x = 0; x < data.Width; ++x, p += 4)
      for (int k = 0; k < 3; ++k) p[k] = BYTE(std::min(255u, p[k] + amount));
  }
  gpx::GdipBitmapUnlockBits(image, &data);
}

void FillMarkerIndex(gp::GpBitmap* image) {
  gp::BitmapData data{};
  if (!LockWhole(image, gp::ImageLockModeRead | gp::ImageLockModeWrite, PixelFormat8bppIndexed, data)) return;
  for (UINT y = 0; y < data.Height; ++y)
    std::memset(static_cast<BYTE*>(data.Scan0) + int64_t(y) * data.Stride, MarkerValue, data.Width);
  gpx::GdipBitmapUnlockBits(image, &data);
}

void RgbToGreyRows(SURFOBJ* destination, const BYTE* source, LONG sourceStride, const RECTL& size) {
  const LONG w = size.right - size.left, h = size.bottom - size.top;
  for (LONG y = 0; y < h; ++y) {
    const BYTE* s = source + int64_t(y) * sourceStride;
    BYTE* d = Row(destination, y);
    for (LONG x = 0; x < w; ++x, s += 3) d[x] = Grey(s);
  }
}

void StoreRgbRows(SURFOBJ* destination, const BYTE* source, LONG sourceStride, const RECTL& size, bool liftBlack) {
  const LONG w = size.right - size.left, h = size.bottom - size.top;
  for (LONG y = 0; y < h; ++y) {
    const BYTE* s = source + int64_t(y) * sourceStride;
    BYTE* d = Row(destination, y);
    for (LONG x = 0; x < w; ++x, s += 3, d += 3) {
      if (liftBlack && s[0] == 0 && s[1] == 0 && s[2] == 0) {
        d[0] = d[1] = d[2] = 1;
      } else {
        d[0] = s[2], d[1] = s[1], d[2] = s[0];
      }
    }
  }
}

ImageRef BandToImage(SURFOBJ* surface) {
  const LONG w = surface->sizlBitmap.cx, h = surface->sizlBitmap.cy;
  ImageRef view, copy;
  if (surface->iBitmapFormat == BMF_24BPP) {
    if (gpx::GdipCreateBitmapFromScan0(w, h, surface->lDelta, PixelFormat24bppRGB, static_cast<BYTE*>(surface->pvScan0),
                                       view.out()) != gp::Ok)
      return ImageRef();
    copy = CloneWhole(view.get(), PixelFormat24bppRGB);
    if (!copy) return ImageRef();
    gp::BitmapData data{};
    if (!LockWhole(copy.get(), gp::ImageLockModeRead | gp::ImageLockModeWrite, PixelFormat24bppRGB, data))
      return ImageRef();
    for (UINT y = 0; y < data.Height; ++y) {
      BYTE* p = static_cast<BYTE*>(data.Scan0) + int64_t(y) * data.Stride;
      for (UINT x = 0; x < data.Width; ++x, p += 3) std::swap(p[0], p[2]);
    }
    gpx::GdipBitmapUnlockBits(copy.get(), &data);
    return copy;
  }
  if (surface->iBitmapFormat == BMF_8BPP) {
    if (gpx::GdipCreateBitmapFromScan0(w, h, surface->lDelta, PixelFormat8bppIndexed,
                                       static_cast<BYTE*>(surface->pvScan0), view.out()) != gp::Ok)
      return ImageRef();
    copy = CloneWhole(view.get(), PixelFormat8bppIndexed);
    if (!copy) return ImageRef();
    std::vector<BYTE> memory(sizeof(gp::ColorPalette) + 255 * sizeof(gp::ARGB));
    auto* palette = reinterpret_cast<gp::ColorPalette*>(memory.data());
    palette->Flags = gp::PaletteFlagsGrayScale;
    palette->Count = 256;
    for (UINT v = 0; v < 256; ++v) palette->Entries[v] = 0xFF000000u | v << 16 | v << 8 | v;
    if (gpx::GdipSetImagePalette(copy.get(), palette) != gp::Ok) return ImageRef();
    if (!FlattenTransparency(copy)) return ImageRef();
    return copy;
  }
  return ImageRef();
}

ImageRef CreateWorkImage(const RECTL& destination) {
  const LONG w = destination.right - destination.left, h = destination.bottom - destination.top;
  ImageRef image;
  if (w <= 0 || h <= 0) return image;
  if (gpx::GdipCreateBitmapFromScan0(w, h, 0, PixelFormat24bppRGB, nullptr, image.out()) != gp::Ok) image.reset();
  return image;
}
