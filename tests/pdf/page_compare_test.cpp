// The comparison core of the PDF reference tests, on small pages made here: what it forgives (an
// edge one pixel off, a tone a few levels off, a screen instead of a tone) and what it does not
// (a shape missing or two pixels off, a wrong tone).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/pdf/page_compare.h"

namespace {

using namespace pdf_test;

Raster blank(uint32_t w, uint32_t h, uint8_t value, int channels = 1) {
  return Raster{w, h, channels, false, std::vector<uint8_t>(size_t(w) * h * size_t(channels), value)};
}

void fill(Raster& r, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, std::initializer_list<uint8_t> value) {
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) {
      int c = 0;
      for (uint8_t v : value) r.samples[(size_t(y) * r.width + x) * size_t(r.channels) + size_t(c++)] = v;
    }
}

TEST(DilatedDifference, ForgivesOnePixelEdgesAndCatchesShapes) {
  struct Case {
    const char* name;
    int dx, dy;  // where the second page's rectangle moved
    bool drop_dot;  // the second page lacks the 3 x 3 dot
    size_t expected;  // differing pixels
  } cases[] = {
      {"identical", 0, 0, false, 0},
      {"one pixel right", 1, 0, false, 0},
      {"one pixel up and left", -1, -1, false, 0},
      // Columns 10 and 21 (12 rows each) lie two pixels from any pixel of their colour; columns
      // 11 and 20 have only the other colour around them in the other page, but in the first and
      // last rows, where the white above or below is near.
      {"two pixels right", 2, 0, false, 12 + 10 + 10 + 12},
      {"dot missing", 0, 0, true, 9},
  };
  for (const Case& c : cases) {
    Raster a = blank(40, 30, 255, 3), b = blank(40, 30, 255, 3);
    fill(a, 10, 8, 20, 20, {20, 40, 200});
    fill(b, uint32_t(10 + c.dx), uint32_t(8 + c.dy), uint32_t(20 + c.dx), uint32_t(20 + c.dy), {20, 40, 200});
    fill(a, 30, 4, 33, 7, {200, 0, 0});
    if (!c.drop_dot) fill(b, 30, 4, 33, 7, {200, 0, 0});
    const Difference d = dilated_difference(a, b, 8);
    EXPECT_EQ(d.differing, c.expected) << c.name;
    EXPECT_EQ(d.compared, 40u * 30u) << c.name;
  }
}

TEST(DilatedDifference, ToneToleranceOnEveryChannel) {
  for (int delta : {0, 8, 9, 40}) {
    Raster a = blank(6, 6, 100, 3), b = blank(6, 6, 100, 3);
    fill(b, 0, 0, 6, 6, {100, uint8_t(100 + delta), 100});
    EXPECT_EQ(dilated_difference(a, b, 8).differing, delta <= 8 ? 0u : 36u) << delta;
  }
}

TEST(DilatedDifference, ComparesTheSharedAreaAndRefusesOtherChannels) {
  Raster a = blank(10, 10, 0), b = blank(11, 9, 0);
  EXPECT_EQ(dilated_difference(a, b, 0).compared, 90u);
  EXPECT_EQ(dilated_difference(a, b, 0).differing, 0u);
  Raster c = blank(10, 10, 0, 3);
  EXPECT_EQ(dilated_difference(a, c, 255).fraction(), 1.0);
}

// A 1-bit page of a 50 % tone: a checkerboard of dots.
Raster checkerboard(uint32_t w, uint32_t h) {
  Raster r = blank(w, h, 255);
  r.bilevel = true;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if ((x + y) % 2) r.samples[size_t(y) * w + x] = 0;
  return r;
}

