// Where a bitmap watermark lands on a band: its printed size from the picture's resolution,
// the device resolution and a scale, centred on a page position and moved into band
// coordinates; the part that lies on the band and the page, with the source cut in proportion;
// and the tiles that keep every temporary image near TilePixelBudget pixels.
//
// Source rows are counted from the picture's top row for the image library (TopBased) and from
// its bottom edge for device-independent bitmap stretches (BottomBased). Destinations are band
// pixels; right and bottom are exclusive.
//
// Sizes that 32-bit arithmetic cannot hold (an area or an edge product beyond the 32-bit range,
// a device size beyond it) are computed wide and refused: PlaceWatermark reports them as too
// large, so a watermark is never drawn wrong.
#pragma once

#include <cstdint>

#include <win/windef.h>

#include "core/band_pixels.h"

constexpr int64_t TilePixelBudget = 0x800000;
constexpr int kMaxWatermarkTiles = 16;
constexpr BYTE MarkerValue = 4;

enum class SourceRows { TopBased, BottomBased };

// Pixels per metre of a resolution in dots per inch: resolution / 0.0254 + 0.5, truncated.
LONG pixels_per_metre(float dotsPerInch);

// The device length of `n` picture pixels along an axis of `ppm` pixels per metre.
double device_length(double n, LONG ppm, LONG deviceResolution, USHORT scalePercent);

struct WatermarkTile {
  RECTL source;
  RECTL destination;
};

struct WatermarkGeometry {
  RECTL source{};
  RECTL destination{};
  double deviceWidth = 0, deviceHeight = 0;  // Ew and Eh
  int columns = 0, rows = 0;
  LONG sourceTileWidth = 0, sourceTileHeight = 0, sourceLastWidth = 0, sourceLastHeight = 0;
  LONG tileWidth = 0, tileHeight = 0, lastWidth = 0, lastHeight = 0;  // destination
  WatermarkTile tiles[kMaxWatermarkTiles]{};
};

enum class Placement { OnBand, MissesBand, TooLarge };

// Sizes the picture and centres it on `centre` (page pixels) in band coordinates; the source is
// the whole picture. MissesBand when it lies wholly off the output surface; TooLarge when its
// device size does not fit 32-bit coordinates.
Placement PlaceWatermark(WatermarkGeometry& g, ULONG imageWidth, ULONG imageHeight, LONG ppmX, LONG ppmY,
                         LONG deviceResolution, USHORT scalePercent, POINTL centre, POINTL bandOrigin,
                         POINTL pageOffset, SIZEL surface);

// Cuts the destination to (0, 0)-(extent) and the source in proportion. False when the source
// width or height became negative, or a product left the 32-bit range.
bool ClipWatermarkRects(RECTL& source, RECTL& destination, SIZEL extent, LONG ppmX, LONG ppmY,
                        LONG deviceResolution, USHORT scalePercent, SourceRows rows);

// Columns and rows of the tile grid for a destination of `area` pixels.
void ChooseTileGrid(uint64_t area, int& columns, int& rows);

// The grid of the clipped rectangles in `g`: sizes, then every tile's rectangles.
void BuildTileGrid(WatermarkGeometry& g, LONG ppmX, LONG ppmY, LONG deviceResolution, USHORT scalePercent,
                   SourceRows rows);

// The whole geometry of one call: placement, the band's extent on the page for the output and
// the band surface (they must agree), clipping and tiles. kWatermarkDone when there is something
// to draw; kWatermarkOffBand when the watermark misses the band, the extents fail or differ, the clipped source is
// negative, or the watermark is too large to draw.
struct RipContext;
WatermarkResult watermark_layout(WatermarkGeometry& g, const RipContext* context, ULONG imageWidth, ULONG imageHeight,
                    LONG ppmX, LONG ppmY, USHORT scalePercent, POINTL centre, SIZEL output, SIZEL band,
                    LONG pageWidth, LONG pageHeight, SourceRows rows);

// What a band draws of the watermark: the geometry of the whole page (the page taken as one band
// at origin (0, 0) with the page's extent: placement, clipping and tiles) moved into this band's
// coordinates. Every band thus samples the picture at the same page positions, and a page comes
// out the same however the driver cuts it into bands. watermark_layout's checks on this band
// decide first whether there is anything to draw; the codes are its codes.
WatermarkResult page_watermark_layout(WatermarkGeometry& g, const RipContext* context, ULONG imageWidth, ULONG imageHeight,
                        LONG ppmX, LONG ppmY, USHORT scalePercent, POINTL centre, SIZEL output, SIZEL band,
                        LONG pageWidth, LONG pageHeight, SourceRows rows);

// The destination limited to the output surface (its full size).
RECTL ClampTileToSurface(RECTL destination, SIZEL surface);
