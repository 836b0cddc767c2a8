#include <cstdint>
#include <vector>

#include <win/gdiplus.h>

#include "core/band_pixels.h"
#include "watermark/bitmap_watermark.h"
#include "watermark/watermark_geometry.h"
#include "watermark/watermark_image.h"
#include "watermark/watermark_picture.h"

namespace gp = Gdiplus;

namespace {


// Draws the source rectangle of the picture over the destination (band coordinates) onto
// `image`, which holds the band's `part` of it, after clearing it to `clear` when one is given.
// The whole tile is drawn with the image over its part, so each pixel is sampled as it is when
// the tile is drawn whole. False when the library gives no graphics context.
bool DrawTile(gp::GpBitmap* image, gp::GpBitmap* picture, const RECTL& source, const RECTL& destination,
              const RECTL& part, const gp::ARGB* clear = nullptr) {
  GraphicsRef graphics;
  if (gpx::GdipGetImageGraphicsContext(image, graphics.out()) != gp::Ok) return false;
  if (clear != nullptr) gpx::GdipGraphicsClear(graphics.get(), *clear);
  gpx::GdipDrawImageRectRectI(graphics.get(), picture, destination.left - part.left, destination.top - part.top,
                              destination.right - destination.left, destination.bottom - destination.top,
                              source.left, source.top, source.right - source.left, source.bottom - source.top,
                              gp::UnitPixel, nullptr, nullptr, nullptr);
  return true;
}

// The tile's `part` drawn onto a clear image of that size over `memory` in `format`, cleared to
// `clear` first: over opaque white for the merges, over transparent black for the picture's
// coverage (its alpha). Null when any step fails; otherwise the drawn rows, `stride` apart.
const BYTE* DrawPart(gp::GpBitmap* picture, const RECTL& source, const RECTL& destination, const RECTL& part,
                     gp::PixelFormat format, gp::ARGB clear, std::vector<BYTE>& memory, LONG& stride) {
  ImageRef image = ImageOverMemory(memory, part.right - part.left, part.bottom - part.top, format, stride);
  if (!image || !DrawTile(image.get(), picture, source, destination, part, &clear)) return nullptr;
  return memory.data();
}

// The tile's `part` drawn over opaque white, read by band pixel.
struct DrawnTile {
  const BYTE* pixels = nullptr;
  LONG stride = 0;
  RECTL on{};
  bool Draw(gp::GpBitmap* picture, const RECTL& source, const RECTL& destination, const RECTL& part,
            std::vector<BYTE>& memory) {
    on = part;
    pixels = DrawPart(picture, source, destination, part, PixelFormat24bppRGB, 0xFFFFFFFF, memory, stride);
    return pixels != nullptr;
  }
  // The drawn pixel under band pixel (x, y), blue, green, red.
  const BYTE* at(LONG x, LONG y) const { return pixels + int64_t(y - on.top) * stride + 3 * int64_t(x - on.left); }
};

}  // namespace

int OverlayTile(SURFOBJ* output, gp::GpBitmap* image, const RECTL& source, const RECTL& destination, bool liftBlack,
                TileMemory& memory) {
  const int bytes = merged_pixel_bytes(output);
  if (bytes == 0) return -1;
  const RECTL on = ClampTileToSurface(destination, output->sizlBitmap);
  if (on.right <= on.left || on.bottom <= on.top) return 0;
  // The band's pixels under the tile go through the image library and come back; nothing else
  // of the band is touched.
  LONG stride = 0;
  ImageRef work = BandRectToImage(output, on, memory.work, stride);
  if (!work) return -1;
  if (!DrawTile(work.get(), image, source, destination, on)) return -1;
  // Black is lifted only where the picture drew (its coverage, the alpha of the tile drawn onto
  // a clear image): its transparent parts show the band unchanged.
  const BYTE* cover = nullptr;
  LONG coverStride = 0;
  if (liftBlack && bytes == 3) {
    cover = DrawPart(image, source, destination, on, PixelFormat32bppARGB, 0x00000000, memory.cover, coverStride);
    if (cover == nullptr) return -1;
  }
  const LONG w = on.right - on.left, h = on.bottom - on.top;
  for (LONG y = 0; y < h; ++y) {
    const BYTE* s = memory.work.data() + int64_t(y) * stride;
    const BYTE* c = cover != nullptr ? cover + int64_t(y) * coverStride + 3 : nullptr;
    BYTE* t = row_at(output, on.top + y) + int64_t(on.left) * bytes;
    for (LONG x = 0; x < w; ++x, s += 3, t += bytes) {
      if (bytes == 1) {
        t[0] = luminance_of_bgr(s);
        continue;
      }
      const bool lift = c != nullptr && c[4 * x] != 0 && s[0] == 0 && s[1] == 0 && s[2] == 0;
      if (lift) t[0] = t[1] = t[2] = 1;
      else t[0] = s[2], t[1] = s[1], t[2] = s[0];
    }
  }
  return 0;
}

