// DIB sections: row order, strides, pixel packing and colour tables, seen in the caller's bits.
#include "gdi_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

struct LayoutCase {
  const char* name;
  int bpp;
  int height;  // negative: top-down
  std::vector<std::pair<size_t, uint8_t>> bytes;  // every non-zero byte after the fill
};

// A 5 by 3 bitmap with only pixel (1, 0) (top row) filled with RGB(0x11, 0x22, 0x33), which is
// entry 1 of the colour table of the indexed formats.
TEST(DibSection, RowOrderStrideAndPacking) {
  const COLORREF colour = RGB(0x11, 0x22, 0x33);
  const std::vector<RGBQUAD> table{{0, 0, 0, 0}, {0x33, 0x22, 0x11, 0}};
  const LayoutCase cases[] = {
      {"1bpp_bottom_up", 1, 3, {{8, 0x40}}},   // stride 4, top row last
      {"1bpp_top_down", 1, -3, {{0, 0x40}}},
      {"4bpp_bottom_up", 4, 3, {{8, 0x01}}},   // stride 4, pixel 1 in the low nibble
      {"4bpp_top_down", 4, -3, {{0, 0x01}}},
      {"8bpp_bottom_up", 8, 3, {{17, 0x01}}},  // stride 8
      {"8bpp_top_down", 8, -3, {{1, 0x01}}},
      {"24bpp_bottom_up", 24, 3, {{35, 0x33}, {36, 0x22}, {37, 0x11}}},  // stride 16, B G R
      {"24bpp_top_down", 24, -3, {{3, 0x33}, {4, 0x22}, {5, 0x11}}},
      {"32bpp_bottom_up", 32, 3, {{44, 0x33}, {45, 0x22}, {46, 0x11}}},  // stride 20
      {"32bpp_top_down", 32, -3, {{4, 0x33}, {5, 0x22}, {6, 0x11}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestDib dib(5, c.height, c.bpp, c.bpp <= 8 ? table : std::vector<RGBQUAD>{});
    ASSERT_EQ(dib.size_bytes(), size_t(dib_stride(5, c.bpp)) * 3);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{1, 0, 2, 1};
    ASSERT_NE(FillRect(dib.dc(), &r, brush), 0);
    std::vector<uint8_t> expected(dib.size_bytes(), 0);
    for (auto [offset, value] : c.bytes) expected[offset] = value;
    EXPECT_EQ(std::vector<uint8_t>(dib.bits(), dib.bits() + dib.size_bytes()), expected);
    EXPECT_TRUE(DeleteObject(brush));
  }
}

// The colour table follows the header at biSize bytes; a short table (biClrUsed) leaves the
// rest black, and fills take the nearest entry.
TEST(DibSection, ColourTablesChooseTheNearestEntry) {
  std::vector<RGBQUAD> table(16);
  for (int i = 0; i < 16; ++i) table[size_t(i)] = RGBQUAD{BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 7), 0};
  TestDib dib(4, 1, 4, table);
  struct {
    COLORREF colour;
    uint32_t index;
  } fills[] = {
      {RGB(9 * 7, 255 - 9 * 16, 9 * 16), 9},          // exact entry 9
      {RGB(3 * 7 + 2, 255 - 3 * 16 - 3, 3 * 16 + 1), 3},  // near entry 3
      {RGB(0, 255, 0), 0},
  };
  for (int i = 0; i < 3; ++i) {
    HBRUSH brush = CreateSolidBrush(fills[i].colour);
    RECT r{i, 0, i + 1, 1};
    FillRect(dib.dc(), &r, brush);
    DeleteObject(brush);
    EXPECT_EQ(dib.pixel(i, 0), fills[i].index) << "fill " << i;
  }

  // Two colours given of 256: white is entry 1, and entries 2 to 255 are black, so black
  // stays entry 0 (first of the equals).
  TestDib short_table(2, 1, 8, {{0, 0, 0, 0}, {255, 255, 255, 0}});
  HBRUSH white = CreateSolidBrush(RGB(250, 250, 250));
  HBRUSH black = CreateSolidBrush(RGB(5, 5, 5));
  RECT left{0, 0, 1, 1}, right{1, 0, 2, 1};
  FillRect(short_table.dc(), &left, white);
  FillRect(short_table.dc(), &right, black);
  EXPECT_EQ(short_table.pixel(0, 0), 1u);
  EXPECT_EQ(short_table.pixel(1, 0), 0u);
  DeleteObject(white);
  DeleteObject(black);
}

TEST(DibSection, RefusesLayoutsItCannotHold) {
  struct BadCase {
    const char* name;
    void (*spoil)(BITMAPINFOHEADER&);
  } cases[] = {
      {"16 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }},
      {"2 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 2; }},
      {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }},
      {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
      {"run-length compressed", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
      {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
      {"short header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
      {"colour table too long", [](BITMAPINFOHEADER& h) { h.biClrUsed = 17; }},
      {"more than 2 GB of bits", [](BITMAPINFOHEADER& h) { h.biWidth = 100000, h.biHeight = 100000; }},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapInfo256 info = dib_info(4, 4, 4, grey_table(4));
    c.spoil(info.header);
    void* bits = reinterpret_cast<void*>(1);
    SetLastError(0);
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_NE(GetLastError(), 0u);
  }
  void* bits = nullptr;
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  BitmapInfo256 good = dib_info(4, 4, 24);
  EXPECT_EQ(CreateDIBSection(reinterpret_cast<HDC>(uintptr_t(0x1234)), reinterpret_cast<BITMAPINFO*>(&good),
                             DIB_RGB_COLORS, &bits, nullptr, 0),
            nullptr);
}

}  // namespace