TEST(CompareScreened, TonesByCellsAndDotsWhereThereIsNoTone) {
  // Left half a 50 % tone, right half black text-like bars on white.
  Raster grey = blank(32, 16, 255), dots = checkerboard(32, 16);
  fill(grey, 0, 0, 16, 16, {128});
  fill(dots, 16, 0, 32, 16, {255});
  fill(grey, 18, 2, 22, 14, {0});
  fill(dots, 19, 2, 23, 14, {0});  // one pixel off: forgiven
  ToneComparison t = compare_screened(dots, grey, 8, 20);
  EXPECT_EQ(t.cells, 8u);
  EXPECT_LT(t.worst, 20.0);
  EXPECT_EQ(t.cells_off, 0u);
  EXPECT_EQ(t.pure.compared, 16u * 16u);
  EXPECT_EQ(t.pure.differing, 0u);

  fill(dots, 0, 0, 8, 8, {255});  // a tone left out
  fill(dots, 19, 2, 23, 14, {255});  // the bar left out
  t = compare_screened(dots, grey, 8, 20);
  EXPECT_EQ(t.cells_off, 3u);  // the emptied tone cell and the two cells the bar crossed
  EXPECT_EQ(t.pure.differing, 4u * 12u);
}

TEST(CellMeans, EdgeCellsCoverWhatIsLeft) {
  Raster r = blank(10, 9, 0);
  fill(r, 8, 8, 10, 9, {255});
  fill(r, 8, 0, 10, 2, {255});
  const CellMeans m = cell_means(r, 8);
  ASSERT_EQ(m.columns, 2u);
  ASSERT_EQ(m.rows, 2u);
  EXPECT_EQ(m.means[0], 0.0);
  EXPECT_EQ(m.means[3], 255.0);  // a 2 x 1 cell, all white
  EXPECT_EQ(m.means[1], 255.0 * 4 / 16);  // 4 white of a 2 x 8 cell
}

TEST(ParsePnm, ReadsEachKindAndStreams) {
  // A P4 page of 10 x 2 (rows of two bytes; set bits are black), then a P5 page with a comment.
  std::string bytes = "P4\n10 2\n";
  bytes += std::string("\x80\x40\xff\xc0", 4);
  bytes += "P5 # grey\n2 1\n255\n";
  bytes += std::string("\x10\xf0", 2);
  const auto path = std::filesystem::temp_directory_path() / "page_compare_test.pnm";
  std::ofstream(path, std::ios::binary) << bytes;
  std::string error;
  std::vector<Raster> pages = read_pnm_pages(path.string(), error);
  std::filesystem::remove(path);
  ASSERT_EQ(pages.size(), 2u) << error;
  EXPECT_TRUE(pages[0].bilevel);
  EXPECT_EQ(pages[0].at(0, 0), 0);
  EXPECT_EQ(pages[0].at(1, 0), 255);
  EXPECT_EQ(pages[0].at(9, 0), 0);  // bit 1 of the second byte
  EXPECT_EQ(pages[0].at(8, 0), 255);
  EXPECT_EQ(pages[0].at(9, 1), 0);
  EXPECT_EQ(pages[1].channels, 1);
  EXPECT_EQ(pages[1].at(1, 0), 0xf0);
}

TEST(ParsePnm, RefusesWhatIsNoWholePage) {
  const char* bad[] = {"P3\n1 1\n255\n0 0 0\n", "P5\n2 2\n65535\n", "P6\n2 1\n255\n\x01\x02\x03", "P5\n0 4\n255\n",
                       "P4\n8"};
  for (const char* text : bad) {
    Raster r;
    size_t used = 0;
    std::string error;
    EXPECT_FALSE(parse_pnm(text, r, used, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::string error;
  EXPECT_TRUE(read_pnm_pages("/nonexistent/page.pgm", error).empty());
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(GreyOf, WeightsThirtyFiftyNineEleven) {
  Raster rgb = blank(3, 1, 0, 3);
  fill(rgb, 0, 0, 1, 1, {255, 0, 0});
  fill(rgb, 1, 0, 2, 1, {0, 255, 0});
  fill(rgb, 2, 0, 3, 1, {0, 0, 255});
  const Raster g = grey_of(rgb);
  EXPECT_EQ(g.at(0, 0), 77);  // 76.5 rounded up
  EXPECT_EQ(g.at(1, 0), 150);  // 150.45
  EXPECT_EQ(g.at(2, 0), 28);  // 28.05
}

}  // namespace
