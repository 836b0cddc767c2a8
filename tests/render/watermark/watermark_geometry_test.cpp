// The watermark's placement, clipping and tiles, worked through by hand.
#include <gtest/gtest.h>

#include "core/rip_context.h"
#include "watermark/watermark_geometry.h"

namespace {

void expect_rect(const RECTL& r, RECTL want, const char* what) {
  EXPECT_EQ(r.left, want.left) << what;
  EXPECT_EQ(r.top, want.top) << what;
  EXPECT_EQ(r.right, want.right) << what;
  EXPECT_EQ(r.bottom, want.bottom) << what;
}

TEST(WatermarkGeometry, ResolutionsInPixelsPerMetre) {
  EXPECT_EQ(pixels_per_metre(96.0f), 3780);
  EXPECT_EQ(pixels_per_metre(25.0f), 984);
  EXPECT_EQ(pixels_per_metre(0.0f), 0);
  // No resolution: 72 dots per inch, so 60 pixels are 500 device pixels at 600 dpi, scale 100.
  EXPECT_DOUBLE_EQ(device_length(60, 0, 600, 100), 500.0);
  EXPECT_NEAR(device_length(60, 984, 600, 100), 60 / 24.9936 * 600, 1e-9);
}

struct LayoutCase {
  const char* name;
  USHORT scale;
  POINTL band_origin;
  SourceRows rows;
  int code;
  RECTL placed;      // before clipping
  RECTL destination;  // after clipping
  RECTL source;
  RECTL tile;         // tile 0's destination
  RECTL clamped;
};

// The 60 x 30 picture at 96 dpi, device 600 dpi, centred on (248, 350); band and output 496 x 10,
// page 496 x 701.
TEST(WatermarkGeometry, WorkedPlacementsOnOneBand) {
  const LayoutCase cases[] = {
      {"scale 10, top-based", 10, {0, 345}, SourceRows::TopBased, 0,
       {230, -4, 267, 14}, {230, -1, 267, 11}, {0, 6, 60, 24}, {230, -1, 267, 10}, {230, 0, 267, 10}},
      {"scale 10, bottom-based: equal cuts give the same source", 10, {0, 345}, SourceRows::BottomBased, 0,
       {230, -4, 267, 14}, {230, -1, 267, 11}, {0, 6, 60, 24}, {230, -1, 267, 10}, {230, 0, 267, 10}},
      {"scale 100, top-based", 100, {0, 345}, SourceRows::TopBased, 0,
       {61, -88, 435, 99}, {61, -1, 435, 12}, {0, 14, 60, 16}, {61, -1, 435, 11}, {61, 0, 435, 10}},
      {"scale 100, bottom-based: the cuts swap ends", 100, {0, 345}, SourceRows::BottomBased, 0,
       {61, -88, 435, 99}, {61, -1, 435, 12}, {0, 14, 60, 16}, {61, -1, 435, 11}, {61, 0, 435, 10}},
      {"scale 10 on a band below it: rejected", 10, {0, 365}, SourceRows::TopBased, -7, {}, {}, {}, {}, {}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    RipContext ctx{};
    ctx.info.resolution = 600;
    ctx.info.bandOrigin = c.band_origin;
    const LONG ppm = pixels_per_metre(96.0f);
    WatermarkGeometry g;
    if (c.code == 0) {
      ASSERT_EQ(PlaceWatermark(g, 60, 30, ppm, ppm, 600, c.scale, POINTL{248, 350}, c.band_origin, POINTL{0, 0},
                               SIZEL{496, 10}),
                Placement::OnBand);
      expect_rect(g.destination, c.placed, "placed");
    }
    ASSERT_EQ(watermark_layout(g, &ctx, 60, 30, ppm, ppm, c.scale, POINTL{248, 350}, SIZEL{496, 10}, SIZEL{496, 10},
                              496, 701, c.rows),
              c.code);
    if (c.code != 0) continue;
    expect_rect(g.destination, c.destination, "clipped destination");
    expect_rect(g.source, c.source, "clipped source");
    ASSERT_EQ(g.columns * g.rows, 1);
    expect_rect(g.tiles[0].destination, c.tile, "tile");
    expect_rect(ClampTileToSurface(g.tiles[0].destination, SIZEL{496, 10}), c.clamped, "clamped tile");
  }
  // The scale-10 device sizes.
  WatermarkGeometry g;
  PlaceWatermark(g, 60, 30, 3780, 3780, 600, 10, POINTL{248, 350}, POINTL{0, 345}, POINTL{0, 0}, SIZEL{496, 10});
  EXPECT_NEAR(g.deviceWidth, 37.50, 0.01);
  EXPECT_NEAR(g.deviceHeight, 18.75, 0.01);
  // Scale 0: nothing to draw (an empty destination and empty tiles).
  RipContext ctx{};
  ctx.info.resolution = 600;
  ctx.info.bandOrigin = POINTL{0, 345};
  ASSERT_EQ(watermark_layout(g, &ctx, 60, 30, 3780, 3780, 0, POINTL{248, 350}, SIZEL{496, 10}, SIZEL{496, 10}, 496,
                            701, SourceRows::TopBased),
            0);
  EXPECT_LE(g.tiles[0].destination.right - g.tiles[0].destination.left, 0);
}

TEST(WatermarkGeometry, EdgesOfTheBandAndTheSurface) {
  WatermarkGeometry g;
  // A left edge exactly on the surface's right edge is not rejected; one past it is.
  EXPECT_EQ(PlaceWatermark(g, 60, 30, 0, 0, 72, 100, POINTL{130, 5}, POINTL{0, 0}, POINTL{0, 0}, SIZEL{100, 10}),
            Placement::OnBand);
  EXPECT_EQ(g.destination.left, 100);
  EXPECT_EQ(PlaceWatermark(g, 60, 30, 0, 0, 72, 100, POINTL{131, 5}, POINTL{0, 0}, POINTL{0, 0}, SIZEL{100, 10}),
            Placement::MissesBand);
  // A page offset moves the watermark up and left like the band origin.
  EXPECT_EQ(PlaceWatermark(g, 60, 30, 0, 0, 72, 100, POINTL{130, 5}, POINTL{0, 0}, POINTL{10, 2}, SIZEL{100, 10}),
            Placement::OnBand);
  expect_rect(g.destination, RECTL{90, -12, 150, 18}, "offset");
  // A watermark wider than the page at its left edge: the left columns are cut in proportion.
  RECTL src{0, 0, 60, 30}, dst{-30, 0, 90, 60};
  ASSERT_TRUE(ClipWatermarkRects(src, dst, SIZEL{100, 100}, 0, 0, 144, 100, SourceRows::TopBased));
  expect_rect(src, RECTL{15, 0, 60, 30}, "left cut source");
  expect_rect(dst, RECTL{0, 0, 90, 60}, "left cut destination");
  // Sizes too large for 32-bit coordinates are refused, not drawn wrong.
  EXPECT_EQ(PlaceWatermark(g, 4000000000u, 30, 0, 0, 4800, 65535, POINTL{0, 0}, POINTL{0, 0}, POINTL{0, 0},
                           SIZEL{100, 10}),
            Placement::TooLarge);
  EXPECT_EQ(PlaceWatermark(g, 100000, 30, 0, 0, 4800, 65535, POINTL{0, 0}, POINTL{0, 0}, POINTL{0, 0}, SIZEL{100, 10}),
            Placement::TooLarge);
}

TEST(WatermarkGeometry, TileGridBoundaries) {
  const uint64_t B = uint64_t(TilePixelBudget);
  const struct {
    uint64_t area;
    int columns, rows;
  } cases[] = {{B, 1, 1},         {B + 1, 1, 2},     {2 * B + 1, 1, 2}, {2 * B + 2, 1, 4},
               {4 * B + 3, 1, 4}, {4 * B + 4, 2, 4}, {8 * B + 7, 2, 4}, {8 * B + 8, 4, 4}};
  for (const auto& c : cases) {
    int m = 0, n = 0;
    ChooseTileGrid(c.area, m, n);
    EXPECT_EQ(m, c.columns) << c.area;
    EXPECT_EQ(n, c.rows) << c.area;
  }
}

// A 4 x 4 grid: the last column and row take the remainders, both row conventions put the
// picture's upper part in row 0, and the tiles cover the destination without gaps.
TEST(WatermarkGeometry, TilesOfALargeWatermark) {
  for (const SourceRows rows : {SourceRows::TopBased, SourceRows::BottomBased}) {
    WatermarkGeometry g;
    g.source = RECTL{0, 0, 1003, 702};
    g.destination = RECTL{-3, 0, 12036, 8424};
    g.columns = 4, g.rows = 4;
    BuildTileGrid(g, 0, 0, 864, 100, rows);  // 72 dpi picture at 864 dpi: 12 device pixels a pixel
    EXPECT_EQ(g.sourceTileWidth, 250);
    EXPECT_EQ(g.sourceLastWidth, 253);
    EXPECT_EQ(g.sourceTileHeight, 175);
    EXPECT_EQ(g.sourceLastHeight, 177);
    EXPECT_EQ(g.tileWidth, 3000);
    EXPECT_EQ(g.lastWidth, 3036);
    EXPECT_EQ(g.lastHeight, 2124);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) {
        const WatermarkTile& t = g.tiles[r * 4 + k];
        EXPECT_EQ(t.destination.left, -3 + 3000 * k);
        EXPECT_EQ(t.destination.top, 2100 * r);
        EXPECT_EQ(t.source.left, 250 * k);
        EXPECT_EQ(t.source.right, k == 3 ? 1003 : 250 * (k + 1));
        if (rows == SourceRows::TopBased) {
          EXPECT_EQ(t.source.top, 175 * r);
          EXPECT_EQ(t.source.bottom, r == 3 ? 702 : 175 * (r + 1));
        } else {  // counted from the bottom: row 0 is the top part, the last row starts at 0
          EXPECT_EQ(t.source.bottom, 702 - 175 * r);
          EXPECT_EQ(t.source.top, r == 3 ? 0 : 702 - 175 * (r + 1));
        }
      }
    expect_rect(ClampTileToSurface(g.tiles[15].destination, SIZEL{12000, 8400}), RECTL{8997, 6300, 12000, 8400},
                "last tile clamped");
  }
}

// Different resolutions stretch the picture: widths follow the horizontal one.
TEST(WatermarkGeometry, AxesFollowTheirOwnResolution) {
  WatermarkGeometry g;
  ASSERT_EQ(PlaceWatermark(g, 100, 100, pixels_per_metre(300.0f), pixels_per_metre(150.0f), 300, 100, POINTL{500, 500},
                           POINTL{0, 0}, POINTL{0, 0}, SIZEL{1000, 1000}),
            Placement::OnBand);
  // 11811 and 5906 pixels per metre: 299.9994 and 150.0124 dots per inch.
  EXPECT_EQ(g.destination.right - g.destination.left, 100);  // 100.0002, truncated
  EXPECT_EQ(g.destination.bottom - g.destination.top, 199);  // 199.98
}

}  // namespace
