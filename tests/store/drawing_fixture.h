// Helpers of the drawing tests: bitmap files made to measure, a memory canvas whose pixels can be
// read back, printed pages read back from their PNG files, and the pixel digest that the bitmap
// suite's reference list uses.
#pragma once

#include "store/include/zorbel.h"
#include "store/printing/draw_area.h"
#include "tests/platform/kernel/platform_root_fixture.h"

#include <win/wingdi.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zorbel::testing {

// A bitmap file, field by field; the file and offset fields are worked out unless given.
struct BmpFile {
  int32_t width = 1, height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0, colours_used = 0, header_size = 40;
  int32_t ppm_x = 2835, ppm_y = 2835;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> pixels;
  int64_t file_size = -1, offset = -1;  // -1: the true values

  std::string bytes() const {
    std::string b = {'B', 'M'};
    auto put32 = [&b](uint32_t v) {
      for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
    };
    auto put16 = [&b](uint16_t v) { b += char(v), b += char(v >> 8); };
    uint32_t off = 14 + header_size + 4 * uint32_t(palette.size());
    put32(file_size >= 0 ? uint32_t(file_size) : uint32_t(off + pixels.size()));
    put32(0);
    put32(offset >= 0 ? uint32_t(offset) : off);
    put32(header_size), put32(uint32_t(width)), put32(uint32_t(height));
    put16(1), put16(bits);
    put32(compression), put32(uint32_t(pixels.size())), put32(uint32_t(ppm_x)), put32(uint32_t(ppm_y));
    put32(colours_used), put32(0);
    b.append(header_size - 40, '\0');
    for (uint32_t c : palette) put32(c);
    b.append(pixels.begin(), pixels.end());
    return b;
  }
};

inline int stride24(int width) { return (3 * width + 3) / 4 * 4; }

// A 24-bit bitmap whose pixel (x, y), y counted from the top, has the colour 0x00RRGGBB.
inline BmpFile rgb_bitmap(int width, int height, const std::function<uint32_t(int, int)>& colour) {
  BmpFile f;
  f.width = width, f.height = height;
  f.pixels.assign(size_t(stride24(width)) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &f.pixels[size_t(height - 1 - y) * stride24(width) + 3 * x];
      uint32_t c = colour(x, y);
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    }
  return f;
}

// A white memory canvas with a 24-bit bottom-up section.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    previous_ = SelectObject(dc_, bitmap_);
    if (bits_) std::memset(bits_, 0xff, size_t(stride24(width)) * height);
  }
  ~Canvas() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // 0x00RRGGBB of pixel (x, y), y from the top.
  uint32_t at(int x, int y) const {
    const uint8_t* p = bits_ + size_t(height_ - 1 - y) * stride24(width_) + 3 * x;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // The smallest rectangle holding every pixel that is not white: left, top, width, height.
  std::vector<int> inked() const {
    int l = width_, t = height_, r = -1, b = -1;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (at(x, y) != 0xffffff) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    return r < 0 ? std::vector<int>{0, 0, 0, 0} : std::vector<int>{l, t, r - l + 1, b - t + 1};
  }
  DrawArea area(int resolution = 600) const {
    return DrawArea{dc_, 0, 0, width_, height_, 0, 0, resolution, resolution, 0, 0};
  }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint8_t* bits_ = nullptr;
};

// A printed page read back: red, green, blue rows from the top.
struct Page {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  // Left, top, width, height of the non-white pixels in rows from `top` to `bottom`.
  std::vector<int> inked(int top, int bottom) const {
    int l = width, t = bottom, r = -1, b = -1;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) != 0xffffff) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    return r < 0 ? std::vector<int>{0, 0, 0, 0} : std::vector<int>{l, t, r - l + 1, b - t + 1};
  }
};

inline Page read_page(const std::string& file) {
  Page page;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    ADD_FAILURE() << "cannot read " << file;
    return page;
  }
  image.format = PNG_FORMAT_RGB;
  page.width = int(image.width), page.height = int(image.height);
  page.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, page.rgb.data(), 0, nullptr)) ADD_FAILURE() << "cannot decode " << file;
  return page;
}

// The digest of opaque pixels that the bitmap suite's reference list holds (FNV-1a over the
// size and the 0xAARRGGBB values, byte by byte).
inline uint64_t picture_digest(const Canvas& c) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](uint32_t v) {
    for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xff)) * 0x100000001b3ull;
  };
  mix(uint32_t(c.width())), mix(uint32_t(c.height()));
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) mix(0xff000000u | c.at(x, y));
  return h;
}

class DrawingTest : public platform::testing::PlatformRootTest {
 protected:
  void SetUp() override {
    PlatformRootTest::SetUp();
    kivGetErrorMesID();  // start with nothing pending
  }

  // Writes the bytes as a file below the root; returns its platform path.
  std::u16string write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
    return wide(name);
  }
};

}  // namespace zorbel::testing
