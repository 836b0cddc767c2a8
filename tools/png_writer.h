// Streams rows of a picture into a PNG file: 1-bit, 8-bit grey or 24-bit RGB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct png_struct_def;
struct png_info_def;

class PngWriter {
 public:
  enum class Kind { Mono, Grey, Rgb };

  // Opens the file and writes the header; ok() tells whether that worked.
  PngWriter(const std::string& path, uint32_t width, uint32_t height, Kind kind, uint32_t dpi = 0);
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  bool ok() const { return ok_; }
  // One row in the file's own layout: 1-bit rows with pixel 0 in the top bit (1 is white),
  // grey bytes, or R, G, B bytes.
  bool write_row(const uint8_t* row);
  // Writes the end of the file; false when anything went wrong on the way.
  bool finish();

 private:
  std::FILE* file_ = nullptr;
  png_struct_def* png_ = nullptr;
  png_info_def* info_ = nullptr;
  bool ok_ = false;
  bool finished_ = false;
};
