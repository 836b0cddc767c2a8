// Small bitmaps for the graphics layer's tests: a DIB section selected into its own memory
// device context, and a plain reader of its pixels straight from the bits.
#pragma once

#include <win/winbase.h>
#include <win/wingdi.h>

#include <cstdint>
#include <vector>

struct BitmapInfo256 {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

BitmapInfo256 dib_info(int width, int height, int bpp, std::vector<RGBQUAD> colours = {});
// 2^bpp greys, entry i is the grey nearest to i * 255 / (2^bpp - 1).
std::vector<RGBQUAD> grey_table(int bpp);

// Row stride in bytes of a DIB section.
inline int dib_stride(int width, int bpp) { return (width * bpp + 31) / 32 * 4; }

class TestDib {
 public:
  // height > 0: bottom-up rows; height < 0: top-down.
  TestDib(int width, int height, int bpp, std::vector<RGBQUAD> colours = {});
  ~TestDib();
  TestDib(const TestDib&) = delete;
  TestDib& operator=(const TestDib&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  uint8_t* bits() const { return static_cast<uint8_t*>(bits_); }
  // The pixel value (colour index, or 0xRRGGBB for 24 and 32 bits) at (x, y), y counted from
  // the top of the picture.
  uint32_t pixel(int x, int y) const;
  void set_pixel(int x, int y, uint32_t value);
  size_t size_bytes() const { return size_t(stride_) * height_; }

 private:
  uint8_t* row(int y) const;
  int width_, height_, bpp_, stride_;
  bool top_down_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
};
