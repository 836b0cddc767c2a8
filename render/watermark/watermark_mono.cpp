#include <algorithm>
#include <cstdint>
#include <cstring>

#include <win/gdiplus.h>
#include <win/wingdi.h>

#include "core/band_pixels.h"
#include "core/dither_library.h"
#include "core/engine_guards.h"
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

// The tile bitmap selected into a memory context made compatible with the display, released in
// the order the layer needs: state restored and the previous bitmap selected back, the contexts
// deleted, then the DIB section.
class TileCanvas {
 public:
  ~TileCanvas() {
    if (dc_ != nullptr) {
      if (saved_ != 0) RestoreDC(dc_, saved_);
      if (previous_ != nullptr) SelectObject(dc_, previous_);
      DeleteDC(dc_);
    }
    if (display_ != nullptr) DeleteDC(display_);
    if (dib_ != nullptr) DeleteObject(dib_);
  }

  // kWatermarkDone, or the code of the step that failed.
  WatermarkResult Create(LONG width, LONG height) {
    display_ = CreateDCW(TEXT("DISPLAY"), nullptr, nullptr, nullptr);
    if (display_ == nullptr) return kWatermarkNoDisplay;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    dib_ = CreateDIBSection(display_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (dib_ == nullptr || bits_ == nullptr) return kWatermarkNoTileBitmap;
    stride_ = LONG((3 * int64_t(width) + 3) / 4 * 4);
    bytes_ = size_t(stride_) * size_t(height);
    dc_ = CreateCompatibleDC(display_);
    if (dc_ == nullptr) return kWatermarkNoMemoryContext;
    DeleteDC(display_);
    display_ = nullptr;
    previous_ = SelectObject(dc_, dib_);
    if (previous_ == nullptr || previous_ == HGDI_ERROR) {
      previous_ = nullptr;
      return kWatermarkNoMemoryContext;
    }
    saved_ = SaveDC(dc_);
    SetGraphicsMode(dc_, GM_COMPATIBLE);
    SetMapMode(dc_, MM_TEXT);
    SetWindowOrgEx(dc_, 0, 0, nullptr);
    SetViewportOrgEx(dc_, 0, 0, nullptr);
    SelectClipRgn(dc_, nullptr);
    SetTextAlign(dc_, TA_LEFT);
    SetStretchBltMode(dc_, COLORONCOLOR);
    return kWatermarkDone;
  }

  HDC dc() const { return dc_; }
  BYTE* bits() const { return static_cast<BYTE*>(bits_); }
  LONG stride() const { return stride_; }
  void Fill(BYTE value) { std::memset(bits_, value, bytes_); }

 private:
  HDC display_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP dib_ = nullptr;
  void* bits_ = nullptr;
  LONG stride_ = 0;
  size_t bytes_ = 0;
  HGDIOBJ previous_ = nullptr;
  int saved_ = 0;
};

void FillSurface(SURFOBJ* so, BYTE value) {
  const int64_t stride = so->lDelta < 0 ? -int64_t(so->lDelta) : so->lDelta;
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y) std::memset(row_at(so, y), value, size_t(stride));
}

}  // namespace

