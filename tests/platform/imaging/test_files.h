// Small picture files made by the tests, whose pixels are known: Windows bitmaps byte by byte,
// PNG through libpng's writer and JPEG through libjpeg's compressor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imaging_test {

// A fresh file path in a folder of this test process, removed when the process ends.
std::filesystem::path scratch_path(const std::string& name);
std::filesystem::path write_scratch(const std::string& name, const std::vector<uint8_t>& bytes);

// A Windows bitmap file: file header, info header of `header_size` bytes (12 is the OS/2 form),
// masks after a 40-byte header when `masks` is given with bit-field compression, the colour
// table (B, G, R, 0 entries, or B, G, R for the OS/2 form) and the pixel bytes as given.
struct BmpSpec {
  uint32_t header_size = 40;
  int32_t width = 1, height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  int32_t ppm_x = 0, ppm_y = 0;
  uint32_t colours_used = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  std::vector<uint32_t> masks;    // red, green, blue[, alpha]
  std::vector<uint8_t> pixels;
};
std::vector<uint8_t> bmp_file(const BmpSpec& spec);

// A PNG of the given colour type and depth; `samples` holds one value per channel per pixel,
// row after row, at the file's depth (palette indexes for type 3).
struct PngSpec {
  uint32_t width = 1, height = 1;
  int colour_type = 2, depth = 8;
  bool interlaced = false;
  std::vector<uint16_t> samples;
  std::vector<uint32_t> palette;       // 0xRRGGBB, type 3
  std::vector<uint8_t> palette_alpha;  // tRNS for type 3
  std::vector<uint16_t> transparent;   // tRNS colour for types 0 and 2 (one or three values)
  uint32_t ppm = 0;                    // pHYs in pixels per metre when not 0
};
std::vector<uint8_t> png_file(const PngSpec& spec);

// A JPEG of quality 100 from interleaved samples: 1 (grey), 3 (RGB) or 4 components (CMYK,
// written with Adobe's marker and inverted samples, as Adobe's programs do).
struct JpegSpec {
  uint32_t width = 8, height = 8;
  int components = 3;
  bool progressive = false;
  std::vector<uint8_t> samples;
  int density_unit = 0, x_density = 1, y_density = 1;
};
std::vector<uint8_t> jpeg_file(const JpegSpec& spec);

}  // namespace imaging_test
