#include <cstdint>

#include <win/gdiplus.h>

#include "watermark/bitmap_watermark.h"
#include "watermark/watermark_geometry.h"
#include "watermark/watermark_image.h"

namespace gp = Gdiplus;

namespace {

BYTE* Row(SURFOBJ* so, LONG y) { return static_cast<BYTE*>(so->pvScan0) + int64_t(y) * so->lDelta; }

int PixelBytes(const SURFOBJ* so) {
  return so->iBitmapFormat == BMF_24BPP ? 3 : so->iBitmapFormat == BMF_8BPP ? 1 : 0;
}

BYTE BlendStep(BYTE t, BYTE w) { return BYTE(int(w) + (int(t) - int(w)) * 127 / 256); }
BYTE Grey(const BYTE* bgr) { return BYTE((30u * bgr[2] + 59u * bgr[1] + 11u * bgr[0]) / 100); }

// The tile drawn over opaque white into a work image of the destination's size, locked as 24-bit
// pixels; false when any step fails.
struct DrawnTile {
  ImageRef image;
  GraphicsRef graphics;
  gp::BitmapData pixels{};
  bool locked = false;
  ~DrawnTile() {
    if (locked) gpx::GdipBitmapUnlockBits(image.get(), &pixels);
  }
  bool Draw(gp::GpBitmap* picture, const RECTL& source, const RECTL& destination) {
    image = CreateWorkImage(destination);
    if (!image) return false;
    const INT w = destination.right - destination.left, h = destination.bottom - destination.top;
    if (gpx::GdipGetImageGraphicsContext(image.get(), graphics.out()) != gp::Ok) return false;
    gpx::GdipGraphicsClear(graphics.get(), 0xFFFFFFFF);
    gpx::GdipDrawImageRectRectI(graphics.get(), picture, 0, 0, w, h, source.left, source.top,
                                source.right - source.left, source.bottom - source.top, gp::UnitPixel, nullptr,
                                nullptr, nullptr);
    const gp::Rect whole{0, 0, w, h};
    if (gpx::GdipBitmapLockBits(image.get(), &whole, gp::ImageLockModeRead, PixelFormat24bppRGB, &pixels) != gp::Ok)
      return false;
    locked = true;
    return pixels.Width == UINT(w) && pixels.Height == UINT(h);
  }
  const BYTE* at(LONG x, LONG y) const {
    return static_cast<const BYTE*>(pixels.Scan0) + int64_t(y) * pixels.Stride + 3 * int64_t(x);
  }
};

}  // namespace

int OverlayTile(SURFOBJ* output, gp::GpBitmap* image, const RECTL& source, const RECTL& destination, bool liftBlack) {
  if (PixelBytes(output) == 0) return -1;
  ImageRef bandImage = BandToImage(output);
  if (!bandImage) return -1;
  {
    GraphicsRef graphics;
    if (gpx::GdipGetImageGraphicsContext(bandImage.get(), graphics.out()) != gp::Ok) return -1;
    gpx::GdipDrawImageRectRectI(graphics.get(), image, destination.left, destination.top,
                                destination.right - destination.left, destination.bottom - destination.top,
                                source.left, source.top, source.right - source.left, source.bottom - source.top,
                                gp::UnitPixel, nullptr, nullptr, nullptr);
  }
  const SIZEL size = output->sizlBitmap;
  const gp::Rect whole{0, 0, size.cx, size.cy};
  gp::BitmapData data{};
  if (gpx::GdipBitmapLockBits(bandImage.get(), &whole, gp::ImageLockModeRead, PixelFormat24bppRGB, &data) != gp::Ok)
    return -1;
  const RECTL all{0, 0, size.cx, size.cy};
  if (output->iBitmapFormat == BMF_24BPP) StoreRgbRows(output, static_cast<BYTE*>(data.Scan0), data.Stride, all, liftBlack);
  else RgbToGreyRows(output, static_cast<BYTE*>(data.Scan0), data.Stride, all);
  gpx::GdipBitmapUnlockBits(bandImage.get(), &data);
  return 0;
}