WatermarkResult RenderWatermarkMono(RipContext* context, SURFOBJ* output, SURFOBJ* band, bool separateOutput, SURFOBJ* mask,
                        LONG pageWidth, LONG pageHeight, LPCWSTR path, USHORT scalePercent, BYTE lightening,
                        BYTE mergeMode, POINTL centre) {
  ImagingStartup startup;
  const WatermarkPicture* picture = AcquireWatermarkPicture(context, path, PictureUse::Mono, lightening);
  if (picture == nullptr) return kWatermarkNoPicture;

  const Gdiplus::BitmapData& px = picture->mono.pixels;
  const LONG ppmX = PixelsPerMetre(picture->horizontalResolution);
  const LONG ppmY = PixelsPerMetre(picture->verticalResolution);
  const BITMAPINFO header = MonoPictureHeader(px, ppmX, ppmY);

  WatermarkGeometry g;
  const WatermarkResult placed = PageWatermarkLayout(g, context, px.Width, px.Height, ppmX, ppmY, scalePercent, centre,
                                         output->sizlBitmap, band->sizlBitmap, pageWidth, pageHeight,
                                         SourceRows::BottomBased);
  if (placed != kWatermarkDone) return placed;
  // Each tile's part on this band; the largest sizes the buffers.
  RECTL parts[MaxWatermarkTiles];
  LONG partWidth = 0, partHeight = 0;
  for (int i = 0; i < g.columns * g.rows; ++i) {
    parts[i] = ClampTileToSurface(g.tiles[i].destination, output->sizlBitmap);
    const LONG w = parts[i].right - parts[i].left, h = parts[i].bottom - parts[i].top;
    if (w <= 0 || h <= 0) continue;
    partWidth = std::max(partWidth, w);
    partHeight = std::max(partHeight, h);
  }
  if (partWidth == 0) return kWatermarkDone;  // nothing of the picture reaches a pixel of this band

  TileCanvas canvas;
  if (const WatermarkResult code = canvas.Create(partWidth, partHeight); code != kWatermarkDone) return code;
  EngineBitmap grey = EngineBitmap::Create(partWidth, partHeight, BMF_8BPP);
  if (!grey) return kWatermarkNoGreySurface;
  SurfaceLock greyLock(grey.get());
  if (!greyLock) return kWatermarkNoGreySurface;
  if (mask == nullptr) return kWatermarkDone;

  const DitherLibrary& dither = CurrentDitherLibrary();
  for (int i = 0; i < g.columns * g.rows; ++i) {
    const WatermarkTile& tile = g.tiles[i];
    const RECTL& part = parts[i];
    const LONG w = part.right - part.left, h = part.bottom - part.top;
    if (w <= 0 || h <= 0) continue;
    canvas.Fill(kWhite);
    FillSurface(greyLock.get(), kWhite);
    if (separateOutput) {
      canvas.Fill(MarkerValue);
    } else {
      // The whole tile is stretched with the canvas over its part on the band: the canvas shows
      // the rows the page has there, sampled exactly as the page in one band samples them.
      StretchDIBits(canvas.dc(), tile.destination.left - part.left, tile.destination.top - part.top,
                    tile.destination.right - tile.destination.left, tile.destination.bottom - tile.destination.top,
                    tile.source.left, tile.source.top, tile.source.right - tile.source.left,
                    tile.source.bottom - tile.source.top, px.Scan0, &header, DIB_RGB_COLORS, SRCCOPY);
    }
    RgbToGreyRows(greyLock.get(), canvas.bits(), canvas.stride(), RECTL{0, 0, w, h});
    FillSurface(mask, kWhite);
    if (dither.module == nullptr) return kWatermarkNoScreen;
    POINTL phase{context->info.bandOrigin.x + part.left, context->info.bandOrigin.y + part.top};
    POINTL origin{0, 0};
    RECTL rect{0, 0, w, h};
    if (!dither.Convert8to1Ex(context->info.ditherParams, mask, greyLock.get(), &phase, &origin, 1, &rect)) return kWatermarkNoScreen;
    RECTL target = part;
    POINTL zero{0, 0};
    const MergeMode mode = bitmap_merge_mode(mergeMode);
    if (!separateOutput && (mode == MergeMode::Blend || mode == MergeMode::Underlay)) {
      BRUSHOBJ ink{0, nullptr, 0};
      POINTL brushOrigin{0, 0};
      EngBitBlt(output, nullptr, mask, nullptr, nullptr, &target, nullptr, &zero, &ink, &brushOrigin, 0xF0AA);
    } else {
      EngBitBlt(output, mask, nullptr, nullptr, nullptr, &target, &zero, nullptr, nullptr, nullptr, 0xCCCC);
    }
  }
  return kWatermarkDone;
}