int BlendTile(SURFOBJ* output, gp::GpBitmap* image, const RECTL& source, const RECTL& destination, bool liftBlack,
              TileMemory& memory) {
  const int bytes = merged_pixel_bytes(output);
  if (bytes == 0) return -1;
  const RECTL on = ClampTileToSurface(destination, output->sizlBitmap);
  if (on.right <= on.left || on.bottom <= on.top) return 0;
  DrawnTile tile;
  if (!tile.Draw(image, source, destination, on, memory.work)) return -1;
  for (LONG y = on.top; y < on.bottom; ++y) {
    BYTE* t = row_at(output, y) + int64_t(on.left) * bytes;
    for (LONG x = on.left; x < on.right; ++x, t += bytes) {
      const BYTE* p = tile.at(x, y);
      if (bytes == 1) {
        t[0] = blend_step(t[0], luminance_of_bgr(p));
        continue;
      }
      BYTE r = p[2], g = p[1], b = p[0];
      if (liftBlack && r == 0 && g == 0 && b == 0) r = g = b = 1;
      t[0] = blend_step(t[0], r), t[1] = blend_step(t[1], g), t[2] = blend_step(t[2], b);
    }
  }
  return 0;
}

int UnderlayTile(SURFOBJ* output, SURFOBJ* band, gp::GpBitmap* image, const RECTL& source, const RECTL& destination,
                 bool liftBlack, TileMemory& memory) {
  const int bytes = merged_pixel_bytes(output), bandBytes = merged_pixel_bytes(band);
  if (bytes == 0 || bandBytes == 0) return -1;
  const RECTL on = ClampTileToSurface(destination, output->sizlBitmap);
  if (on.right <= on.left || on.bottom <= on.top) return 0;
  // The reference must hold the tile's pixels as well as the output does.
  if (on.right > band->sizlBitmap.cx || on.bottom > band->sizlBitmap.cy) return -1;
  DrawnTile tile;
  if (!tile.Draw(image, source, destination, on, memory.work)) return -1;
  for (LONG y = on.top; y < on.bottom; ++y) {
    BYTE* t = row_at(output, y) + int64_t(on.left) * bytes;
    const BYTE* r = row_at(band, y) + int64_t(on.left) * bandBytes;
    for (LONG x = on.left; x < on.right; ++x, t += bytes, r += bandBytes) {
      const bool white = r[0] == kWhite && (bandBytes == 1 || (r[1] == kWhite && r[2] == kWhite));
      if (!white) continue;
      const BYTE* p = tile.at(x, y);
      if (bytes == 1) {
        t[0] = luminance_of_bgr(p);
        continue;
      }
      BYTE red = p[2], green = p[1], blue = p[0];
      if (liftBlack && red == 0 && green == 0 && blue == 0) red = green = blue = 1;
      t[0] = red, t[1] = green, t[2] = blue;
    }
  }
  return 0;
}

WatermarkResult RenderWatermarkColour(RipContext* context, SURFOBJ* output, SURFOBJ* band, bool separateOutput, LONG pageWidth,
                          LONG pageHeight, LPCWSTR path, USHORT scalePercent, BYTE lightening, BYTE mergeMode,
                          POINTL centre) {
  const WatermarkPicture* picture = AcquireWatermarkPicture(
      context, path, separateOutput ? PictureUse::ColourMarker : PictureUse::Colour, lightening);
  if (picture == nullptr) return kWatermarkNoPicture;
  const LONG ppmX = PixelsPerMetre(picture->horizontalResolution);
  const LONG ppmY = PixelsPerMetre(picture->verticalResolution);

  WatermarkGeometry g;
  const WatermarkResult placed = PageWatermarkLayout(g, context, picture->width, picture->height, ppmX, ppmY, scalePercent,
                                         centre, output->sizlBitmap, band->sizlBitmap, pageWidth, pageHeight,
                                         SourceRows::TopBased);
  if (placed != kWatermarkDone) return placed;
  TileMemory* memory = KeptTileMemory(context);
  if (memory == nullptr) return kWatermarkNoPicture;
  const bool liftBlack = context->info.liftImageBlack != 0;
  const MergeMode mode = bitmap_merge_mode(mergeMode);
  gp::GpBitmap* image = picture->colour.get();
  for (int i = 0; i < g.columns * g.rows; ++i) {
    const WatermarkTile& tile = g.tiles[i];
    // Each tile is sampled over its whole destination and only its part on the surface is
    // merged: the picture keeps its place and its pixels on the page however the band cuts it.
    const RECTL clamped = ClampTileToSurface(tile.destination, output->sizlBitmap);
    if (clamped.right <= clamped.left || clamped.bottom <= clamped.top) continue;
    switch (mode) {
      case MergeMode::Overlay: OverlayTile(output, image, tile.source, tile.destination, liftBlack, *memory); break;
      case MergeMode::Blend: BlendTile(output, image, tile.source, tile.destination, liftBlack, *memory); break;
      case MergeMode::Underlay: UnderlayTile(output, band, image, tile.source, tile.destination, liftBlack, *memory); break;
      case MergeMode::Other: break;
    }
  }
  return kWatermarkDone;
}
