/*
 * Sizes a picture in device pixels from its resolution, centres it on a page position, cuts it and
 * its source to the band or page, and splits the rest into source and destination tiles. All steps
 * share one WatermarkGeometry: PlaceWatermark resets and fills its rectangles, ClipWatermarkRects
 * trims them, ChooseTileGrid sets columns and rows, and BuildTileGrid needs those before it fills
 * the tiles. page_watermark_layout runs the chain for the band as a check, runs it again for the
 * whole page, and shifts the page result into band coordinates.
 */
#include "watermark/watermark_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/rip_context.h"
#include "stamp/stamp_placement.h"

namespace {

constexpr double kLongMax = double(std::numeric_limits<LONG>::max());

bool fits_long(int64_t v) {
  return v >= std::numeric_limits<LONG>::min() && v <= std::numeric_limits<LONG>::max();
}

// The effective resolution of an axis: ppm / 1000 x 25.4, or 72 when the picture gives none.
double effective_resolution(LONG ppm) { return ppm != 0 ? double(ppm) / 1000 * 25.4 : 72.0; }

// trunc(L(n)) of a cut or a tile size, which lies within the picture's device size.
LONG scaled_length(int64_t n, LONG ppm, LONG resolution, USHORT scale) {
  // Example: a cut of 96 pixels at 3780 ppm, device 600 and scale 50 gives 299.96, kept as 299.
  return LONG(std::trunc(device_length(double(n), ppm, resolution, scale)));
}

}  // namespace

LONG pixels_per_metre(float dotsPerInch) {
  // Example: 96 dpi gives 3779.53 + 0.5, kept as 3780; NaN or an out-of-range value yields 0,
  // which device_length reads as 72 dpi.
  const double ppm = double(dotsPerInch) / 0.0254 + 0.5;
  if (!(ppm > -kLongMax && ppm < kLongMax)) return 0;
  return LONG(ppm);
}

double device_length(double n, LONG ppm, LONG deviceResolution, USHORT scalePercent) {
  const double scale = double(scalePercent) / 100;
  // Example: 960 pixels at 3780 ppm (96.012 dpi) on a 600 dpi device at 50 percent give 960 /
  // 96.012 x 600 x 0.5 = 2999.6.
  return n / effective_resolution(ppm) * deviceResolution * scale;
}

Placement PlaceWatermark(WatermarkGeometry& g, ULONG imageWidth, ULONG imageHeight, LONG ppmX, LONG ppmY,
                         LONG deviceResolution, USHORT scalePercent, POINTL centre, POINTL bandOrigin,
                         POINTL pageOffset, SIZEL surface) {
  // Nothing from an earlier call survives; deviceWidth and deviceHeight are kept even when the
  // size is then refused.
  g = WatermarkGeometry{};
  const double ew = device_length(double(imageWidth), ppmX, deviceResolution, scalePercent);
  const double eh = device_length(double(imageHeight), ppmY, deviceResolution, scalePercent);
  g.deviceWidth = ew, g.deviceHeight = eh;
  if (!(std::fabs(ew) < kLongMax && std::fabs(eh) < kLongMax)) return Placement::TooLarge;
  const int64_t tw = int64_t(std::trunc(ew)), th = int64_t(std::trunc(eh));
  // Example: centre.x 2400, zero offsets and origin, tw 2999: half of it truncates to 1499, so x0
  // = 901 and the right edge is 3900.
  const int64_t x0 = int64_t(centre.x) - pageOffset.x - bandOrigin.x - tw / 2;
  const int64_t y0 = int64_t(centre.y) - pageOffset.y - bandOrigin.y - th / 2;
  if (surface.cx < x0 || surface.cy < y0 || double(x0) + ew < 0 || double(y0) + eh < 0) return Placement::MissesBand;
  // Edges are computed in 64 bits and stored only once each fits a LONG.
  if (!fits_long(x0) || !fits_long(y0) || !fits_long(x0 + tw) || !fits_long(y0 + th) || imageWidth > ULONG(std::numeric_limits<LONG>::max()) ||
      imageHeight > ULONG(std::numeric_limits<LONG>::max()))
    return Placement::TooLarge;
  g.source = RECTL{0, 0, LONG(imageWidth), LONG(imageHeight)};
  g.destination = RECTL{LONG(x0), LONG(y0), LONG(x0 + tw), LONG(y0 + th)};
  return Placement::OnBand;
}