int BlendTile(SURFOBJ* output, gp::GpBitmap* image, const RECTL& source, const RECTL& destination, bool liftBlack) {
  const int bytes = PixelBytes(output);
  if (bytes == 0) return -1;
  const RECTL on = ClampTileToSurface(destination, output->sizlBitmap);
  if (on.right <= on.left || on.bottom <= on.top) return 0;
  DrawnTile tile;
  if (!tile.Draw(image, source, destination)) return -1;
  for (LONG y = on.top; y < on.bottom; ++y) {
    BYTE* t = Row(output, y) + int64_t(on.left) * bytes;
    for (LONG x = on.left; x < on.right; ++x, t += bytes) {
      const BYTE* p = tile.at(x - destination.left, y - destination.top);
      if (bytes == 1) {
        t[0] = BlendStep(t[0], Grey(p));
        continue;
      }
      BYTE r = p[2], g = p[1], b = p[0];
      if (liftBlack && r == 0 && g == 0 && b == 0) r = g = b = 1;
      t[0] = BlendStep(t[0], r), t[1] = BlendStep(t[1], g), t[2] = BlendStep(t[2], b);
    }
  }
  return 0;
}

int UnderlayTile(SURFOBJ* output, SURFOBJ* band, gp::GpBitmap* image, const RECTL& source, const RECTL& destination,
                 bool liftBlack) {
  const int bytes = PixelBytes(output), bandBytes = PixelBytes(band);
  if (bytes == 0 || bandBytes == 0) return -1;
  const RECTL on = ClampTileToSurface(destination, output->sizlBitmap);
  if (on.right <= on.left || on.bottom <= on.top) return 0;
  // The reference must hold the tile's pixels as well as the output does.
  if (on.right > band->sizlBitmap.cx || on.bottom > band->sizlBitmap.cy) return -1;
  DrawnTile tile;
  if (!tile.Draw(image, source, destination)) return -1;
  for (LONG y = on.top; y < on.bottom; ++y) {
    BYTE* t = Row(output, y) + int64_t(on.left) * bytes;
    const BYTE* r = Row(band, y) + int64_t(on.left) * bandBytes;
    for (LONG x = on.left; x < on.right; ++x, t += bytes, r += bandBytes) {
      const bool white = r[0] == 255 && (bandBytes == 1 || (r[1] == 255 && r[2] == 255));
      if (!white) continue;
      const BYTE* p = tile.at(x - destination.left, y - destination.top);
      if (bytes == 1) {
        t[0] = Grey(p);
        continue;
      }
      BYTE red = p[2], green = p[1], blue = p[0];
      if (liftBlack && red == 0 && green == 0 && blue == 0) red = green = blue = 1;
      t[0] = red, t[1] = green, t[2] = blue;
    }
  }
  return 0;
}

int RenderWatermarkColour(RipContext* context, SURFOBJ* output, SURFOBJ* band, bool separateOutput, LONG pageWidth,
                          LONG pageHeight, LPCWSTR path, USHORT scalePercent, BYTE lightening, BYTE mergeMode,
                          POINTL centre) {
  ImageRef picture;
  if (path == nullptr || gpx::GdipCreateBitmapFromFile(path, picture.out()) != gp::Ok || !picture) return -9;
  UINT width = 0, height = 0;
  float dpiX = 0, dpiY = 0;
  gpx::GdipGetImageWidth(picture.get(), &width);
  gpx::GdipGetImageHeight(picture.get(), &height);
  gpx::GdipGetImageHorizontalResolution(picture.get(), &dpiX);
  gpx::GdipGetImageVerticalResolution(picture.get(), &dpiY);
  const LONG ppmX = PixelsPerMetre(dpiX), ppmY = PixelsPerMetre(dpiY);
  if (lightening != 0) LightenImagePixels(picture.get(), lightening);
  if (separateOutput) FillMarkerIndex(picture.get());

  WatermarkGeometry g;
  const int placed = WatermarkLayout(g, context, width, height, ppmX, ppmY, scalePercent, centre, output->sizlBitmap,
                                     band->sizlBitmap, pageWidth, pageHeight, SourceRows::TopBased);
  if (placed != 0) return placed;
  const bool liftBlack = context->info.liftImageBlack != 0;
  for (int i = 0; i < g.columns * g.rows; ++i) {
    const WatermarkTile& tile = g.tiles[i];
    // Each tile is stretched over its whole destination and only the part on the surface is
    // merged: the picture keeps its place on the page however the band cuts it.
    const RECTL clamped = ClampTileToSurface(tile.destination, output->sizlBitmap);
    if (clamped.right <= clamped.left || clamped.bottom <= clamped.top) continue;
    switch (mergeMode) {
      case 0: OverlayTile(output, picture.get(), tile.source, tile.destination, liftBlack); break;
      case 1: BlendTile(output, picture.get(), tile.source, tile.destination, liftBlack); break;
      case 2: UnderlayTile(output, band, picture.get(), tile.source, tile.destination, liftBlack); break;
      default: break;
    }
  }
  return 0;
}
