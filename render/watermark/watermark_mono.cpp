/*
 * Draws the watermark picture onto a 1-bit band. Each tile's part on the band is stretched from
 * the picture's locked 24-bit pixels into a colour canvas, turned grey, screened to one bit in the
 * mask and merged into the output. The picture comes from acquire_watermark_picture and the tile
 * placement from page_watermark_layout. The canvas and the grey surface are sized once, for the
 * largest part, and are cleared again for every tile; the mask is rewritten for each tile before
 * it is merged.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <win/gdiplus.h>
#include <win/wingdi.h>

#include "core/band_pixels.h"
#include "core/dither_library.h"
#include "core/engine_guards.h"
#include "core/memory_canvas.h"
#include "core/merge_kernels.h"
#include "watermark/bitmap_watermark.h"
#include "watermark/watermark_geometry.h"
#include "watermark/watermark_image.h"
#include "watermark/watermark_picture.h"

namespace {

// The call's own start-up of the image library, shut down at the very end.
class ImagingStartup {
 public:
  ImagingStartup() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token_, &input, nullptr);
  }
  ~ImagingStartup() {
    if (token_ != 0) Gdiplus::GdiplusShutdown(token_);
  }
  ImagingStartup(const ImagingStartup&) = delete;
  ImagingStartup& operator=(const ImagingStartup&) = delete;

 private:
  ULONG_PTR token_ = 0;
};

// The code of the step at which the tile canvas could not be made.
WatermarkResult canvas_result(MemoryCanvas::Failure failure) {
  switch (failure) {
    case MemoryCanvas::Failure::None: return kWatermarkDone;
    case MemoryCanvas::Failure::NoDisplay: return kWatermarkNoDisplay;
    case MemoryCanvas::Failure::NoBitmap: return kWatermarkNoTileBitmap;
    case MemoryCanvas::Failure::NoContext: return kWatermarkNoMemoryContext;
  }
  // Reached only for a value outside the four the switch lists.
  return kWatermarkNoTileBitmap;
}

void fill_surface(SURFOBJ* so, BYTE value) {
  // The stride's absolute value is used so that bottom-up surfaces (negative lDelta) are filled
  // too; each memset also covers the row's padding.
  const int64_t stride = so->lDelta < 0 ? -int64_t(so->lDelta) : so->lDelta;
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y) std::memset(row_at(so, y), value, size_t(stride));
}

}  // namespace

WatermarkResult RenderWatermarkMono(RipContext* context, SURFOBJ* output, SURFOBJ* band, bool separateOutput, SURFOBJ* mask,
                        LONG pageWidth, LONG pageHeight, LPCWSTR path, USHORT scalePercent, BYTE lightening,
                        BYTE mergeMode, POINTL centre) {
  // Declared first, so it is destroyed last, after the canvas, the grey surface and its lock.
  ImagingStartup startup;
  const WatermarkPicture* picture = acquire_watermark_picture(context, path, PictureUse::Mono, lightening);
  if (picture == nullptr) return kWatermarkNoPicture;

  const Gdiplus::BitmapData& px = picture->mono.pixels;
  const LONG ppmX = pixels_per_metre(picture->horizontalResolution);
  const LONG ppmY = pixels_per_metre(picture->verticalResolution);
  const BITMAPINFO header = mono_picture_header(px, ppmX, ppmY);

  WatermarkGeometry g;
  const WatermarkResult placed = page_watermark_layout(g, context, px.Width, px.Height, ppmX, ppmY, scalePercent, centre,
                                         output->sizlBitmap, band->sizlBitmap, pageWidth, pageHeight,
                                         SourceRows::BottomBased);
  if (placed != kWatermarkDone) return placed;
  // Each tile's part on this band; the largest sizes the buffers.
  RECTL parts[kMaxWatermarkTiles];
  LONG partWidth = 0, partHeight = 0;
  for (int i = 0; i < g.columns * g.rows; ++i) {
    parts[i] = ClampTileToSurface(g.tiles[i].destination, output->sizlBitmap);
    const LONG w = parts[i].right - parts[i].left, h = parts[i].bottom - parts[i].top;
    // A part wholly off the band (width or height 0 or less) neither sizes the buffers nor gets
    // drawn.
    if (w <= 0 || h <= 0) continue;
    partWidth = std::max(partWidth, w);
    partHeight = std::max(partHeight, h);
  }
  if (partWidth == 0) return kWatermarkDone;  // nothing of the picture reaches a pixel of this band

  MemoryCanvas canvas(partWidth, partHeight, 24);
  if (!canvas.ok()) return canvas_result(canvas.failure());
  SetStretchBltMode(canvas.dc(), COLORONCOLOR);
  EngineBitmap grey = EngineBitmap::create(partWidth, partHeight, BMF_8BPP);
  if (!grey) return kWatermarkNoGreySurface;
  SurfaceLock greyLock(grey.get());
  if (!greyLock) return kWatermarkNoGreySurface;
  if (mask == nullptr) return kWatermarkDone;

  const DitherLibrary& dither = current_dither_library();
  for (int i = 0; i < g.columns * g.rows; ++i) {
    const WatermarkTile& tile = g.tiles[i];
    const RECTL& part = parts[i];
    const LONG w = part.right - part.left, h = part.bottom - part.top;
    if (w <= 0 || h <= 0) continue;
    canvas.fill(kWhite);
    fill_surface(greyLock.get(), kWhite);
    // The stretch is placed relative to the part's corner: a tile starting at x = -40 with its
    // part clamped to x = 0 is drawn from canvas x = -40, so its 40 off-band columns fall outside
    // the canvas. A separate output draws no picture at all, only the MarkerValue fill.
    if (separateOutput) {
      canvas.fill(MarkerValue);
    } else {
      // The whole tile is stretched with the canvas over its part on the band: the canvas shows
      // the rows the page has there, sampled exactly as the page in one band samples them.
      StretchDIBits(canvas.dc(), tile.destination.left - part.left, tile.destination.top - part.top,
                    tile.destination.right - tile.destination.left, tile.destination.bottom - tile.destination.top,
                    tile.source.left, tile.source.top, tile.source.right - tile.source.left,
                    tile.source.bottom - tile.source.top, px.Scan0, &header, DIB_RGB_COLORS, SRCCOPY);
    }
    // Only the part's w x h pixels are converted; the rest of the grey surface keeps its white.
    RgbToGreyRows(greyLock.get(), canvas.bits(), LONG(canvas.stride()), RECTL{0, 0, w, h});
    fill_surface(mask, kWhite);
    if (dither.module == nullptr) return kWatermarkNoScreen;
    // The screen's phase is the band origin plus the part's offset, so the dither pattern follows
    // the position on the page, not the tile's own corner.
    POINTL phase{context->info.bandOrigin.x + part.left, context->info.bandOrigin.y + part.top};
    POINTL origin{0, 0};
    RECTL rect{0, 0, w, h};
    if (!dither.Convert8to1Ex(context->info.ditherParams, mask, greyLock.get(), &phase, &origin, 1, &rect)) return kWatermarkNoScreen;
    RECTL target = part;
    POINTL zero{0, 0};
    const MergeMode mode = bitmap_merge_mode(mergeMode);
    // Blend and Underlay hand the mask to paint_through_mask with black ink. The other modes copy
    // the mask's bits over the part with rop 0xCCCC, which is source copy.
    if (!separateOutput && (mode == MergeMode::Blend || mode == MergeMode::Underlay)) {
      paint_through_mask(output, mask, target, kBlackColour, kInkWhereMaskClear);
    } else {
      EngBitBlt(output, mask, nullptr, nullptr, nullptr, &target, &zero, nullptr, nullptr, nullptr, 0xCCCC);
    }
  }
  return kWatermarkDone;
}