// Left and top cuts are stored as absolute offsets, so the source must start at (0, 0) as
// PlaceWatermark leaves it. Example: left -300, sw 960 and dw 2999 cut 288000 / 2999 = 96 source
// pixels and move the edge by 299 to -1, so an edge can stay a pixel short of the extent.
bool ClipWatermarkRects(RECTL& source, RECTL& destination, SIZEL extent, LONG ppmX, LONG ppmY,
                        LONG deviceResolution, USHORT scalePercent, SourceRows rows) {
  // Products of an edge and a source size are taken wide: no cut is ever computed from an
  // overflowed product.
  const int64_t sw = int64_t(source.right) - source.left, sh = int64_t(source.bottom) - source.top;
  const int64_t dw = int64_t(destination.right) - destination.left;
  const int64_t dh = int64_t(destination.bottom) - destination.top;
  const bool top_based = rows == SourceRows::TopBased;
  if (dw != 0) {
    if (destination.left < 0) {
      const int64_t cut = -(int64_t(destination.left) * sw / dw);
      source.left = LONG(cut);
      destination.left += scaled_length(cut, ppmX, deviceResolution, scalePercent);
    }
    if (extent.cx < destination.right) {
      const int64_t cut = (int64_t(destination.right) - extent.cx) * sw / dw;
      source.right = LONG(source.right - cut);
      destination.right -= scaled_length(cut, ppmX, deviceResolution, scalePercent);
    }
  }
  if (dh != 0) {
    if (destination.top < 0) {
      const int64_t cut = -(int64_t(destination.top) * sh / dh);
      // Bottom-based rows put the picture's top at the source's bottom end, so a top cut shortens
      // the source from its bottom and a bottom cut raises its top.
      if (top_based) source.top = LONG(cut);
      else source.bottom = LONG(source.bottom - cut);
      destination.top += scaled_length(cut, ppmY, deviceResolution, scalePercent);
    }
    if (extent.cy < destination.bottom) {
      const int64_t cut = (int64_t(destination.bottom) - extent.cy) * sh / dh;
      if (top_based) source.bottom = LONG(source.bottom - cut);
      else source.top = LONG(cut);
      destination.bottom -= scaled_length(cut, ppmY, deviceResolution, scalePercent);
    }
  }
  return source.right - source.left >= 0 && source.bottom - source.top >= 0;
}

// Doubles rows, then columns, until a tile's share fits the budget: three times the budget gives 1
// column and 4 rows; over eight times always gives 4 x 4, the kMaxWatermarkTiles limit, and tiles
// may then exceed it.
void ChooseTileGrid(uint64_t area, int& columns, int& rows) {
  const uint64_t b = uint64_t(TilePixelBudget);
  if (area <= b) columns = 1, rows = 1;
  else if (area / 2 <= b) columns = 1, rows = 2;
  else if (area / 4 <= b) columns = 1, rows = 4;
  else if (area / 8 <= b) columns = 2, rows = 4;
  else columns = 4, rows = 4;
}

void BuildTileGrid(WatermarkGeometry& g, LONG ppmX, LONG ppmY, LONG deviceResolution, USHORT scalePercent,
                   SourceRows rows) {
  const LONG sw = g.source.right - g.source.left, sh = g.source.bottom - g.source.top;
  const int m = g.columns, n = g.rows;
  // The last column and row take the remainder: sh 1001 over 4 rows gives 250, 250, 250 and 251.
  // columns and rows must be at least 1.
  g.sourceTileWidth = sw / m;
  g.sourceTileHeight = sh / n;
  g.sourceLastWidth = sw - g.sourceTileWidth * (m - 1);
  g.sourceLastHeight = sh - g.sourceTileHeight * (n - 1);
  // Device sizes are scaled separately for normal and last tiles, so the tiles can add up to
  // slightly other than the clipped destination.
  g.tileWidth = scaled_length(g.sourceTileWidth, ppmX, deviceResolution, scalePercent);
  g.tileHeight = scaled_length(g.sourceTileHeight, ppmY, deviceResolution, scalePercent);
  g.lastWidth = scaled_length(g.sourceLastWidth, ppmX, deviceResolution, scalePercent);
  g.lastHeight = scaled_length(g.sourceLastHeight, ppmY, deviceResolution, scalePercent);
  for (int r = 0; r < n; ++r) {
    for (int k = 0; k < m; ++k) {
      WatermarkTile& t = g.tiles[r * m + k];
      const bool last_column = k == m - 1, last_row = r == n - 1;
      t.source.left = g.source.left + k * g.sourceTileWidth;
      t.source.right = t.source.left + (last_column ? g.sourceLastWidth : g.sourceTileWidth);
      t.destination.left = g.destination.left + k * g.tileWidth;
      t.destination.right = t.destination.left + (last_column ? g.lastWidth : g.tileWidth);
      t.destination.top = g.destination.top + r * g.tileHeight;
      t.destination.bottom = t.destination.top + (last_row ? g.lastHeight : g.tileHeight);
      const LONG height = last_row ? g.sourceLastHeight : g.sourceTileHeight;
      if (rows == SourceRows::TopBased) {
        t.source.top = g.source.top + r * g.sourceTileHeight;
        t.source.bottom = t.source.top + height;
      } else {
        // Counting from the bottom, the first destination row takes the source's bottom tile.
        t.source.bottom = g.source.bottom - r * g.sourceTileHeight;
        t.source.top = t.source.bottom - height;
      }
    }
  }
}

