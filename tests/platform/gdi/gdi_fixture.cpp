/*
 * Builds BITMAPINFO headers and grey colour tables, and TestDib, which creates a DIB section,
 * selects it into its own memory device context and reads or writes pixels straight from the bits.
 * row() maps a picture row to memory for either row order. pixel() and set_pixel() unpack and pack
 * each format. The destructor puts the context's earlier bitmap back before deleting the DIB.
 */
#include "gdi_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

BitmapInfo256 dib_info(int width, int height, int bpp, std::vector<RGBQUAD> colours) {
  BitmapInfo256 info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(bpp);
  info.header.biCompression = BI_RGB;
  // Capped at 256 because colours holds 256 entries; an empty vector gives 0, meaning no table.
  info.header.biClrUsed = DWORD(std::min<size_t>(colours.size(), 256));
  std::copy_n(colours.begin(), info.header.biClrUsed, info.colours);
  return info;
}

std::vector<RGBQUAD> grey_table(int bpp) {
  int n = 1 << bpp;
  std::vector<RGBQUAD> t(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Needs bpp of at least 1, since n - 1 is the divisor; for bpp 4 entry i is i * 17, so entry 1
    // is 0x11.
    BYTE v = BYTE(i * 255 / (n - 1));
    t[size_t(i)] = RGBQUAD{v, v, v, 0};
  }
  return t;
}

TestDib::TestDib(int width, int height, int bpp, std::vector<RGBQUAD> colours)
    : width_(width), height_(std::abs(height)), bpp_(bpp), stride_(dib_stride(width, bpp)), top_down_(height < 0) {
  BitmapInfo256 info = dib_info(width, height, bpp, std::move(colours));
  bitmap_ = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits_, nullptr, 0);
  dc_ = CreateCompatibleDC(nullptr);
  EXPECT_NE(bitmap_, nullptr);
  EXPECT_NE(dc_, nullptr);
  previous_ = SelectObject(dc_, bitmap_);
  EXPECT_NE(previous_, nullptr);
}

TestDib::~TestDib() {
  // A bitmap still selected into a context cannot be deleted, so it is deselected first.
  SelectObject(dc_, previous_);
  EXPECT_TRUE(DeleteObject(bitmap_));
  EXPECT_TRUE(DeleteDC(dc_));
}

// Bottom-up bitmaps store the top row last: with height 3, y = 0 is memory row 2.
uint8_t* TestDib::row(int y) const { return bits() + size_t(top_down_ ? y : height_ - 1 - y) * stride_; }

uint32_t TestDib::pixel(int x, int y) const {
  const uint8_t* r = row(y);
  switch (bpp_) {
    case 1: return (r[x / 8] >> (7 - x % 8)) & 1;
    // The even pixel sits in the high nibble, so x = 1 reads the low nibble.
    case 4: return (r[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    case 8: return r[x];
    case 24: return uint32_t(r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16);
    default: return uint32_t(r[4 * x] | r[4 * x + 1] << 8 | r[4 * x + 2] << 16);
  }
}

void TestDib::set_pixel(int x, int y, uint32_t value) {
  uint8_t* r = row(y);
  switch (bpp_) {
    // Bit 7 holds the leftmost pixel: x = 1 uses mask 0x40.
    case 1: r[x / 8] = uint8_t((r[x / 8] & ~(0x80 >> x % 8)) | ((value & 1) << (7 - x % 8))); break;
    case 4: {
      int shift = x % 2 ? 0 : 4;
      r[x / 2] = uint8_t((r[x / 2] & ~(0xF << shift)) | ((value & 0xF) << shift));
      break;
    }
    case 8: r[x] = uint8_t(value); break;
    case 24: r[3 * x] = uint8_t(value), r[3 * x + 1] = uint8_t(value >> 8), r[3 * x + 2] = uint8_t(value >> 16); break;
    default:
      r[4 * x] = uint8_t(value), r[4 * x + 1] = uint8_t(value >> 8), r[4 * x + 2] = uint8_t(value >> 16), r[4 * x + 3] = 0;
  }
}
