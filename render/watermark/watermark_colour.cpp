#include <cstdint>
#include <vector>

#include <win/gdiplus.h>

#include "core/band_pixels.h"
#include "core/merge_kernels.h"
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
bool draw_tile(gp::GpBitmap* image, gp::GpBitmap* picture, const RECTL& source, const RECTL& destination,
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
const BYTE* draw_part(gp::GpBitmap* picture, const RECTL& source, const RECTL& destination, const RECTL& part,
                     gp::PixelFormat format, gp::ARGB clear, std::vector<BYTE>& memory, LONG& stride) {
  ImageRef image = image_over_memory(memory, part.right - part.left, part.bottom - part.top, format, stride);
  if (!image || !draw_tile(image.get(), picture, source, destination, part, &clear)) return nullptr;
  return memory.data();
}

// The ink of a drawn picture pixel (blue, green, red) on a band of `bytes` per pixel: its grey
// on grey bands; its red, green and blue on colour bands, pure black lifted to (1, 1, 1) where
// `lift` is set.
void picture_ink(const BYTE* bgr, int bytes, bool lift, BYTE* ink) {
  if (bytes == 1) {
    ink[0] = luminance_of_bgr(bgr);
    return;
  }
  ink[0] = bgr[2], ink[1] = bgr[1], ink[2] = bgr[0];
  if (lift && ink[0] == 0 && ink[1] == 0 && ink[2] == 0) ink[0] = ink[1] = ink[2] = 1;
}

// The picture's pixels over a tile's part `on` of the band, rows `stride` apart, and for an
// overlay that lifts black the picture's coverage (ARGB rows, `cover_stride` apart).
struct DrawnPart {
  const BYTE* pixels = nullptr;
  LONG stride = 0;
  const BYTE* cover = nullptr;
  LONG cover_stride = 0;
};

// An overlay draws the picture over the band's own pixels, which go through the image library
// and come back (so its transparent parts show the band unchanged); blend and underlay draw it
// over opaque white. False when any step fails.
bool draw_part_for(MergeMode mode, SURFOBJ* output, gp::GpBitmap* image, const RECTL& source,
                   const RECTL& destination, const RECTL& on, bool lift_black, TileMemory& memory, DrawnPart& drawn) {
  if (mode != MergeMode::Overlay) {
    drawn.pixels = draw_part(image, source, destination, on, PixelFormat24bppRGB, 0xFFFFFFFF, memory.work, drawn.stride);
    return drawn.pixels != nullptr;
  }
  ImageRef work = band_rect_to_image(output, on, memory.work, drawn.stride);
  if (!work || !draw_tile(work.get(), image, source, destination, on)) return false;
  drawn.pixels = memory.work.data();
  // Black is lifted only where the picture drew (its coverage, the alpha of the tile drawn onto
  // a clear image).
  if (lift_black && merged_pixel_bytes(output) == 3) {
    drawn.cover =
        draw_part(image, source, destination, on, PixelFormat32bppARGB, 0x00000000, memory.cover, drawn.cover_stride);
    if (drawn.cover == nullptr) return false;
  }
  return true;
}

}  // namespace

bool merge_tile(MergeMode mode, SURFOBJ* output, SURFOBJ* band, gp::GpBitmap* image, const RECTL& source,
               const RECTL& destination, bool liftBlack, TileMemory& memory) {
  const bool underlay = mode == MergeMode::Underlay;
  const int bytes = merged_pixel_bytes(output), band_bytes = underlay ? merged_pixel_bytes(band) : 1;
  if (bytes == 0 || band_bytes == 0 || mode == MergeMode::Other) return false;
  const RECTL on = ClampTileToSurface(destination, output->sizlBitmap);
  if (on.right <= on.left || on.bottom <= on.top) return true;
  // The reference must hold the tile's pixels as well as the output does.
  if (underlay && (on.right > band->sizlBitmap.cx || on.bottom > band->sizlBitmap.cy)) return false;
  DrawnPart drawn;
  if (!draw_part_for(mode, output, image, source, destination, on, liftBlack, memory, drawn)) return false;
  const LONG w = on.right - on.left, h = on.bottom - on.top;
  BYTE ink[3] = {};
  for (LONG y = 0; y < h; ++y) {
    const BYTE* s = drawn.pixels + int64_t(y) * drawn.stride;
    const BYTE* c = drawn.cover != nullptr ? drawn.cover + int64_t(y) * drawn.cover_stride + 3 : nullptr;
    const BYTE* r = underlay ? row_at(band, on.top + y) + int64_t(on.left) * band_bytes : nullptr;
    // An overlay lifts black where the picture covers the band; blend and underlay wherever the
    // picture is black.
    merge_span(mode, row_at(output, on.top + y) + int64_t(on.left) * bytes, bytes, r, band_bytes, w, [&](LONG x) {
      const bool lift = mode == MergeMode::Overlay ? c != nullptr && c[4 * int64_t(x)] != 0 : liftBlack;
      picture_ink(s + 3 * int64_t(x), bytes, lift, ink);
      return static_cast<const BYTE*>(ink);
    });
  }
  return true;
}

WatermarkResult RenderWatermarkColour(RipContext* context, SURFOBJ* output, SURFOBJ* band, bool separateOutput, LONG pageWidth,
                          LONG pageHeight, LPCWSTR path, USHORT scalePercent, BYTE lightening, BYTE mergeMode,
                          POINTL centre) {
  const WatermarkPicture* picture = acquire_watermark_picture(
      context, path, separateOutput ? PictureUse::ColourMarker : PictureUse::Colour, lightening);
  if (picture == nullptr) return kWatermarkNoPicture;
  const LONG ppmX = pixels_per_metre(picture->horizontalResolution);
  const LONG ppmY = pixels_per_metre(picture->verticalResolution);

  WatermarkGeometry g;
  const WatermarkResult placed = page_watermark_layout(g, context, picture->width, picture->height, ppmX, ppmY, scalePercent,
                                         centre, output->sizlBitmap, band->sizlBitmap, pageWidth, pageHeight,
                                         SourceRows::TopBased);
  if (placed != kWatermarkDone) return placed;
  TileMemory* memory = kept_tile_memory(context);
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
    merge_tile(mode, output, band, image, tile.source, tile.destination, liftBlack, *memory);
  }
  return kWatermarkDone;
}