namespace {

// Clipping to `extent` and the tiles, after a placement that found the watermark on the band.
WatermarkResult clip_and_tile(WatermarkGeometry& g, LONG resolution, LONG ppmX, LONG ppmY, USHORT scalePercent, SIZEL extent,
                SourceRows rows) {
  if (!ClipWatermarkRects(g.source, g.destination, extent, ppmX, ppmY, resolution, scalePercent, rows)) return kWatermarkOffBand;
  const int64_t dw = int64_t(g.destination.right) - g.destination.left;
  const int64_t dh = int64_t(g.destination.bottom) - g.destination.top;
  // The area as the platform's 32-bit product would hold it cannot describe a larger one.
  if (dw > 0 && dh > 0 && uint64_t(dw) * uint64_t(dh) > std::numeric_limits<ULONG>::max()) return kWatermarkOffBand;
  // An empty destination counts as area 0, so it gets one tile.
  ChooseTileGrid(dw > 0 && dh > 0 ? uint64_t(dw) * uint64_t(dh) : 0, g.columns, g.rows);
  BuildTileGrid(g, ppmX, ppmY, resolution, scalePercent, rows);
  return kWatermarkDone;
}

// Edges are moved in 64 bits; out of LONG range the rectangle stays untouched and false is
// returned.
bool shift_rect(RECTL& r, POINTL by) {
  const int64_t left = int64_t(r.left) - by.x, top = int64_t(r.top) - by.y;
  const int64_t right = int64_t(r.right) - by.x, bottom = int64_t(r.bottom) - by.y;
  if (!fits_long(left) || !fits_long(top) || !fits_long(right) || !fits_long(bottom)) return false;
  r = RECTL{LONG(left), LONG(top), LONG(right), LONG(bottom)};
  return true;
}

}  // namespace

WatermarkResult watermark_layout(WatermarkGeometry& g, const RipContext* context, ULONG imageWidth, ULONG imageHeight,
                    LONG ppmX, LONG ppmY, USHORT scalePercent, POINTL centre, SIZEL output, SIZEL band,
                    LONG pageWidth, LONG pageHeight, SourceRows rows) {
  const LONG resolution = context->info.resolution;
  if (PlaceWatermark(g, imageWidth, imageHeight, ppmX, ppmY, resolution, scalePercent, centre,
                     context->info.bandOrigin, context->info.pageOffset, output) != Placement::OnBand)
    return kWatermarkOffBand;
  SIZEL outputExtent{}, bandExtent{};
  // The output and the band must cover the same extent of the page; clipping then uses the
  // output's.
  if (!ClipBandToPage(&outputExtent, context, output, pageWidth, pageHeight) ||
      !ClipBandToPage(&bandExtent, context, band, pageWidth, pageHeight) || outputExtent.cx != bandExtent.cx ||
      outputExtent.cy != bandExtent.cy)
    return kWatermarkOffBand;
  return clip_and_tile(g, resolution, ppmX, ppmY, scalePercent, outputExtent, rows);
}

WatermarkResult page_watermark_layout(WatermarkGeometry& g, const RipContext* context, ULONG imageWidth, ULONG imageHeight,
                        LONG ppmX, LONG ppmY, USHORT scalePercent, POINTL centre, SIZEL output, SIZEL band,
                        LONG pageWidth, LONG pageHeight, SourceRows rows) {
  // This band's layout only decides whether anything is drawn; PlaceWatermark below resets g.
  if (const WatermarkResult code = watermark_layout(g, context, imageWidth, imageHeight, ppmX, ppmY, scalePercent, centre, output,
                                       band, pageWidth, pageHeight, rows);
      code != kWatermarkDone)
    return code;
  // The page as one band: its own origin, its own extent.
  const LONG resolution = context->info.resolution;
  // A negative page size counts as empty.
  const SIZEL page{std::max<LONG>(pageWidth, 0), std::max<LONG>(pageHeight, 0)};
  if (PlaceWatermark(g, imageWidth, imageHeight, ppmX, ppmY, resolution, scalePercent, centre, POINTL{0, 0},
                     context->info.pageOffset, page) != Placement::OnBand)
    return kWatermarkOffBand;
  if (const WatermarkResult code = clip_and_tile(g, resolution, ppmX, ppmY, scalePercent, page, rows); code != kWatermarkDone) return code;
  const POINTL origin = context->info.bandOrigin;
  // Example: a page tile top of 901 with a band origin y of 1000 becomes -99.
  if (!shift_rect(g.destination, origin)) return kWatermarkOffBand;
  for (int i = 0; i < g.columns * g.rows; ++i)
    if (!shift_rect(g.tiles[i].destination, origin)) return kWatermarkOffBand;
  return kWatermarkDone;
}

// Only the edges are limited: a rectangle wholly off the surface comes back with right at or below
// left, or bottom at or below top, which callers test.
RECTL ClampTileToSurface(RECTL d, SIZEL surface) {
  if (d.left < 0) d.left = 0;
  if (d.top < 0) d.top = 0;
  if (d.right > surface.cx) d.right = surface.cx;
  if (d.bottom > surface.cy) d.bottom = surface.cy;
  return d;
}
